// Tic-tac-toe in line mode against a computer player that blunders about one move in three.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/platform.hpp"

namespace ondrix {

// Plays matches until the player quits or declines another.
void playTicTacToe();

namespace tic_tac_toe::detail {

// Cells 1 to 9 hold their own digit while free, else "X" or "O"; element 0 is unused.
using Board = std::array<char, 10>;

Board newBoard();
bool checkWin(const Board& board, char mark);
// 1 "X" has a line, 2 "O" has one, 0 the match goes on, -1 a draw.
int getGameStatus(const Board& board);
// The computer's cell (0 when none is free) and in `message` why it took it.
int getAIMove(Board& board, char ai, char player, std::string& message, const RandomSource& random);
// A move word read the way stoi reads it; nothing when it holds no number in int range.
std::optional<int> parseMove(const std::string& word);
std::string boardScreen(const Board& board, char player, char ai, std::string_view title);
// The whole game on the given streams; ends at end of input too.
void play(std::istream& in, std::ostream& out, const RandomSource& random);

}  // namespace tic_tac_toe::detail
}  // namespace ondrix
