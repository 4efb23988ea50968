// The fixed texts, talk mode and game mode.
#include <gtest/gtest.h>

#include <vector>

#include "shell/modes.hpp"
#include "shell/shell.hpp"
#include "support/capture.hpp"

using testing_support::CoutCapture;
using testing_support::splitLines;

// The 42 rows are a lone space, the title, 38 entries at indexes 2 to 39, the closing rule and
// another lone space. The title is as wide as the rule: 67 + 13 + 67 = 147.
TEST(Help, ScreenLayout) {
    CoutCapture out;
    ondrix::showHelp();
    std::vector<std::string> rows = splitLines(out.text());
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(rows[0], " ");
    EXPECT_EQ(rows[1], std::string(67, '=') + " ONDRIX HELP " + std::string(67, '='));
    EXPECT_EQ(rows[1].size(), 147u);
    EXPECT_EQ(rows[40], std::string(147, '='));
    EXPECT_EQ(rows[41], " ");
    EXPECT_EQ(rows[2], "*talk       - Enter Talk Mode                    -talk");
    EXPECT_EQ(rows[4], "*versin     - Show Ondrix version                -version");
    EXPECT_EQ(rows[10],
              "*create     -creates files                       -create <file> / create <file> "
              "to <directory> / create <file path>");
    EXPECT_EQ(rows[36], "*calculator -enter calculator mode               -calculator");
    EXPECT_EQ(rows[39],
              "*tasklist   -shows running tasks & system load   -tasklist / tasklist <number> / "
              "tasklist all");
    // Each entry has three columns, starting at 0, 12 and 49. The length is asserted first because
    // index 49 exists only in a row of at least 50 characters.
    for (std::size_t i = 2; i < 40; ++i) {
        ASSERT_GE(rows[i].size(), 50u) << rows[i];
        EXPECT_EQ(rows[i][0], '*') << rows[i];
        EXPECT_EQ(rows[i][12], '-') << rows[i];
        EXPECT_EQ(rows[i][49], '-') << rows[i];
    }
}

// Replies need the exact text: "Hello" and "exit " get the fallback, and "EXIT" does not leave.
TEST(TalkMode, RepliesExactlyAndLeavesOnlyOnExit) {
    const std::pair<const char*, const char*> cases[] = {
        {"hello", "Greetings, Captain!"},
        {"Hello", "I am too stupid to understand that."},
        {"how are you", "All systems operational."},
        {"who are you", "I am Ondrix Terminal."},
        {"mommy", "QUILMET!!!"},
        {":3", "Nya~ :3"},
        {"What is your purpose?", "To be a slave :("},
        {"are you alive?", "No."},
        {"skibidi toilet", "Very tuff sigma absolute cinema"},
        {"Exit", "I am too stupid to understand that."},
        {"EXIT", "I am too stupid to understand that."},
        {"exit ", "I am too stupid to understand that."},
    };
    // Set by hand because the loop function is called directly, without entering the mode through
    // the shell. Only a flag that starts true can show that "exit" clears it.
    ondrix::talkMode = true;
    for (auto [line, reply] : cases) {
        CoutCapture out;
        ondrix::talkModeLoop(line);
        EXPECT_EQ(out.text(), std::string(reply) + "\n") << line;
        EXPECT_TRUE(ondrix::talkMode) << line;
    }
    CoutCapture out;
    ondrix::talkModeLoop("exit");
    EXPECT_EQ(out.text(), "Leaving Talk Mode...\n");
    EXPECT_FALSE(ondrix::talkMode);
}

TEST(GameMode, ListHelpFallbackAndExit) {
    // A shared flag as in talk mode: it must start true for the final check to show that "exit"
    // cleared it.
    ondrix::gameMode = true;
    {
        // The block ends this capture before the next one starts, so each text is compared alone.
        CoutCapture out;
        ondrix::gameModeLoop("games");
        EXPECT_EQ(out.text(),
                  "========== GAMES ==========\nsnake\nAsciiInvaders\npong\ntic\ntetris\n"
                  "coming soon...\n===========================\n");
    }
    {
        CoutCapture out;
        ondrix::gameModeLoop("help");
        EXPECT_EQ(out.text(),
                  "\n======== GAME HELP ========\ngames       - Lists all games\n"
                  "help        - Shows this menu\nexit        - Leave Gaming Mode\n"
                  "play+game   -play a game\n===========================\n\n");
    }
    // None of these may start a game or leave the mode: capitals are not accepted in the command
    // or the game name, "talk" is no command here, and an empty line gets the same reply.
    for (const char* line : {"EXIT", "Help", "Games", "play Tetris", "Play Pong", "PLAY SNAKE",
                             "Play AsciiInvaders", "talk", ""}) {
        CoutCapture out;
        ondrix::gameModeLoop(line);
        EXPECT_EQ(out.text(), "Unknown game command, atleast for me.\n") << line;
        EXPECT_TRUE(ondrix::gameMode) << line;
    }
    CoutCapture out;
    ondrix::gameModeLoop("exit");
    EXPECT_EQ(out.text(), "Leaving Gaming Mode...\n");
    EXPECT_FALSE(ondrix::gameMode);
}
