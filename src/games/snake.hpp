// Snake on a 30 x 20 field; the terminal stays in line mode except while a key is read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.hpp"
#include "base/screen.hpp"

namespace ondrix {

// Plays one game, shows the game-over screen and waits for Enter.
void snakeGame();

namespace snake::detail {

constexpr int WIDTH = 30;
constexpr int HEIGHT = 20;
constexpr int TICK_MS = 100;
// The frame's 27 lines, and the row its last line break moves to.
constexpr screen::Size SCREEN_NEEDED{WIDTH + 2, 28};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Game {
    std::vector<Point> snake;  // head first
    Point food;
    int score = 0;
    char direction = 'd';  // w up, s down, a left, d right
    bool alive = true;
    bool paused = false;  // after the terminal was too small; any key plays on
};

// Three cells heading right from the middle, and food on a free cell.
Game newGame(const RandomSource& random);
// The key a tick takes from `next` (screen_io key codes, KEY_NONE when none is left): keys
// that would change nothing, such as the heading again or its reverse, are dropped, so that
// a held key's repeats do not queue up ahead of the next turn. The rest stay unread.
int takeKey(const Game& game, const std::function<int()>& next);
// What a tick writes for `text`: from the top left, every row erased to its end and the rows
// below erased, which takes keys echoed between ticks away. Only a `whole` redraw (the first,
// after a resize or a stop) clears the screen: terminals that keep a cleared screen in their
// scrollback would fill it with frames ten times a second.
std::string tickOutput(std::string_view text, bool whole);
// One key code (see screen_io) as read in a tick.
void applyKey(Game& game, int key);
// Moves the snake one cell.
void update(Game& game, const RandomSource& random);
// Everything a tick shows after the screen was cleared.
std::string frame(const Game& game);
std::string gameOverText(int score);

}  // namespace snake::detail
}  // namespace ondrix
