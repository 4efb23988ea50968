// The editor as a terminal emulator shows it: characters, tabs, search, undo, a stop and fg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/sanitizer.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Checks the editor by what a terminal emulator makes of its output: rendered rows, styles and the
// cursor's place, then the bytes that end up in the file. Most tests go through one helper that
// writes the file, starts the shell and opens the editor, and many finish by saving, quitting and
// reading the file back. The last two start the shell themselves, because they need another user
// or a memory limit around it. tmux runs on its own time, so checks wait or poll for the expected
// state first.
const std::string STATUS_KEYS = "   ^S save   ^Q quit";

struct Editor {
    TmuxScreen tmux;
    explicit Editor(const std::string& file, const std::string& contents, TmuxOptions options = {})
        : tmux(options) {
        // The file is written before the shell starts, so the editor opens existing contents
        // instead of an empty buffer.
        writeFile(tmux.dir() / file, contents);
        tmux.startOndrix();
        tmux.waitFor("Captain> ");
        tmux.typeLine("write " + file);
        tmux.waitFor(file + STATUS_KEYS);
    }
    std::string text(int row) const {
        std::string shown = tmux.row(row);
        return shown.erase(shown.find_last_not_of(' ') + 1);
    }
    // The cursor's "row,column", once it is `expected` or after a while.
    std::string cursor(const std::string& expected) const {
        std::string at;
        // A cursor move changes no text to wait for, so the position is polled, up to 300 times 30
        // ms or about nine seconds. The last value seen is returned, which lets a failed
        // comparison show where the cursor really was.
        for (int poll = 0; poll < 300; ++poll) {
            if ((at = tmux.paneFormat("#{cursor_y},#{cursor_x}")) == expected) break;
            std::this_thread::sleep_for(30ms);
        }
        return at;
    }
    // Saves, quits and returns the file's bytes.
    std::string saveAndQuit(const std::string& file) {
        tmux.keys({"C-s"});
        tmux.waitForGone("[modified]");
        tmux.keys({"C-q"});
        // The full stop right after the name matters: a quit that dropped changes says "without
        // saving" there and would not match.
        tmux.waitFor("closed " + file + ".");
        return readFileText(tmux.dir() / file);
    }
};

TEST(EditorScreen, CharactersTabsAndInvalidBytesTakeTheirColumns) {
    Editor editor("text.txt",
                  "caf\xc3\xa9\t\xe4\xb8\xad\xf0\x9f\x98\x80|\na\xff"
                  "b\n");
    // The four letters fill columns 0 to 3 and the tab runs to column 8, so it shows as four
    // blanks. The two wide characters take 8-9 and 10-11 and the bar takes 12, which puts End at
    // column 13.
    EXPECT_EQ(editor.text(0), "caf\xc3\xa9    \xe4\xb8\xad\xf0\x9f\x98\x80|");
    EXPECT_EQ(editor.text(1), "a?b");
    // Reverse video is what tells the placeholder for an invalid byte from a question mark in the
    // text.
    EXPECT_NE(editor.tmux.styledScreen().find("a\x1b[7m?\x1b[0m"), std::string::npos);
    editor.tmux.keys({"End"});
    EXPECT_EQ(editor.cursor("0,13"), "0,13");
    // Two Lefts cross the bar and the emoji, from column 13 to 10; the inserted é then moves the
    // cursor to 11.
    editor.tmux.keys({"Left", "Left"});
    editor.tmux.type("\xc3\xa9");
    editor.tmux.waitFor("\xe4\xb8\xad\xc3\xa9\xf0\x9f\x98\x80|");
    EXPECT_EQ(editor.cursor("0,11"), "0,11");
    editor.tmux.keys({"Down", "Tab"});
    editor.tmux.type("Z");
    EXPECT_TRUE(editor.tmux.waitFor("a?b     Z"));  // the tab reaches column 8
    EXPECT_EQ(editor.cursor("1,9"), "1,9");
    EXPECT_EQ(editor.saveAndQuit("text.txt"),
              "caf\xc3\xa9\t\xe4\xb8\xad\xc3\xa9\xf0\x9f\x98\x80|\na\xff"
              "b\tZ\n");
}

TEST(EditorScreen, SearchFindsScrollsAndGoesBack) {
    std::string contents;
    for (int i = 0; i < 60; ++i) contents += "filler " + std::to_string(i) + "\n";
    contents += "the needle is here\nlast\n";
    Editor editor("hay.txt", contents);
    editor.tmux.keys({"C-f"});
    editor.tmux.type("needle");
    editor.tmux.waitFor("search: needle");
    EXPECT_TRUE(editor.tmux.waitFor("the needle is here"));
    EXPECT_EQ(editor.cursor("22,4"), "22,4");
    EXPECT_NE(editor.tmux.styledScreen().find("\x1b[7mneedle"), std::string::npos);
    // Escape has to bring back both the old cursor and the old scroll position, while Enter
    // further down keeps the match as the new cursor.
    editor.tmux.keys({"Escape"});
    editor.tmux.waitFor("filler 0");
    EXPECT_EQ(editor.cursor("0,0"), "0,0");

    editor.tmux.keys({"C-f"});
    editor.tmux.type("needle");
    editor.tmux.waitFor("search: needle");
    editor.tmux.keys({"Enter"});
    editor.tmux.waitFor(std::string("hay.txt") + STATUS_KEYS);
    editor.tmux.type(">");
    editor.tmux.waitFor("the >needle");
    std::string saved = editor.saveAndQuit("hay.txt");
    EXPECT_NE(saved.find("\nthe >needle is here\nlast\n"), std::string::npos);
}

TEST(EditorScreen, UndoAndRedoComeBackToTheSavedState) {
    Editor editor("notes.txt", "kept\n");
    editor.tmux.keys({"End"});
    editor.tmux.type(" more words");
    editor.tmux.waitFor("notes.txt [modified]");
    editor.tmux.keys({"C-z"});
    // Undo returns to the text as it was loaded, so the `[modified]` mark must go without a save.
    editor.tmux.waitFor(std::string("notes.txt") + STATUS_KEYS);
    EXPECT_EQ(editor.text(0), "kept");
    editor.tmux.keys({"C-y"});
    editor.tmux.waitFor("kept more words");
    EXPECT_EQ(editor.tmux.row(23), "notes.txt [modified]" + STATUS_KEYS);
    EXPECT_EQ(editor.saveAndQuit("notes.txt"), "kept more words\n");
}

TEST(EditorScreen, AfterAStopFgRedrawsAtOnce) {
    Editor editor("notes.txt", "first line\n");
    pid_t shell = editor.tmux.paneChild();
    // Must be a real process id: `kill` with 0 would signal the test's own process group, and with
    // -1 every process it may signal.
    ASSERT_GT(shell, 0);
    kill(shell, SIGTSTP);
    ASSERT_TRUE(editor.tmux.waitForGone("first line"));
    // `fg` is typed only once the outer shell shows its prompt and has the terminal back.
    editor.tmux.waitFor("$ ");
    editor.tmux.typeLine("fg");
    // No key is pressed: the frame comes back by itself, over the shell's lines.
    EXPECT_TRUE(editor.tmux.waitFor(std::string("notes.txt") + STATUS_KEYS));
    EXPECT_TRUE(editor.tmux.waitForGone("$ fg"));
    EXPECT_EQ(editor.text(0), "first line");
    editor.tmux.keys({"C-q"});
    EXPECT_TRUE(editor.tmux.waitFor("closed notes.txt."));
}

TEST(EditorScreen, AFileThatCannotBeReadSaysWhyAndIsNotReplaced) {
    TmuxScreen tmux;
    // Anyone may create files in this folder, so a refusal to save cannot come from the folder's
    // own permissions.
    fs::permissions(tmux.dir(), fs::perms(0777));
    writeFile(tmux.dir() / "secret.txt", "keep\n");
    // Write-only: the file could be overwritten but not read, which is the case where saving would
    // destroy contents the user never saw.
    fs::permissions(tmux.dir() / "secret.txt", fs::perms(0200));
    if (geteuid() == 0 && chown((tmux.dir() / "secret.txt").c_str(), 65534, 65534) != 0)
        FAIL() << "chown";
    // Root may read anything: the shell runs as nobody.
    tmux.typeLine(geteuid() == 0
                      ? std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ") +
                            ONDRIX_BINARY
                      : std::string(ONDRIX_BINARY));
    tmux.waitFor("Captain> ");
    tmux.typeLine("write secret.txt");
    EXPECT_TRUE(tmux.waitFor("could not read secret.txt: Permission denied"));
    tmux.type("new");
    tmux.keys({"C-s"});
    EXPECT_TRUE(tmux.waitFor(
        "could not save secret.txt: its contents could not be read (Permission denied)"));
    tmux.keys({"C-q"});
    tmux.waitFor("unsaved changes!");
    tmux.keys({"C-q"});
    EXPECT_TRUE(tmux.waitFor("closed secret.txt without saving."));
    // Made readable again so the test itself can check the contents when it is not running as
    // root.
    fs::permissions(tmux.dir() / "secret.txt", fs::perms(0600));
    EXPECT_EQ(readFileText(tmux.dir() / "secret.txt"), "keep\n");
}

TEST(EditorScreen, AFileTooBigForMemoryIsRefusedAndTheShellGoesOn) {
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v fits";
    TmuxScreen tmux;
    fs::path big = tmux.dir() / "big.bin";
    writeFile(big, "");
    // The size is 4 GiB, while `ulimit -v` counts in KiB and so allows about 400 MB. The operand
    // is `uintmax_t` because shifting a 32-bit int this far would overflow.
    fs::resize_file(big, std::uintmax_t{4} << 30);  // sparse: no disk is used
    tmux.typeLine(std::string("sh -c 'ulimit -v 400000; exec ") + ONDRIX_BINARY + "'");
    tmux.waitFor("Captain> ");
    tmux.typeLine("write big.bin");
    EXPECT_TRUE(tmux.waitFor("big.bin is too big to fit in memory, Captain.", 60s));
    // The shell must survive the refusal and still answer commands.
    tmux.typeLine("version");
    EXPECT_TRUE(tmux.waitFor("Ondrix v0.04"));
}

}  // namespace
