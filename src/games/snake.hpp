// Snake on a 30 x 20 field; the terminal stays in line mode except while a key is read.
#pragma once

#include <string>
#include <vector>

#include "base/platform.hpp"

namespace ondrix {

// Plays one game, shows the game-over screen and waits for Enter.
void snakeGame();

namespace snake::detail {

constexpr int WIDTH = 30;
constexpr int HEIGHT = 20;
constexpr int TICK_MS = 100;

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
};

// Three cells heading right from the middle, and food on a free cell.
Game newGame(const RandomSource& random);
// One key code (see screen_io) as read in a tick.
void applyKey(Game& game, int key);
// Moves the snake one cell.
void update(Game& game, const RandomSource& random);
// Everything a tick shows after the screen was cleared.
std::string frame(const Game& game);
std::string gameOverText(int score);

}  // namespace snake::detail
}  // namespace ondrix
