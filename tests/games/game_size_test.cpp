// The games in terminals of every size, resized and stopped as players do.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/game_screen.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;

namespace {

struct SizedGame {
    const char* name;
    const char* start;              // the game-mode line
    int cols, rows;                 // a terminal too small for it
    const char* needed;             // as the size note says it
    const char* shown;              // on screen once the game is drawn
    std::vector<std::string> play;  // keys that get the game moving, after `shown`
    const char* paused;             // on screen when play goes on paused
    const char* quitBack;           // after "q": on screen on the way back to game mode
    bool enterAfterQuit;            // the way back waits for Enter
};

const char* PONG_PAUSED = "####   ###  #   #";  // the top of "PAUSED" in block letters
const char* PAUSED = "PAUSED: any key plays on";

// 80 x 24 is where most terminals open; tetris fits in it.
const SizedGame GAMES[] = {
    {"Pong", "play pong", 80, 24, "74 x 33", "> NORMAL", {"Enter"}, PONG_PAUSED, nullptr, false},
    {"Invaders", "play AsciiInvaders", 80, 24, "52 x 27", "Combo: -", {}, PAUSED, nullptr, false},
    {"Snake",
     "play snake",
     80,
     24,
     "32 x 28",
     "Q = Quit",
     {},
     PAUSED,
     "Press ENTER to continue...",
     true},
    {"Tetris",
     "play tetris",
     60,
     20,
     "42 x 23",
     "(ondrix edition)",
     {},
     "*** PAUSED ***",
     "quit tetris. final score: 0",
     false},
};

void PrintTo(const SizedGame& game, std::ostream* out) {
    *out << game.name;
}

std::string sizeOf(int cols, int rows) {
    return std::to_string(cols) + " x " + std::to_string(rows);
}

// The screen holds the size note for its `cols` x `rows` and nothing else.
void expectOnlyTheNote(const TmuxScreen& screen, const char* needed, int cols, int rows) {
    const std::string lines[] = {std::string("This game needs a terminal of ") + needed + ".",
                                 "This one is " + sizeOf(cols, rows) + ".",
                                 "Make it bigger, or press q to go back."};
    std::vector<std::string> written;
    for (const std::string& row : rowsOf(screen.screen()))
        if (row.find_first_not_of(' ') != std::string::npos) written.push_back(row);
    ASSERT_EQ(written.size(), 3u) << screen.screen();
    for (int i = 0; i < 3; ++i) {
        std::size_t at = written[i].find(lines[i]);
        ASSERT_NE(at, std::string::npos) << written[i];
        EXPECT_EQ(written[i].find_last_not_of(' ') + 1, at + lines[i].size()) << written[i];
        EXPECT_EQ(at, (cols - lines[i].size()) / 2) << written[i];  // centred
    }
}

// Leaves the game with "q" (and Enter where the game asks for it) and waits for game mode.
void quitToGameMode(const TmuxScreen& screen, const SizedGame& game) {
    screen.keys({"q"});
    if (game.quitBack) {
        ASSERT_TRUE(screen.waitFor(game.quitBack));
    }
    if (game.enterAfterQuit) screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
}

class TooSmall : public ::testing::TestWithParam<SizedGame> {};

}  // namespace

TEST_P(TooSmall, TheNoteShowsAndQGoesBack) {
    const SizedGame& game = GetParam();
    TmuxScreen screen({.cols = game.cols, .rows = game.rows});
    const std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, game.start));
    ASSERT_TRUE(screen.waitFor("Make it bigger, or press q to go back."));
    expectOnlyTheNote(screen, game.needed, game.cols, game.rows);
    // tmux as it comes keeps what a clear wipes: the note is not drawn again and again.
    const std::string history = screen.paneFormat("#{history_size}");
    screen.keys({"x", "Space", "Left", "p"});  // nothing but q counts
    std::this_thread::sleep_for(300ms);
    expectOnlyTheNote(screen, game.needed, game.cols, game.rows);
    EXPECT_EQ(screen.paneFormat("#{history_size}"), history);
    quitToGameMode(screen, game);
    EXPECT_EQ(screen.screen().find("This game needs"), std::string::npos);
    ASSERT_TRUE(leaveGameMode(screen, "GAME> games"));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST_P(TooSmall, RoomStartsTheGameAndRoomRegainedGoesOnPaused) {
    const SizedGame& game = GetParam();
    TmuxScreen screen({.cols = game.cols, .rows = game.rows});
    ASSERT_TRUE(startGame(screen, game.start));
    ASSERT_TRUE(screen.waitFor("This one is " + sizeOf(game.cols, game.rows) + "."));
    screen.resize(100, 40);
    ASSERT_TRUE(screen.waitFor(game.shown));
    EXPECT_TRUE(screen.waitForGone("This game needs"));
    EXPECT_EQ(screen.screen().find(game.paused), std::string::npos);  // a start, not a resume
    if (!game.play.empty()) {
        screen.keys(game.play);
        ASSERT_TRUE(waitForPongPlay(screen));
    }
    screen.resize(game.cols, game.rows);
    ASSERT_TRUE(screen.waitFor("This one is " + sizeOf(game.cols, game.rows) + "."));
    screen.resize(100, 40);
    ASSERT_TRUE(screen.waitFor(game.paused));
    EXPECT_EQ(screen.screen().find("This game needs"), std::string::npos);
    quitToGameMode(screen, game);
}

INSTANTIATE_TEST_SUITE_P(Games, TooSmall, ::testing::ValuesIn(GAMES),
                         [](const auto& info) { return std::string(info.param.name); });

// Shrunk and grown again while it runs, the shooter shows its frame and nothing else.
TEST(GameResize, InvadersRedrawsAWholeCleanFrame) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "play AsciiInvaders"));
    ASSERT_TRUE(screen.waitFor("Combo: -"));
    screen.resize(60, 28);
    screen.resize(100, 40);
    std::vector<std::string> rows;
    auto clean = [&] {
        rows = rowsOf(screen.screen());
        if (rows.size() != 40 || rows[0].rfind("Score: 0   Level: 1", 0) != 0) return false;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            bool blank = rows[row].find_first_not_of(' ') == std::string::npos;
            if (row >= 26 ? !blank : rows[row].size() > 47) return false;
        }
        return rows[2] == "+" + std::string(40, '-') + "+" && rows[23] == rows[2] &&
               rows[25] == "Arrows or A/D = move   SPACE = shoot   Q = quit";
    };
    bool shown = false;
    for (int poll = 0; poll < 200 && !(shown = clean()); ++poll) std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(shown) << screen.screen();
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}

// A paused match does not change by itself, so only the resize brings its frame back.
TEST(GameResize, PausedPongKeepsItsFrameAndHint) {
    TmuxScreen screen(tallPane(40));
    ASSERT_TRUE(startGame(screen, "play pong"));
    ASSERT_TRUE(screen.waitFor("> NORMAL"));
    screen.keys({"Enter"});
    ASSERT_TRUE(waitForPongPlay(screen));
    screen.keys({"p"});
    ASSERT_TRUE(screen.waitFor(PONG_PAUSED));
    screen.resize(76, 34);
    screen.resize(90, 40);
    ASSERT_TRUE(screen.waitFor("W/S move   P pause   R restart   Q quit"));
    EXPECT_TRUE(screen.waitFor("- NORMAL -"));
    EXPECT_EQ(screen.row(9), "  +" + std::string(70, '-') + "+");
    EXPECT_EQ(screen.row(30), "  +" + std::string(70, '-') + "+");
    EXPECT_NE(screen.screen().find(PONG_PAUSED), std::string::npos);
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}

namespace {

struct StoppedGame {
    const char* name;
    const char* start;
    const char* shown;
    int frameRows;     // rows the game draws on; all below stay empty
    bool ctrlZIsAKey;  // the game reads it itself: stopped from outside instead
};

const StoppedGame STOPPED[] = {
    {"Tetris", "play tetris", "(ondrix edition)", 22, true},
    {"Invaders", "play AsciiInvaders", "Combo: -", 26, false},
};

void PrintTo(const StoppedGame& game, std::ostream* out) {
    *out << game.name;
}

class StopAndGo : public ::testing::TestWithParam<StoppedGame> {};

}  // namespace

// The pane's shell prints its job lines and the typed "fg" on the game's screen: after
// continuing, the game clears them away before its next frame.
TEST_P(StopAndGo, FgLeavesNoStaleLines) {
    const StoppedGame& game = GetParam();
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, game.start));
    ASSERT_TRUE(screen.waitFor(game.shown));
    if (game.ctrlZIsAKey) {
        const pid_t ondrix = screen.foregroundProcess();
        ASSERT_GT(ondrix, 1);  // never kill(-1, ...) or our own group
        kill(ondrix, SIGTSTP);
    } else {
        screen.keys({"C-z"});
    }
    ASSERT_TRUE(screen.waitFor("$ "));
    screen.typeLine("fg");
    std::vector<std::string> rows;
    auto clean = [&] {
        std::string shown = screen.screen();
        rows = rowsOf(shown);
        if (shown.find(game.shown) == std::string::npos || shown.find('$') != std::string::npos)
            return false;
        for (std::size_t row = game.frameRows; row < rows.size(); ++row)
            if (rows[row].find_first_not_of(' ') != std::string::npos) return false;
        return true;
    };
    bool cleaned = false;
    for (int poll = 0; poll < 200 && !(cleaned = clean()); ++poll)
        std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(cleaned) << screen.screen();
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "0");
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}

INSTANTIATE_TEST_SUITE_P(Games, StopAndGo, ::testing::ValuesIn(STOPPED),
                         [](const auto& info) { return std::string(info.param.name); });

// Each tick draws over the last, and keys echoed between ticks go; tmux as it comes keeps
// what a clear wipes, so a clear each tick would fill its scrollback with frames.
TEST(SnakeScreen, TicksAddNothingToTheScrollback) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "play snake"));
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    const std::string history = screen.paneFormat("#{history_size}");
    screen.type("x");
    // Five ticks seen: the head has moved five times.
    std::string frame = screen.screen();
    for (int moves = 0, poll = 0; moves < 5 && poll < 300; ++poll) {
        std::this_thread::sleep_for(20ms);
        std::string now = screen.screen();
        if (now != frame) ++moves;
        frame = now;
    }
    EXPECT_EQ(screen.paneFormat("#{history_size}"), history);
    std::vector<std::string> rows = rowsOf(screen.screen());
    for (std::size_t row = 27; row < rows.size(); ++row)
        EXPECT_EQ(rows[row].find_first_not_of(' '), std::string::npos) << screen.screen();
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("Press ENTER to continue..."));
}

// The game never erases the scrollback above it, from its first frame to the last.
TEST(SnakeScreen, AGameLeavesTheScrollbackAsItWas) {
    TmuxScreen screen(tallPane());
    // As most terminals do: a clear wipes the screen without pushing it into the scrollback.
    screen.setPaneOption("scroll-on-clear", "off");
    screen.typeLine("seq 100");
    ASSERT_TRUE(screen.waitFor("100\n$ "));
    ASSERT_TRUE(startGame(screen, "play snake"));
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    const std::string history = screen.paneFormat("#{history_size}");
    ASSERT_GE(std::stoi(history), 70);
    // Five ticks seen: the head has moved five times.
    std::string frame = screen.screen();
    for (int moves = 0, poll = 0; moves < 5 && poll < 300; ++poll) {
        std::this_thread::sleep_for(20ms);
        std::string now = screen.screen();
        if (now != frame) ++moves;
        frame = now;
    }
    EXPECT_EQ(screen.paneFormat("#{history_size}"), history);
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue..."));
    EXPECT_EQ(screen.paneFormat("#{history_size}"), history);
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}
