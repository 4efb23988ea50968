// Pong started from game mode in a real terminal, and the terminal after every way out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>

#include "support/piped.hpp"
#include "support/pty_session.hpp"

using namespace testing_support;

namespace {

const char* ENTER_SCREEN = "\x1b[?1049h\x1b[?25l";
const char* LEAVE_SCREEN = "\x1b[?25h\x1b[?1049l";

PtyOptions bigWindow() {
    PtyOptions options;
    options.rows = 40;
    return options;
}

// Brings the shell to game mode's prompt and answers the terminal's state there.
std::string atGamePrompt(PtySession& shell) {
    shell.expect("Captain> ");
    shell.sendLine("game");
    shell.expect("GAME> ");
    return shell.sttyState();
}

// Starts pong and a match at the highlighted difficulty.
void startMatch(PtySession& shell) {
    shell.sendLine("play pong");
    shell.expect(ENTER_SCREEN);
    shell.expect("> NORMAL");
    shell.send(" ");
    shell.expect("- NORMAL -");
}

}  // namespace

TEST(PongTerminal, GameModeIsOffAndQuitKeyPutsEverythingBack) {
    PtyOptions options = bigWindow();
    options.echo = true;
    PtySession shell(options);
    std::string before = atGamePrompt(shell);

    startMatch(shell);
    termios during = shell.attributes();
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_TRUE(shell.inputNonBlocking());

    shell.send("q");
    shell.expect(LEAVE_SCREEN);
    EXPECT_EQ(shell.expect("GAME> "), "GAME> ");  // nothing printed on the way out
    EXPECT_EQ(shell.sttyState(), before);
    EXPECT_FALSE(shell.inputNonBlocking());

    shell.sendLine("games");
    shell.expect("games\r\n");  // echoed again
    shell.expect("========== GAMES ==========");
    shell.expect("GAME> ");
}

TEST(PongTerminal, SignalsMidMatchRestoreTheTerminalBeforeTheProcessEnds) {
    struct Way {
        const char* name;
        int signal;
        const char* key;  // typed at the terminal, or empty to send the signal
    };
    for (Way way : {Way{"Ctrl+C", SIGINT, "\x03"}, Way{"Ctrl+\\", SIGQUIT, "\x1c"},
                    Way{"SIGTERM", SIGTERM, ""}, Way{"SIGHUP", SIGHUP, ""}}) {
        SCOPED_TRACE(way.name);
        PtySession shell(bigWindow());
        std::string before = atGamePrompt(shell);
        startMatch(shell);
        if (*way.key)
            shell.send(way.key);
        else
            shell.signal(way.signal);
        int status = shell.waitExit();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), way.signal);
        shell.drain(50ms);
        std::string all = shell.transcript();
        EXPECT_NE(all.find(LEAVE_SCREEN, all.find(ENTER_SCREEN)), std::string::npos);
        EXPECT_EQ(shell.sttyState(), before);
    }
}

TEST(PongTerminal, ClosedTerminalEndsTheGame) {
    PtySession shell(bigWindow());
    atGamePrompt(shell);
    startMatch(shell);
    shell.closeTerminal();
    EXPECT_NE(shell.waitExit(), -1);
}

TEST(PongPipe, EndOfInputEndsTheGameAsQuitDoes) {
    // What follows "play pong" in the pipe is the game's to read; then input ends.
    PipedRun run = runPiped("game\nplay pong\nw");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    const std::string& output = run.output;
    std::size_t entered = output.find(ENTER_SCREEN);
    ASSERT_NE(entered, std::string::npos);
    std::size_t left = output.find(LEAVE_SCREEN, entered);
    ASSERT_NE(left, std::string::npos);
    EXPECT_EQ(output.substr(left + std::string(LEAVE_SCREEN).size()), "GAME> \n");
}
