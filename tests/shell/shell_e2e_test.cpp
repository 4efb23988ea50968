// The shell as a user meets it: through a terminal, and through a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/piped.hpp"
#include "support/pty_session.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;

namespace {

const char* BANNER =
    " \n==================================\n      Welcome to Ondrix!\n"
    "==================================\n \nWelcome aboard, Captain!\n \n \n";

// Output of a whole run with standard input from a pipe; the run must end with status 0.
std::string pipedOutput(const std::string& input) {
    PipedRun run = runPiped(input);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    return run.output;
}

}  // namespace

TEST(ShellTerminal, BannerThenPromptAndUnknownLines) {
    PtySession shell;
    EXPECT_EQ(unixLines(shell.expect("Captain> ")), std::string(BANNER) + "Captain> ");
    EXPECT_EQ(unixLines(shell.command("")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command(" help")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("hElp")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("version")),
              "Ondrix v0.04 very skibidi sigma omega epsilon\n");
}

TEST(ShellTerminal, EndOfInputEndsEveryModeWithStatusZero) {
    for (const char* mode : {"", "talk", "game"}) {
        PtySession shell;
        shell.expect("Captain> ");
        if (*mode) shell.sendLine(mode);
        shell.drain(100ms);
        shell.send("\x04");  // Ctrl+D at an empty line
        int status = shell.waitExit();
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 0) << mode;
    }
}

TEST(ShellPipe, PrintsEverythingAndExitsAtEndOfInput) {
    std::string output = pipedOutput("version\nhistory\n");
    EXPECT_EQ(output, std::string(BANNER) +
                          "Captain> Ondrix v0.04 very skibidi sigma omega epsilon\n"
                          "Captain> 1 commands rendered\n------------------------\n  1  version\n"
                          "Captain> \n");
    // A colour set at the prompt does not outlive the shell.
    EXPECT_EQ(pipedOutput("color red\n"),
              std::string(BANNER) + "Captain> \x1b[38;2;255;0;0mCaptain> \x1b[0m\n");
}

TEST(ShellScreen, BannerAndClear) {
    TmuxScreen screen;
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Welcome aboard, Captain!"));
    EXPECT_TRUE(screen.waitFor("      Welcome to Ondrix!"));
    EXPECT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("clear");
    ASSERT_TRUE(screen.waitForGone("Welcome aboard"));
    EXPECT_EQ(screen.row(0), "Captain> ");
}

TEST(ShellTerminal, HistoryRecordsEveryModeButNeverItself) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("history")), "0 commands rendered. (History is empty!)\n");
    shell.command("talk", "YOU> ");
    shell.command("hello", "YOU> ");
    shell.command("exit");
    shell.command("game", "GAME> ");
    shell.command("games", "GAME> ");
    shell.command("exit");
    shell.command("");
    shell.command("   ");
    EXPECT_EQ(unixLines(shell.command("history 3x")),
              "3 commands rendered\n------------------------\n"
              "  6  games\n  7  exit\n  8     \n");
    EXPECT_EQ(unixLines(shell.command("history 0")),
              "Please provide a valid number greater than 0.\n");
    EXPECT_EQ(unixLines(shell.command("history abc")),
              "Invalid syntax. Usage: 'history' or 'history <number>'\n");
    EXPECT_EQ(unixLines(shell.command("historyx")), "");
    std::string all = unixLines(shell.command("history"));
    EXPECT_EQ(all.substr(0, all.find('\n')), "12 commands rendered");
    EXPECT_NE(all.find("  1  history\n"), std::string::npos);
    EXPECT_EQ(all.substr(all.rfind("  12  ")), "  12  historyx\n");
}

TEST(ShellTerminal, ModesTakeEveryLine) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("game", "GAME> ")), "Entering Gaming Mode....\n");
    EXPECT_EQ(unixLines(shell.command("talk", "GAME> ")),
              "Unknown game command, atleast for me.\n");
    EXPECT_EQ(unixLines(shell.command("exit")), "Leaving Gaming Mode...\n");
    EXPECT_EQ(unixLines(shell.command("Talk", "YOU> ")), "Entering Talk Mode...\n");
    EXPECT_EQ(unixLines(shell.command("help", "YOU> ")), "I am too stupid to understand that.\n");
    EXPECT_EQ(unixLines(shell.command("exit")), "Leaving Talk Mode...\n");
}

TEST(ShellTerminal, HackSequence) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("hack nasa")),
              "Connecting...\nConnected, captain!\nBypassing firewall...\n"
              "Decrypting quantum encryption...\nDownloading files...\n\n"
              "Skill issue, do it yourself you dumbass! What, you don't know how to hack NASA? "
              "Womp womp :P\n\n");
}

TEST(ShellPipe, EndOfInputInEveryModeAndInTheStopwatch) {
    EXPECT_EQ(
        pipedOutput("talk\nhello"),
        std::string(BANNER) + "Captain> Entering Talk Mode...\nYOU> Greetings, Captain!\nYOU> \n");
    EXPECT_EQ(pipedOutput("game\n"),
              std::string(BANNER) + "Captain> Entering Gaming Mode....\nGAME> \n");
    // What follows a line in the pipe is still there for the built-in that reads keys itself:
    // the rain ends on the "x", and the shell reads "version" after it.
    std::string rained = pipedOutput("matrix\nxversion\n");
    EXPECT_EQ(rained.find("Unknown command."), std::string::npos);
    EXPECT_TRUE(
        rained.ends_with("Captain> Ondrix v0.04 very skibidi sigma omega epsilon\nCaptain> \n"))
        << rained.substr(rained.size() > 300 ? rained.size() - 300 : 0);
    std::string stopped = pipedOutput("stopwatch\n");
    EXPECT_EQ(stopped, std::string(BANNER) + "Captain> Press ENTER to stop.\n\nCaptain> \n");
}
