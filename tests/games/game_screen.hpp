// The steps every game's screen test starts with, in a real terminal through tmux.
#pragma once

#include <string_view>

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

}  // namespace testing_support
