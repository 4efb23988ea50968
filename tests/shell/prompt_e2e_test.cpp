// The prompts at a terminal with echo on: keys edit, recall and complete the line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "support/pty_session.hpp"

using namespace testing_support;

namespace {

const std::string VERSION = "Ondrix v0.04 very skibidi sigma omega epsilon\r\n";

// A session whose terminal echoes, at its first prompt.
struct EchoingShell {
    EchoingShell() : shell({.echo = true}) { shell.expect("Captain> "); }
    // Sends `keys`; the line they leave must print `answer`, then the next `prompt` comes.
    void runs(const std::string& keys, const std::string& answer,
              const std::string& prompt = "Captain> ") {
        shell.send(keys);
        shell.expect(answer);
        shell.expect(prompt);
    }
    // Sends plain `keys` and returns all they printed up to the next prompt, prompt excluded.
    std::string typed(const std::string& keys, const std::string& prompt = "Captain> ") {
        shell.send(keys);
        std::string seen = unixLines(shell.expect(prompt));
        return seen.substr(0, seen.size() - prompt.size());
    }
    PtySession shell;
};

}  // namespace

TEST(PromptTerminal, EditingKeysChangeWhatRuns) {
    EchoingShell session;
    session.runs("versoin\x1b[D\x1b[D\x14\r", VERSION);   // Left, Ctrl+T
    session.runs("xxversion\x01\x04\x1b[3~\r", VERSION);  // Home, Ctrl+D, Delete
    session.runs(
        "help me\x17\x7f\x1b[H\x0b"
        "version\r",
        VERSION);                                // Ctrl+W, Ctrl+K
    session.runs("version\x15\x19\r", VERSION);  // Ctrl+U, Ctrl+Y
    session.runs(
        "xx version\x1b[1;5D\x1b"
        "b\x1b"
        "f\x1b[1;5C\x1b[1;5D\x17\r",
        VERSION);
    // An escape sequence that means nothing here never reaches the line.
    session.runs("vers\x1b[15~\x1bOPion\r", VERSION);
    // The history holds the lines as run, without escape bytes.
    EXPECT_EQ(session.typed("history\r"),
              "history\n6 commands rendered\n------------------------\n  1  version\n"
              "  2  version\n  3  version\n  4  version\n  5  version\n  6  version\n");
}

TEST(PromptTerminal, PlainTypingShowsWhatTheEchoShowed) {
    EchoingShell session;
    EXPECT_EQ(session.typed("version\r"), "version\n" + unixLines(VERSION));
    // The calculator's caret still stands under the offending character.
    session.typed("calculator\r", "calc> ");
    EXPECT_EQ(session.typed("2 3\r", "calc> "),
              "2 3\n        ^\nerror: wasnt expecting anything after this, but the expression "
              "kept going\n");
}

TEST(PromptTerminal, UpDownAndCtrlRRecallEarlierLines) {
    EchoingShell session;
    session.runs("version\r", VERSION);
    session.runs("print \"a\"\r", "a\r\n");
    session.runs("\x1b[A\x1b[A\r", VERSION);
    session.runs("\x10\x10\x10\x0e\r", "a\r\n");
    // Ctrl+R and a part of the line; Enter runs the match.
    session.runs("\x12rsi\r", VERSION);
    // Esc keeps the match for editing.
    session.runs(
        "\x12print\x1b\x05\x7f\x7f"
        "b\"\r",
        "b\r\n");
    // Ctrl+G gives back the line typed before the search.
    session.runs("version\x12pr\x07\r", VERSION);
}

TEST(PromptTerminal, CalculatorRecallsItsOwnExpressionsOnly) {
    EchoingShell session;
    session.runs("version\r", VERSION);
    session.runs("calculator\r", "not fancy", "calc> ");
    session.runs("6*7\r", "42\r\n", "calc> ");
    session.runs("1+1\r", "2\r\n", "calc> ");
    session.runs("\x1b[A\x1b[A\x1b[A\r", "42\r\n", "calc> ");
    session.runs("exit\r", "left the calculator");
    session.runs("\x1b[A\x1b[A\r", VERSION);  // calculator, then version: no expressions
}

TEST(PromptTerminal, TabCompletesCommandsFilesAndGameWords) {
    EchoingShell session;
    std::filesystem::create_directory(session.shell.dir() / "my docs");
    std::ofstream(session.shell.dir() / "my docs" / "notes.txt") << "hello from notes\n";
    session.runs("vers\t\r", VERSION);
    session.runs("rea\tmy\tnot\t\r", "hello from notes");
    // A second Tab lists what the start could become, then the prompt and line come back.
    session.shell.send("ti\t\t");
    session.shell.expect("\ntime   timer\r\r\n");
    session.shell.expect("\r\x1b[JCaptain> time");
    session.runs("\x15game\r", "Entering Gaming Mode", "GAME> ");
    session.shell.send("play t\t\t");
    EXPECT_EQ(session.shell.expect("\r\x1b[JGAME> play t"),
              "play t\r\r\ntetris  tic\r\r\n\r\x1b[JGAME> play t");
    session.runs("\x15ga\t\r", "coming soon...", "GAME> ");
}

TEST(PromptTerminal, APasteRunsLineByLineAndLeavesTheRestUnread) {
    EchoingShell session;
    std::ofstream(session.shell.dir() / "a.txt") << "x";
    // The question after the first line reads the pasted answer, as typed.
    session.shell.send("delete a.txt\ny\nversion\n");
    session.shell.expect("is deleted");
    session.shell.expect(VERSION);
    EXPECT_FALSE(std::filesystem::exists(session.shell.dir() / "a.txt"));
}

TEST(PromptTerminal, KeysTypedWhileACommandRunsReachTheNextPrompt) {
    EchoingShell session;
    session.shell.send("hack nasa\r");
    session.shell.expect("Connecting...");
    // The terminal echoes a whole line typed now; the prompt does not show it again.
    session.shell.send("version\r");
    session.shell.expect("Womp womp :P\r\n\r\nCaptain> ");
    EXPECT_EQ(session.shell.expect(VERSION), VERSION);
    session.shell.expect("Captain> ");
    // Part of a line comes back after the prompt, to be finished there.
    session.shell.send("hack nasa\r");
    session.shell.expect("Connecting...");
    session.shell.send("vers");
    session.shell.expect("Womp womp :P\r\n\r\nCaptain> ");
    session.shell.expect("\r\x1b[JCaptain> vers");
    session.runs("ion\r", VERSION);
}

TEST(PromptTerminal, CtrlDEndsTheShellOnlyOnAnEmptyLine) {
    EchoingShell session;
    session.runs("versionx\x02\x04\r", VERSION);
    session.shell.send("\x04");
    int status = session.shell.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PromptTerminal, CtrlCRestoresTheTerminalAndColourAndEndsTheShell) {
    PtySession shell({.echo = true});
    shell.expect("Captain> ");
    shell.sendLine("version");
    shell.expect("Captain> ");
    shell.sendLine("color red");
    shell.expect("Captain> ");
    // While a command runs, the mode is the user's own.
    shell.sendLine("hack nasa");
    shell.expect("Connecting...");
    const std::string userMode = shell.sttyState();
    shell.expect("Womp womp :P");
    shell.expect("Captain> ");
    EXPECT_NE(shell.sttyState(), userMode);  // editing
    shell.send("abc\x03");
    shell.expect("abc^C\x1b[0m");
    int status = shell.waitExit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(shell.sttyState(), userMode);
}

TEST(PromptTerminal, EchoOffReadsLinesAsTheyCome) {
    PtySession shell({.echo = false});
    shell.expect("Captain> ");
    const std::string mode = shell.sttyState();
    // The arrow's bytes go into the line as before: no editing without echo.
    shell.send("vers\x1b[Dion\n");
    EXPECT_EQ(unixLines(shell.expect("Captain> ")), "Unknown command.\nCaptain> ");
    EXPECT_EQ(shell.sttyState(), mode);
}
