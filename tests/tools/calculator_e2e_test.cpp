// The calculator as a user meets it at a terminal, from the shell's prompt and back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/pty_session.hpp"

using namespace testing_support;

TEST(CalculatorTerminal, EntersComputesShowsCaretAndLeaves) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("calculator", "calc> ")),
              "ondrix calculator - not fancy, just does math\n"
              "type help if you forget the syntax or exit to leave\n\n");

    auto calc = [&](std::string_view line) { return unixLines(shell.command(line, "calc> ")); };
    EXPECT_EQ(calc("ans"), "0\n");
    EXPECT_EQ(calc("3+4*2"), "11\n");
    EXPECT_EQ(calc("ans*2"), "22\n");
    // Under the echoed line, the caret marks where the parenthesis was missed.
    EXPECT_EQ(calc("2 + (3"),
              "            ^\n"
              "error: missing a closing parenthesis for this one\n");

    EXPECT_EQ(unixLines(shell.command("exit")), "\nleft the calculator\n");
    EXPECT_EQ(unixLines(shell.command("version")),
              "Ondrix v0.04 very skibidi sigma omega epsilon\n");

    // The last answer outlives the mode.
    shell.command("Calculator", "calc> ");
    EXPECT_EQ(calc("ans"), "22\n");
}

TEST(CalculatorTerminal, EndOfInputLeavesTheModeAndTheShell) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.command("CALCULATOR", "calc> ");
    shell.send("\x04");  // Ctrl+D at an empty line
    // The shell's own read then ends too, after one last prompt.
    EXPECT_EQ(unixLines(shell.expect("Captain> ")), "\nleft the calculator\nCaptain> ");
    int status = shell.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
