// Tetris on a 10 x 20 board, paced by the terminal's read time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "base/screen.hpp"

namespace ondrix {

// Plays one game and prints its final score.
void handleTetrisCommand();

namespace tetris::detail {

constexpr int BOARD_W = 10;
constexpr int BOARD_H = 20;
// The board with its borders, the side panel (its widest line is 20), and the row the last
// line break moves to.
constexpr screen::Size SCREEN_NEEDED{2 * BOARD_W + 2 + 20, BOARD_H + 3};
extern const char PIECE_LETTERS[7];
extern const int SHAPES[7][4][4][4];

struct Piece {
    int type = 0;
    int rotation = 0;
    int x = 3;  // left edge of the piece's 4 x 4 box
    int y = 0;  // top edge of the box
};

using Board = std::vector<std::vector<char>>;

Board emptyBoard();
Piece spawnPiece(const RandomSource& random);
bool cellFilled(const Piece& piece, int row, int column);
bool fits(const Board& board, const Piece& piece, int x, int y, int rotation);
void lockPiece(Board& board, const Piece& piece);
std::vector<int> findFullRows(const Board& board);
void removeRows(Board& board, const std::vector<int>& rows);
// Loop passes per gravity step.
int gravityDelay(int level);
// Points for clearing `rows` rows at once.
std::int64_t lineScore(int rows, int level);

struct Game {
    Board board = emptyBoard();
    Piece current;
    Piece next;
    std::int64_t score = 0;
    int level = 1;
    int lines = 0;
    int tick = 0;
    bool toppedOut = false;
    bool quit = false;
    bool paused = false;
};

Game newGame(const RandomSource& random);
// Shows the full rows before they go; the game's board holds them marked.
using Flash = std::function<void(Game&, const std::vector<int>& fullRows)>;
// One pass of the main loop after reading `key` (a screen_io key code).
void pass(Game& game, int key, const RandomSource& random, const Flash& flash = nullptr);
// The whole screen as one text, lines ended by "\r\n" for the raw terminal.
std::string drawScreen(const Game& game);

}  // namespace tetris::detail
}  // namespace ondrix
