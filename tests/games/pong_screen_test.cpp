// Pong as it looks in a real terminal emulator.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/game_screen.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;

namespace {

// The assertions need a function that returns void. When one fails it leaves just this helper, and
// the calling test goes on.
void openPong(TmuxScreen& screen) {
    ASSERT_TRUE(startGame(screen, "play pong"));
    ASSERT_TRUE(screen.waitFor("> NORMAL"));
}

// Stops after the first three letters of "PAUSED", before the column where the centre line can
// show through.
const char* PAUSED_TOP = "####   ###  #   #";
const char* DIGIT_TOP = "   #########   ";  // "3" and "2" at scale 3

}  // namespace

TEST(PongScreen, MenuHighlightMovesWithLettersAndArrows) {
    TmuxScreen screen(tallPane(40));
    openPong(screen);
    // The first digit tells whether the alternate screen is in use, the second whether the cursor
    // is visible. "10" is a running game, "01" the ordinary prompt.
    EXPECT_EQ(screen.paneFormat("#{alternate_on}#{cursor_flag}"), "10");
    // Rows count from 0 here, and expected rows carry no trailing spaces.
    EXPECT_EQ(screen.row(2).substr(0, 24), "              ########  ");  // the title's P
    EXPECT_EQ(screen.row(15), "                        EASY");
    EXPECT_EQ(screen.row(17), "                      > NORMAL");
    EXPECT_EQ(screen.row(19), "                        HARD");
    EXPECT_EQ(screen.row(21), "                        IMPOSSIBLE");
    EXPECT_EQ(screen.row(25), "                    W/S select   SPACE start   Q quit");

    struct Step {
        const char* key;
        const char* highlighted;
    };
    // Each step starts from the previous one's selection. "W" on EASY wraps to IMPOSSIBLE, and
    // "Down" wraps back to EASY.
    for (Step step : {Step{"s", "> HARD"}, Step{"Up", "> NORMAL"}, Step{"w", "> EASY"},
                      Step{"W", "> IMPOSSIBLE"}, Step{"Down", "> EASY"}, Step{"S", "> NORMAL"}}) {
        screen.keys({step.key});
        EXPECT_TRUE(screen.waitFor(step.highlighted)) << step.key;
    }
    EXPECT_EQ(screen.row(15), "                        EASY");
}

TEST(PongScreen, MatchShowsFrameScoreboardCountdownAndPause) {
    TmuxScreen screen(tallPane(40));
    openPong(screen);
    screen.keys({"s", "Enter"});
    ASSERT_TRUE(screen.waitFor("- HARD -"));
    // The countdown may already have moved from 3 to 2 when the pane is read. Both digits have
    // this top row, so the wait accepts either.
    EXPECT_TRUE(screen.waitFor(DIGIT_TOP));
    std::string header = screen.row(2);
    EXPECT_EQ(header.substr(0, 5), "  YOU");
    EXPECT_EQ(header.substr(33, 8), "- HARD -");
    EXPECT_EQ(header.substr(70), "AI");
    EXPECT_EQ(screen.row(3).substr(25, 5), " ### ");  // both scores 0
    EXPECT_EQ(screen.row(3).substr(44, 5), " ### ");
    EXPECT_EQ(screen.row(9), "  +" + std::string(70, '-') + "+");
    EXPECT_EQ(screen.row(30), "  +" + std::string(70, '-') + "+");
    EXPECT_EQ(screen.row(20).substr(2, 1), "|");
    EXPECT_EQ(screen.row(32), "                 W/S move   P pause   R restart   Q quit");

    // Waiting for play to begin means there is a moving ball for the pause to freeze.
    ASSERT_TRUE(waitForPongPlay(screen));
    screen.keys({"p"});
    ASSERT_TRUE(screen.waitFor(PAUSED_TOP));
    std::string paused = screen.screen();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(screen.screen(), paused);  // nothing moves while paused
    screen.keys({"p"});
    EXPECT_TRUE(screen.waitForGone(PAUSED_TOP));

    screen.keys({"q"});
    ASSERT_TRUE(screen.waitForGone("W/S move"));
    // The earlier prompt line comes back with the ordinary screen, and the new prompt follows at
    // once, so the game left no text between them.
    EXPECT_TRUE(screen.waitFor("GAME> play pong\nGAME> "));
    EXPECT_EQ(screen.paneFormat("#{alternate_on}#{cursor_flag}"), "01");
    screen.typeLine("games");
    EXPECT_TRUE(screen.waitFor("GAME> games\n========== GAMES =========="));
}

TEST(PongScreen, CtrlCMidMatchLeavesTheOuterTerminalAsItWas) {
    TmuxScreen screen(tallPane(40));
    std::string before = screen.outerStty();
    // Checked first, so that the same result at the end means the mode was put back. Non-blocking
    // mode belongs to the open terminal, not to one process, and would outlast the game if left
    // on.
    ASSERT_FALSE(screen.outerInputNonBlocking());
    openPong(screen);
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("- NORMAL -"));
    screen.keys({"C-c"});
    ASSERT_TRUE(screen.waitForGone("W/S move"));
    EXPECT_EQ(screen.paneFormat("#{alternate_on}#{cursor_flag}"), "01");
    EXPECT_EQ(screen.outerStty(), before);
    EXPECT_FALSE(screen.outerInputNonBlocking());
}

TEST(PongScreen, CtrlZHandsBackTheTerminalAndFgResumesTheMatch) {
    TmuxScreen screen(tallPane(40));
    std::string before = screen.outerStty();
    openPong(screen);
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("- NORMAL -"));
    screen.keys({"C-z"});
    ASSERT_TRUE(screen.waitForGone("- NORMAL -"));
    // While the game is stopped the shell owns the terminal, so screen, cursor, line settings and
    // blocking mode must be restored before the process stops, not just when it ends.
    EXPECT_EQ(screen.paneFormat("#{alternate_on}#{cursor_flag}"), "01");
    EXPECT_EQ(screen.outerStty(), before);
    EXPECT_FALSE(screen.outerInputNonBlocking());

    // Clearing first means that match text seen afterwards was drawn after the game resumed.
    screen.typeLine("clear; fg");
    ASSERT_TRUE(screen.waitFor("- NORMAL -"));  // redrawn in full, not just the changed rows
    EXPECT_TRUE(screen.waitFor("W/S move"));
    EXPECT_EQ(screen.paneFormat("#{alternate_on}#{cursor_flag}"), "10");
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
    screen.typeLine("exit");
    ASSERT_TRUE(screen.waitFor("Leaving Gaming Mode..."));  // typed text echoes again
}
