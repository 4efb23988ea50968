// The steps every game's screen test starts with, in a real terminal through tmux.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/tmux_screen.hpp"

namespace testing_support {

// Room for a whole game frame (invaders and snake draw 26 and 27 lines).
inline TmuxOptions tallPane(int rows = 30) {
    TmuxOptions options;
    options.rows = rows;
    return options;
}

// Starts the shell, enters game mode and types `line` there; false (with the failure
// recorded) when a prompt never showed.
inline bool startGame(TmuxScreen& screen, std::string_view line) {
    screen.startOndrix();
    if (!screen.waitFor("Captain> ")) return false;
    screen.typeLine("game");
    if (!screen.waitFor("GAME> ")) return false;
    screen.typeLine(line);
    return true;
}

// At game mode's prompt again: "games" typed there must show as `echoed` (line mode and echo
// are back), then Ctrl+D leaves the shell; false when the pane's own prompt never came back.
inline bool leaveGameMode(TmuxScreen& screen, std::string_view echoed) {
    screen.typeLine("games");
    EXPECT_TRUE(screen.waitFor(echoed));
    screen.keys({"C-d"});
    return screen.waitFor("$ ");
}

// A captured screen, one string per row.
inline std::vector<std::string> rowsOf(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

// Pong's ball is in play once the centre line shows where the countdown covered it; false
// (with the failure recorded) when the countdown never ends.
inline bool waitForPongPlay(const TmuxScreen& screen) {
    for (int tries = 0; tries < 300; ++tries) {
        std::string row = screen.row(14);
        if (row.size() > 38 && row[38] == ':') return true;
        std::this_thread::sleep_for(30ms);
    }
    ADD_FAILURE() << "the countdown never ended:\n" << screen.screen();
    return false;
}

}  // namespace testing_support
