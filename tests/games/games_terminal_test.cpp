// Every way out of every game leaves the terminal as it was and the shell usable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "support/game_screen.hpp"
#include "support/pty_session.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;

namespace {

struct GameCase {
    const char* name;
    const char* start;     // the game-mode line
    const char* ready;     // shown once the game waits for keys
    const char* quitKeys;  // bytes that leave it through its own exit
    const char* closing;   // shown on the way back to game mode
    const char* confirm;   // sent once the closing text shows
    bool ctrlCIsAKey;      // the game reads Ctrl+C itself instead of taking the signal
};

const GameCase GAMES[] = {
    {"Invaders", "play AsciiInvaders", "Combo: -", "q", "\x1b[?25h", "", false},
    {"Tetris", "play tetris", "(ondrix edition)", "q", "quit tetris. final score: 0", "", true},
    {"Snake", "play snake", "Q = Quit", "q", "Press ENTER to continue...", "\n", false},
    {"Tic", "play tic", "Pick [1-9] or 'q' to bail: ", "q\n", "Back to Ondrix...", "", false},
};

enum class Way { QuitKey, CtrlC, Term, Hangup };

struct WayCase {
    const char* name;
    Way way;
};

const WayCase WAYS[] = {
    {"QuitKey", Way::QuitKey}, {"CtrlC", Way::CtrlC}, {"Term", Way::Term}, {"Hangup", Way::Hangup}};

void PrintTo(const GameCase& game, std::ostream* out) {
    *out << game.name;
}
void PrintTo(const WayCase& way, std::ostream* out) {
    *out << way.name;
}

using Param = std::tuple<GameCase, WayCase>;

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

// Whether a cursor hidden at some point was shown again afterwards.
bool cursorShownAtEnd(const std::string& output) {
    std::size_t hidden = output.rfind("\x1b[?25l");
    return hidden == std::string::npos || output.find("\x1b[?25h", hidden) != std::string::npos;
}

class GameWayOut : public ::testing::TestWithParam<Param> {};

}  // namespace

TEST_P(GameWayOut, TerminalAsBefore) {
    const auto& [game, way] = GetParam();
    bool byOwnExit = way.way == Way::QuitKey || (way.way == Way::CtrlC && game.ctrlCIsAKey);
    // Echo on for the way back to the prompt, whose typed line comes back.
    PtySession shell({.rows = 30, .echo = byOwnExit});  // room for every game's frame
    shell.expect("Captain> ");
    const std::string before = shell.sttyState();
    shell.command("game", "GAME> ");
    shell.sendLine(game.start);
    shell.expect(game.ready);

    if (byOwnExit) {
        shell.send(way.way == Way::CtrlC ? "\x03" : game.quitKeys);
        shell.expect(game.closing);
        shell.send(game.confirm);
        shell.expect("GAME> ");
        EXPECT_EQ(shell.sttyState(), before);
        EXPECT_FALSE(shell.inputNonBlocking());
        EXPECT_TRUE(cursorShownAtEnd(shell.transcript()));
        // Echo and line mode are back: the typed line comes back before its answer.
        shell.sendLine("games");
        EXPECT_EQ(unixLines(shell.expect("GAME> ")),
                  "games\n========== GAMES ==========\nsnake\nAsciiInvaders\npong\ntic\ntetris\n"
                  "coming soon...\n===========================\nGAME> ");
        return;
    }

    int signal = way.way == Way::CtrlC ? SIGINT : way.way == Way::Term ? SIGTERM : SIGHUP;
    int status = 0;
    if (way.way == Way::CtrlC)
        shell.send("\x03");
    else
        shell.signal(signal);
    status = shell.waitExit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(shell.sttyState(), before);
    EXPECT_TRUE(cursorShownAtEnd(shell.transcript()));
}

INSTANTIATE_TEST_SUITE_P(Games, GameWayOut,
                         ::testing::Combine(::testing::ValuesIn(GAMES), ::testing::ValuesIn(WAYS)),
                         paramName);

// The shell that started ondrix shares its standard input: a signal (or Ctrl+C read as a key)
// must not leave it non-blocking, without echo or with the cursor hidden.
class GameSignalScreen : public ::testing::TestWithParam<Param> {};

TEST_P(GameSignalScreen, OuterShellUnharmed) {
    const auto& [game, way] = GetParam();
    TmuxScreen screen(tallPane());
    const std::string before = screen.outerStty();
    ASSERT_FALSE(screen.outerInputNonBlocking());
    ASSERT_TRUE(startGame(screen, game.start));
    ASSERT_TRUE(screen.waitFor(game.ready));
    const pid_t ondrix = screen.foregroundProcess();
    ASSERT_GT(ondrix, 1);  // never kill(-1, ...) or our own group
    if (way.way == Way::CtrlC && game.ctrlCIsAKey) {
        screen.keys({"C-c"});
        ASSERT_TRUE(screen.waitFor(game.closing));
        ASSERT_TRUE(screen.waitFor("GAME> "));
        screen.keys({"C-d"});  // and out of the shell
    } else if (way.way == Way::CtrlC) {
        screen.keys({"C-c"});
    } else {
        kill(ondrix, way.way == Way::Term ? SIGTERM : SIGHUP);
    }
    for (int poll = 1; poll < 400 && screen.foregroundProcess() == ondrix; ++poll)
        std::this_thread::sleep_for(25ms);
    ASSERT_NE(screen.foregroundProcess(), ondrix) << "still running";
    EXPECT_EQ(screen.outerStty(), before);
    EXPECT_FALSE(screen.outerInputNonBlocking());
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
}

INSTANTIATE_TEST_SUITE_P(Games, GameSignalScreen,
                         ::testing::Combine(::testing::ValuesIn(GAMES),
                                            ::testing::Values(WayCase{"CtrlC", Way::CtrlC},
                                                              WayCase{"Term", Way::Term},
                                                              WayCase{"Hangup", Way::Hangup})),
                         paramName);

// Piped in, every game ends at the end of the input and so does the shell.
TEST(GamesPiped, EndOfInputEndsGameAndShell) {
    for (const GameCase& game : GAMES) {
        std::string command =
            std::string("printf 'game\\n") + game.start + "\\n' | " ONDRIX_BINARY " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << game.name;
        EXPECT_NE(output.rfind("GAME> "), std::string::npos) << game.name;
    }
}
