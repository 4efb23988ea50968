#include "games/tetris.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "base/platform.hpp"
#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"

namespace ondrix {
namespace tetris::detail {

const char PIECE_LETTERS[7] = {'I', 'O', 'T', 'S', 'Z', 'J', 'L'};

// [type][rotation][row][column]; every rotation-0 shape leaves its top row empty.
const int SHAPES[7][4][4][4] = {
    {
        // I
        {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
    },
    {
        // O
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
    },
    {
        // T
        {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}},
    },
    {
        // S
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}},
    },
    {
        // Z
        {{0, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}},
    },
    {
        // J
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 1, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}},
    },
    {
        // L
        {{0, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}},
    },
};

namespace {

constexpr char EMPTY = ' ';
constexpr int HARD_DROP_TICK = 999;  // past any gravity delay: lock in this same pass
constexpr int PANEL_LINES = BOARD_H + 2;

// Ctrl+C comes as a byte: the raw mode keeps it from interrupting.
bool quits(int key) {
    return key == 3 || screen_io::isQuitKey(key);
}

bool onBoard(int row, int column) {
    return row >= 0 && row < BOARD_H && column >= 0 && column < BOARD_W;
}

// Lock the piece, clear what it completed, bring in the next one.
void settle(Game& game, const RandomSource& random, const Flash& flash) {
    lockPiece(game.board, game.current);
    std::vector<int> full = findFullRows(game.board);
    if (!full.empty()) {
        if (flash) flash(game, full);
        removeRows(game.board, full);
        game.lines += static_cast<int>(full.size());
        game.level = game.lines / 10 + 1;
        game.score += lineScore(static_cast<int>(full.size()), game.level);
    }
    game.current = game.next;
    game.next = spawnPiece(random);
    const Piece& fresh = game.current;
    if (!fits(game.board, fresh, fresh.x, fresh.y, fresh.rotation)) game.toppedOut = true;
}

void moveBy(Game& game, int dx, int dy) {
    Piece& piece = game.current;
    if (fits(game.board, piece, piece.x + dx, piece.y + dy, piece.rotation)) {
        piece.x += dx;
        piece.y += dy;
    }
}

std::string panelLine(const Game& game, int line) {
    switch (line) {
        case 0:
            return "  TETRIS";
        case 1:
            return game.paused ? "  *** PAUSED ***" : "  (ondrix edition)";
        case 3:
            return "  score: " + std::to_string(game.score);
        case 4:
            return "  level: " + std::to_string(game.level);
        case 5:
            return "  lines: " + std::to_string(game.lines);
        case 7:
            return "  next:";
        case 13:
            return "  controls:";
        case 14:
            return "  arrows - move/spin";
        case 15:
            return "  down - soft drop";
        case 16:
            return "  space - hard drop";
        case 17:
            return "  q - quit";
        case 18:
            return "  p - pause";
        default:
            break;
    }
    if (line >= 8 && line <= 11) {
        Piece preview = game.next;
        preview.rotation = 0;
        std::string text = "  ";
        for (int column = 0; column < 4; ++column)
            text += std::string(
                2, cellFilled(preview, line - 8, column) ? PIECE_LETTERS[preview.type] : EMPTY);
        return text;
    }
    return "";
}

char shownCell(const Game& game, int row, int column) {
    const Piece& piece = game.current;
    int i = row - piece.y;
    int j = column - piece.x;
    if (i >= 0 && i < 4 && j >= 0 && j < 4 && cellFilled(piece, i, j))
        return PIECE_LETTERS[piece.type];
    return game.board[row][column];
}

}  // namespace

Board emptyBoard() {
    return Board(BOARD_H, std::vector<char>(BOARD_W, EMPTY));
}

Piece spawnPiece(const RandomSource& random) {
    return {random() % 7, 0, 3, 0};
}

bool cellFilled(const Piece& piece, int row, int column) {
    return SHAPES[piece.type][piece.rotation][row][column] == 1;
}

bool fits(const Board& board, const Piece& piece, int x, int y, int rotation) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (SHAPES[piece.type][rotation][i][j] != 1) continue;
            int row = y + i;
            int column = x + j;
            if (column < 0 || column >= BOARD_W || row >= BOARD_H) return false;
            if (row >= 0 && board[row][column] != EMPTY) return false;
        }
    }
    return true;
}

void lockPiece(Board& board, const Piece& piece) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (cellFilled(piece, i, j) && onBoard(piece.y + i, piece.x + j))
                board[piece.y + i][piece.x + j] = PIECE_LETTERS[piece.type];
}

std::vector<int> findFullRows(const Board& board) {
    std::vector<int> full;
    for (int row = 0; row < BOARD_H; ++row)
        if (std::ranges::count(board[row], EMPTY) == 0) full.push_back(row);
    return full;
}

void removeRows(Board& board, const std::vector<int>& rows) {
    Board kept = emptyBoard();
    int to = BOARD_H - 1;
    for (int from = BOARD_H - 1; from >= 0; --from)
        if (std::ranges::find(rows, from) == rows.end()) kept[to--] = board[from];
    board = std::move(kept);
}

int gravityDelay(int level) {
    return 9 - level > 1 ? 9 - level : 2;
}

std::int64_t lineScore(int rows, int level) {
    const int base = rows == 1 ? 100 : rows == 2 ? 300 : rows == 3 ? 500 : 800;
    return static_cast<std::int64_t>(base) * level;
}

Game newGame(const RandomSource& random) {
    Game game;
    game.current = spawnPiece(random);
    game.next = spawnPiece(random);
    return game;
}

void pass(Game& game, int key, const RandomSource& random, const Flash& flash) {
    if (quits(key)) {
        game.quit = true;
        return;
    }
    if (key == 'p' || key == 'P') game.paused = !game.paused;
    if (game.paused) return;

    game.tick += 1;
    Piece& piece = game.current;
    switch (key) {
        case screen_io::KEY_LEFT:
            moveBy(game, -1, 0);
            break;
        case screen_io::KEY_RIGHT:
            moveBy(game, +1, 0);
            break;
        case screen_io::KEY_UP: {
            int turned = (piece.rotation + 1) % 4;
            if (fits(game.board, piece, piece.x, piece.y, turned)) piece.rotation = turned;
            break;
        }
        case screen_io::KEY_DOWN:
            if (fits(game.board, piece, piece.x, piece.y + 1, piece.rotation)) {
                piece.y += 1;
                game.tick = 0;
            }
            break;
        case ' ':
            while (fits(game.board, piece, piece.x, piece.y + 1, piece.rotation)) piece.y += 1;
            game.tick = HARD_DROP_TICK;
            break;
        default:
            break;
    }

    if (game.tick < gravityDelay(game.level)) return;
    game.tick = 0;
    if (fits(game.board, piece, piece.x, piece.y + 1, piece.rotation))
        piece.y += 1;
    else
        settle(game, random, flash);
}

std::string drawScreen(const Game& game) {
    const std::string rule = "+" + std::string(2 * BOARD_W, '-') + "+";
    const std::string lineEnd = std::string(seq::CLEAR_LINE_END) + "\r\n";
    std::string text = std::string(seq::CURSOR_HOME) + rule + panelLine(game, 0) + lineEnd;
    for (int row = 0; row < BOARD_H; ++row) {
        text += "|";
        for (int column = 0; column < BOARD_W; ++column)
            text.append(2, shownCell(game, row, column));
        // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
        text += '|' + panelLine(game, row + 1) + lineEnd;
    }
    return text + rule + panelLine(game, PANEL_LINES - 1) + lineEnd;
}

}  // namespace tetris::detail

namespace {

using namespace tetris::detail;
using screen::Redraw;

constexpr int FIRST_FLASH_MS = 110;
constexpr int SECOND_FLASH_MS = 90;

}  // namespace

void handleTetrisCommand() {
    screen_io::seedFromClock();
    Game game = newGame(cRandom);
    {
        TerminalGuard terminal;
        terminal.apply(screen_io::RAW_KEY_MODE);
        discardTypedAhead();  // keys typed before the start
        terminal.setUpScreen(seq::HIDE_CURSOR, seq::SHOW_CURSOR);
        screen::ScreenWatch watch(terminal, SCREEN_NEEDED);
        auto draw = [&watch](const Game& shown) {
            screen::show(watch, watch.next(), drawScreen(shown));
        };
        auto flashRows = [&draw](Game& flashed, const std::vector<int>& rows) {
            for (auto [mark, pause] : {std::pair{'=', FIRST_FLASH_MS}, {'#', SECOND_FLASH_MS}}) {
                for (int row : rows) std::ranges::fill(flashed.board[row], mark);
                draw(flashed);
                wait(pause);
            }
        };
        while (!game.toppedOut && !game.quit) {
            Redraw redraw = watch.next();
            if (watch.regained()) game.paused = true;
            screen::show(watch, redraw, drawScreen(game));
            int key = screen_io::readKey(readByte, screen_io::EscapeTail::TwoBytes);
            if (watch.fits())
                pass(game, key, cRandom, flashRows);
            else if (quits(key))
                game.quit = true;
        }
        draw(game);
        // The final score goes on a clean screen, not after the size note.
        if (!watch.fits())
            screen_io::sendFrame(std::string(seq::CLEAR_SCREEN).append(seq::CURSOR_HOME));
    }
    if (game.toppedOut)
        std::cout << "\ntopped out. final score: " << game.score << " (made it to level "
                  << game.level << ")\n";
    else
        std::cout << "\nquit tetris. final score: " << game.score << "\n";
    std::cout << std::flush;
}

}  // namespace ondrix
