#include "games/tic_tac_toe.hpp"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "base/screen_io.hpp"
#include "base/sequences.hpp"

namespace ondrix {
namespace tic_tac_toe::detail {
namespace {

constexpr int LINES[8][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 4, 7},
                             {2, 5, 8}, {3, 6, 9}, {1, 5, 9}, {3, 5, 7}};
constexpr int RANDOM_MOVE_CHANCE = 34;  // r <= 34 of 0..99
constexpr std::string_view PLAY_TITLE = "         3x3 TIC-TAC-TOE (vs AI)        ";
constexpr std::string_view OVER_TITLE = "              MATCH OVER                ";

char digitOf(int cell) {
    return static_cast<char>('0' + cell);
}

bool isFree(const Board& board, int cell) {
    return board[cell] == digitOf(cell);
}

std::vector<int> freeCells(const Board& board) {
    std::vector<int> cells;
    for (int cell = 1; cell <= 9; ++cell)
        if (isFree(board, cell)) cells.push_back(cell);
    return cells;
}

// The lowest free cell that completes a line for `mark`, or 0.
int completingCell(Board& board, char mark) {
    for (int cell : freeCells(board)) {
        board[cell] = mark;
        bool wins = checkWin(board, mark);
        board[cell] = digitOf(cell);
        if (wins) return cell;
    }
    return 0;
}

// Drops what is left of the line the last answer came from, so it never reaches the prompt.
void finishLine(std::istream& in) {
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

}  // namespace

Board newBoard() {
    return {'o', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
}

bool checkWin(const Board& board, char mark) {
    for (const auto& line : LINES)
        if (board[line[0]] == mark && board[line[1]] == mark && board[line[2]] == mark) return true;
    return false;
}

int getGameStatus(const Board& board) {
    if (checkWin(board, 'X')) return 1;
    if (checkWin(board, 'O')) return 2;
    return freeCells(board).empty() ? -1 : 0;
}

int getAIMove(Board& board, char ai, char player, std::string& message,
              const RandomSource& random) {
    if (random() % 100 <= RANDOM_MOVE_CHANCE) {
        std::vector<int> cells = freeCells(board);
        if (!cells.empty()) {
            message = "AI tripped over its own code and made a random move ._. ";
            return cells[random() % static_cast<int>(cells.size())];
        }
    }
    if (int cell = completingCell(board, ai)) {
        message = "AI smells blood and goes for the throat!";
        return cell;
    }
    if (int cell = completingCell(board, player)) {
        message = "AI panic-blocked your winning spot.";
        return cell;
    }
    if (isFree(board, 5)) {
        message = "AI aggressively claims the center.";
        return 5;
    }
    std::vector<int> cells = freeCells(board);
    if (cells.empty()) return 0;
    message = "AI made a standard move.";
    return cells[random() % static_cast<int>(cells.size())];
}

std::optional<int> parseMove(const std::string& word) {
    try {
        return std::stoi(word);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::string boardScreen(const Board& board, char player, char ai, std::string_view title) {
    const std::string rule(40, '=');
    const std::string edge = "       +-------+-------+-------+\n";
    const std::string gap = "       |       |       |       |\n";
    std::string text(seq::CLEAR_SCREEN);
    seq::appendCursorTo(text, 1, 1);
    text += rule + "\n" + std::string(title) + "\n" + rule + "\n You are: [" + player +
            "]  |  AI is: [" + ai + "]\n\n";
    for (int first = 1; first <= 7; first += 3) {
        text += edge + gap + "       |   " + board[first] + "   |   " + board[first + 1] +
                "   |   " + board[first + 2] + "   |\n" + gap;
    }
    return text + edge + "\n";
}

void play(std::istream& in, std::ostream& out, const RandomSource& random) {
    for (;;) {
        Board board = newBoard();
        const char player = random() % 2 == 0 ? 'X' : 'O';
        const char ai = player == 'X' ? 'O' : 'X';
        char turn = 'X';
        std::string message = "Match started. Don't lose to a stupid script.";
        int status = 0;
        for (;;) {
            out << boardScreen(board, player, ai, PLAY_TITLE) << " [VIBE CHECK] " << message
                << "\n\n";
            status = getGameStatus(board);
            if (status != 0) break;
            if (turn == player) {
                out << "Your turn (" << player << ") - Pick [1-9] or 'q' to bail: " << std::flush;
                std::string word;
                if (!(in >> word)) return;  // input is over: nobody is left to play
                if (word == "q" || word == "Q") {
                    out << "\nFine, running away. Back to Ondrix..." << std::endl;
                    finishLine(in);
                    return;
                }
                std::optional<int> cell = parseMove(word);
                if (!cell) {
                    message = "That's not a number, bro. Try 1 through 9.";
                } else if (*cell < 1 || *cell > 9 || !isFree(board, *cell)) {
                    message = "Spot's already taken or out of bounds. Wake up";
                } else {
                    board[*cell] = player;
                    message = "Nice placement at " + std::to_string(*cell) + ".";
                    turn = ai;
                }
            } else {
                out << "AI is sweating over its keyboard..." << std::endl;
                std::string why;
                if (int cell = getAIMove(board, ai, player, why, random)) {
                    board[cell] = ai;
                    message = why;
                }
                turn = player;
            }
        }

        out << boardScreen(board, player, ai, OVER_TITLE);
        const char winner = status == 1 ? 'X' : status == 2 ? 'O' : 0;
        if (winner == player)
            out << " ==> YOU WON. The machine has been humbled, humans yet again defeated AI. "
                   "<==\n\n";
        else if (winner == ai)
            out << " ==> AI WON. Absolute bot behavior from you :/ <==\n\n";
        else
            out << " ==> Yawn, a draw. Nobody wins. <==\n\n";
        out << "Run it back? (y/n): " << std::flush;
        char answer = 0;
        if (!(in >> answer)) return;
        finishLine(in);  // "yes" is one answer, not an answer and a first move
        if (answer == 'n' || answer == 'N') return;
    }
}

}  // namespace tic_tac_toe::detail

void playTicTacToe() {
    screen_io::seedFromClock();
    tic_tac_toe::detail::play(std::cin, std::cout, cRandom);
    // Lines typed ahead were meant for the game, never for the prompt.
    discardTypedAhead();
}

}  // namespace ondrix
