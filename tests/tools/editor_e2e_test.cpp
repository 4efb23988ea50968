// The editor at a real terminal: its screen, its files, and the terminal it leaves behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char* STATUS_KEYS = "   ^S save   ^Q quit";
const char* CONFIRM = "unsaved changes! press ctrl+Q again to quit without saving";

// The last cursor command the program sent shows the cursor.
bool cursorLeftShown(const std::string& output) {
    // Compares the last "show" (`?25h`) with the last "hide" (`?25l`). Output that never shows the
    // cursor fails, and output that shows it without ever hiding it passes.
    return output.rfind("\x1b[?25h") != std::string::npos &&
           (output.rfind("\x1b[?25l") == std::string::npos ||
            output.rfind("\x1b[?25l") < output.rfind("\x1b[?25h"));
}

// Opens a file and keeps the terminal settings read at the prompt. They must be read before
// `write` is sent, because afterwards they would be the editor's own and comparing against them
// would prove nothing.
struct OpenEditor {
    PtySession shell;
    std::string before;

    explicit OpenEditor(const std::string& file) {
        shell.expect("Captain> ");
        before = shell.sttyState();
        shell.sendLine("write " + file);
        shell.expect(file + STATUS_KEYS);
    }
};

TEST(EditorTerminal, QuitKeyRestoresTheTerminalAndDropsUnreadKeys) {
    OpenEditor editor("notes.txt");
    PtySession& shell = editor.shell;
    // Shows that the editor really changes the settings; without this, the equality check after
    // quitting could pass trivially.
    EXPECT_NE(shell.sttyState(), editor.before);
    shell.send("hi");
    shell.expect("notes.txt [modified]");
    // The keys after the quit key are typed ahead; they must not reach the prompt.
    shell.send("\x11\x11version\r");
    // The buffer is modified, so the first ctrl+Q (`\x11`) only asks and the second leaves. The
    // typed-ahead `version` must vanish between the two.
    std::string closing = shell.expect("closed notes.txt without saving.\r\nCaptain> ");
    EXPECT_NE(closing.find("\x1b[2J\x1b[H"), std::string::npos);
    // A leaked command would need a moment to run and answer, so output is collected for 300 ms
    // before its absence counts.
    EXPECT_EQ(shell.drain(300ms).find("Ondrix v0.04"), std::string::npos);
    EXPECT_EQ(shell.sttyState(), editor.before);
    EXPECT_FALSE(shell.inputNonBlocking());
    EXPECT_TRUE(cursorLeftShown(shell.transcript()));
    // `?1049h` switches a terminal to its alternate screen; the editor is expected to draw on the
    // normal one.
    EXPECT_EQ(shell.transcript().find("\x1b[?1049h"), std::string::npos);
    EXPECT_FALSE(fs::exists(shell.dir() / "notes.txt"));

    // Typed again after the quit, the same command must work, so only the early keys were dropped
    // and input still reaches the prompt.
    EXPECT_EQ(unixLines(shell.command("version")),
              "Ondrix v0.04 very skibidi sigma omega epsilon\n");
}

// Each signal gets a new session, since it ends the process. The status must report death by that
// very signal, so an ordinary exit after restoring the terminal would fail here.
TEST(EditorTerminal, SignalsRestoreTheTerminalBeforeTheEnd) {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        OpenEditor editor("notes.txt");
        editor.shell.signal(signal);
        int status = editor.shell.waitExit();
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(editor.shell.sttyState(), editor.before) << signal;
        EXPECT_TRUE(cursorLeftShown(editor.shell.transcript())) << signal;
    }
}

TEST(EditorTerminal, CtrlCIsAnIgnoredKeyAndAHangUpEndsTheEditor) {
    OpenEditor editor("notes.txt");
    PtySession& shell = editor.shell;
    // With the editor open, ctrl+C has to arrive as a plain byte. Had it ended the editor, the
    // following `a` would never bring up `[modified]`, and had it been inserted, the saved file
    // would hold more than `a` and its break.
    shell.send("\x03");
    shell.send("a");
    shell.expect("notes.txt [modified]");
    shell.send("\x13");
    shell.expect(std::string("notes.txt") + STATUS_KEYS);
    EXPECT_EQ(readFileText(shell.dir() / "notes.txt"), "a\n");
    shell.closeTerminal();
    // Any exit status but -1 passes: the test asks that the process ends once its terminal is
    // gone, not how.
    EXPECT_NE(shell.waitExit(), -1);
}

TEST(EditorTerminal, UsageAndNoTerminal) {
    PtySession shell;
    shell.expect("Captain> ");
    std::string before = shell.sttyState();
    // A name made only of blanks counts as no name, and the terminal settings must not be touched
    // on that path.
    EXPECT_EQ(unixLines(shell.command("write   ")), "usage: write <filename>\n");
    EXPECT_EQ(shell.sttyState(), before);

    // The pipe makes standard input something other than a terminal. The doubled backslashes leave
    // `\n` for printf to turn into line breaks, so the shell reads two commands, and the second
    // shows that it carries on after refusing the first.
    std::string command =
        "cd '" + shell.dir().string() + "' && printf 'write a.txt\\nWRITE\\n' | " + ONDRIX_BINARY;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads until end of file before `pclose`, so the program cannot block on a full pipe while
    // the test waits for it to exit.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    // Piped input is not echoed, which is why each answer follows its prompt on the same line.
    EXPECT_NE(output.find("Captain> write needs a terminal to type in, Captain.\n"
                          "Captain> Unknown command.\n"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(shell.dir() / "a.txt"));
}

struct Screen {
    TmuxScreen tmux;
    explicit Screen(TmuxOptions options = {}) : tmux(options) {
        tmux.startOndrix();
        tmux.waitFor("Captain> ");
    }
    // The name must be followed directly by the key hints, so a status line with `[modified]` in
    // between does not satisfy this wait.
    void open(const std::string& file) {
        tmux.typeLine("write " + file);
        tmux.waitFor(file + STATUS_KEYS);
    }
    fs::path file(const std::string& name) const { return tmux.dir() / name; }
    // A row without the blanks that clearing it to the end leaves.
    std::string text(int row) const {
        std::string shown = tmux.row(row);
        return shown.erase(shown.find_last_not_of(' ') + 1);
    }
};

TEST(EditorScreen, MissingFileOpensEmptyAndQuitsWithoutCreatingIt) {
    Screen screen;
    screen.open("new.txt");
    EXPECT_EQ(screen.tmux.row(0), "");
    EXPECT_EQ(screen.tmux.row(23), std::string("new.txt") + STATUS_KEYS);
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed new.txt.");
    EXPECT_EQ(screen.tmux.row(0), "closed new.txt.");
    EXPECT_EQ(screen.tmux.row(1), "Captain> ");
    EXPECT_FALSE(fs::exists(screen.file("new.txt")));
}

TEST(EditorScreen, TypeSaveQuitWritesOneBreakPerLine) {
    Screen screen;
    screen.open("notes.txt");
    screen.tmux.type("hello");
    screen.tmux.keys({"Enter"});
    screen.tmux.type("world");
    screen.tmux.keys({"Enter"});
    screen.tmux.waitFor("world");
    EXPECT_EQ(screen.tmux.row(1), "world");
    EXPECT_EQ(screen.tmux.row(23), std::string("notes.txt [modified]") + STATUS_KEYS);
    screen.tmux.keys({"C-s"});
    screen.tmux.waitForGone("[modified]");
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed notes.txt.");
    // The second Enter leaves an empty third line, and each line is written with its own break:
    // hello, world and the empty one make three.
    EXPECT_EQ(readFileText(screen.file("notes.txt")), "hello\nworld\n\n");
}

TEST(EditorScreen, QuitConfirmationAndItsWithdrawal) {
    Screen screen;
    screen.open("draft.txt");
    screen.tmux.type("x");
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor(CONFIRM);
    // Left withdraws the question, so the next ctrl+Q has to ask again and only the one after that
    // leaves.
    screen.tmux.keys({"Left"});
    screen.tmux.waitFor(std::string("draft.txt [modified]") + STATUS_KEYS);
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor(CONFIRM);
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed draft.txt without saving.");
    EXPECT_FALSE(fs::exists(screen.file("draft.txt")));
}

TEST(EditorScreen, FailedSaveSaysSoAndStillAsksBeforeQuitting) {
    Screen screen;
    screen.open("nofolder/a.txt");
    screen.tmux.type("x");
    screen.tmux.keys({"C-s"});
    // A failed save must leave the buffer modified; otherwise the ctrl+Q below would close the
    // file without asking.
    screen.tmux.waitFor("could not save nofolder/a.txt: No such file or directory");
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor(CONFIRM);
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed nofolder/a.txt without saving.");
}

TEST(EditorScreen, CarriageReturnsShowAndSaveBackUnchanged) {
    Screen screen;
    writeFile(screen.file("dos.txt"), "one\r\ntwo\r\n");
    screen.open("dos.txt");
    // The carriage return stays part of the line and is drawn as a single `M` cell. Saving must
    // write the real byte back, not the cell.
    EXPECT_EQ(screen.tmux.row(0), "oneM");
    EXPECT_EQ(screen.tmux.row(1), "twoM");
    screen.tmux.type(">");
    screen.tmux.keys({"C-s"});
    screen.tmux.waitForGone("[modified]");
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed dos.txt.");
    EXPECT_EQ(readFileText(screen.file("dos.txt")), ">one\r\ntwo\r\n");
}

TEST(EditorScreen, LongLinesAreCutAndDownScrollsOneLineAtATime) {
    TmuxOptions small;
    small.cols = 40;
    small.rows = 10;
    Screen screen(small);
    std::string text = std::string(60, 'x') + "END\n";
    for (int i = 1; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    writeFile(screen.file("long.txt"), text);
    screen.open("long.txt");
    EXPECT_EQ(screen.text(0), std::string(40, 'x'));
    EXPECT_EQ(screen.text(8), "line 8");

    std::vector<std::string> downs(10, "Down");
    screen.tmux.keys(downs);
    screen.tmux.waitFor("line 10");
    EXPECT_EQ(screen.text(0), "line 2");
    EXPECT_EQ(screen.text(8), "line 10");
    EXPECT_EQ(screen.text(9), std::string("long.txt") + STATUS_KEYS);
    screen.tmux.keys({"C-q"});
    screen.tmux.waitFor("closed long.txt.");
}

// Bytes typed at a real terminal, and the bytes the file holds after ctrl+S.
TEST(EditorTerminal, TypedBytesAreSavedExactly) {
    const std::string E_ACUTE = "\xc3\xa9";
    // `typed` is sent after opening a file that holds `before`. In the invalid byte case, two
    // Rights step over `a` and `\xff`, so X lands between `\xff` and `b`.
    const struct {
        const char* name;
        std::string before;
        std::string typed;
        std::string after;
    } cases[] = {
        {"typing after é", E_ACUTE + "\n", "\x1b[CX", E_ACUTE + "X\n"},
        {"backspace after é", E_ACUTE + "\n", "\x1b[C\x7f", "\n"},
        {"pasted code keeps tabs and accents", "", "def f():\r\treturn \"caf" + E_ACUTE + "\"",
         "def f():\n\treturn \"caf" + E_ACUTE + "\"\n"},
        {"editing keys leave no bytes", "", "abc\x1b[D\x1b[3~\x1b[5~\x1b[15~\x1b[H\x1b[F\x1bOP",
         "ab\n"},
        {"an invalid byte is kept",
         "a\xff"
         "b\n",
         "\x1b[C\x1b[CX", "a\xffXb\n"},
        {"undo and redo", "one\n", "\x1b[Ftwo\x1a\x19\x1a", "one\n"},
    };
    for (const auto& c : cases) {
        PtySession shell;
        writeFile(shell.dir() / "f.txt", c.before);
        shell.expect("Captain> ");
        shell.sendLine("write f.txt");
        shell.expect(std::string("f.txt") + STATUS_KEYS);
        shell.send(c.typed);
        shell.send("\x13\x11");
        // This text also matches the "without saving" ending, so it is the byte comparison below
        // that shows whether the save happened.
        shell.expect("closed f.txt");
        EXPECT_EQ(readFileText(shell.dir() / "f.txt"), c.after) << c.name;
    }
}

// A paste arrives faster than frames can be drawn; every byte of it must still land.
TEST(EditorTerminal, ALongPasteLandsWhole) {
    std::string pasted, saved;
    for (int i = 0; i < 3000; ++i) {
        std::string line = "line " + std::to_string(i) + "\tcaf\xc3\xa9 \xe4\xb8\xad";
        // Enter reaches a terminal program as `\r`, while the file is expected to hold `\n`.
        pasted += line + "\r";
        saved += line + "\n";
    }
    OpenEditor editor("paste.txt");
    // Written from a second thread, so the frames drawn meanwhile are read and never fill the
    // terminal's output while the paste waits for room.
    std::thread typist([&] { editor.shell.send(pasted + "end\x13\x11"); });
    editor.shell.expect("closed paste.txt.", 60s);
    // The thread uses `editor` by reference and must finish before it is destroyed; destroying a
    // thread that is still joinable would also end the test program.
    typist.join();
    EXPECT_EQ(readFileText(editor.shell.dir() / "paste.txt"), saved + "end\n");
}

// A signal that ends the shell in the middle of a save leaves the old file and no temporary one.
TEST(EditorTerminal, ASignalMidSaveLeavesNoTemporaryFile) {
    PtySession shell;
    std::string line(79, 'x');
    std::string old;
    for (int i = 0; i < 500000; ++i) old += line + "\n";  // 40 MB: a save takes a while
    writeFile(shell.dir() / "big.txt", old);
    shell.expect("Captain> ");
    shell.sendLine("write big.txt");
    shell.expect(std::string("big.txt") + STATUS_KEYS, 60s);
    shell.send("y");
    shell.expect("big.txt [modified]");

    // The watch has to be in place before ctrl+S is sent, or the creation of the temporary file
    // could go by unnoticed.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, shell.dir().c_str(), IN_CREATE), 0);
    shell.send("\x13");
    std::string temp;
    alignas(inotify_event) char events[4096];
    // Stops at the first matching name, or when 20 seconds pass without an event. A failed read
    // gives -1, so the inner loop does not run.
    for (pollfd ready{watch, POLLIN, 0}; temp.empty() && poll(&ready, 1, 20000) > 0;) {
        ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            auto* event = reinterpret_cast<inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name).starts_with(".ondrix-save-"))
                temp = event->name;
            // Records vary in size: a fixed header, then `len` bytes of name including its
            // padding. Stepping by the header alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    ASSERT_FALSE(temp.empty()) << "the save made no temporary file";
    // SIGSTOP cannot be caught, so it holds the save wherever it happens to be while the test
    // looks for the temporary file.
    kill(shell.pid(), SIGSTOP);
    if (!fs::exists(shell.dir() / temp)) {
        kill(shell.pid(), SIGCONT);
        GTEST_SKIP() << "the save ended before it could be stopped";
    }
    // A stopped process acts on SIGTERM only once it is continued, so sending it first makes it
    // pending when the save would resume.
    kill(shell.pid(), SIGTERM);
    kill(shell.pid(), SIGCONT);
    int status = shell.waitExit(60s);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(fs::exists(shell.dir() / temp));
    // Compared inside `EXPECT_TRUE` so that a failure does not print two 40 MB strings.
    EXPECT_TRUE(readFileText(shell.dir() / "big.txt") == old);
}

}  // namespace
