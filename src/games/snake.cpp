#include "games/snake.hpp"

#include <algorithm>
#include <iostream>
#include <limits>

#include "base/platform.hpp"
#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"

namespace ondrix {
namespace snake::detail {
namespace {

char opposite(char direction) {
    switch (direction) {
        case 'w':
            return 's';
        case 's':
            return 'w';
        case 'a':
            return 'd';
        default:
            return 'a';
    }
}

// The heading a key asks for, or 0.
char headingOf(int key) {
    switch (key) {
        case 'w':
        case 'W':
        case screen_io::KEY_UP:
            return 'w';
        case 's':
        case 'S':
        case screen_io::KEY_DOWN:
            return 's';
        case 'a':
        case 'A':
        case screen_io::KEY_LEFT:
            return 'a';
        case 'd':
        case 'D':
        case screen_io::KEY_RIGHT:
            return 'd';
        default:
            return 0;
    }
}

// Whether taking `key` would change anything.
bool counts(const Game& game, int key) {
    if (game.paused || screen_io::isQuitKey(key)) return true;
    char heading = headingOf(key);
    return heading != 0 && heading != game.direction && heading != opposite(game.direction);
}

bool onSnake(const Game& game, Point cell) {
    return std::ranges::find(game.snake, cell) != game.snake.end();
}

char cellChar(const Game& game, Point cell) {
    if (cell.x < 0 || cell.x >= WIDTH || cell.y < 0 || cell.y >= HEIGHT) return '#';
    if (cell == game.food) return '@';
    if (cell == game.snake.front()) return 'O';
    return onSnake(game, cell) ? 'o' : ' ';
}

// Puts food on a free cell; with none left the game is over.
void spawnFood(Game& game, const RandomSource& random) {
    // A snake that fills the field leaves no cell to find, and no move that does not kill it.
    if (game.snake.size() >= static_cast<std::size_t>(WIDTH * HEIGHT)) {
        game.alive = false;
        return;
    }
    do {
        game.food.x = random() % WIDTH;
        game.food.y = random() % HEIGHT;
    } while (onSnake(game, game.food));
}

}  // namespace

Game newGame(const RandomSource& random) {
    Game game;
    game.snake = {{15, 10}, {14, 10}, {13, 10}};
    spawnFood(game, random);
    return game;
}

int takeKey(const Game& game, const std::function<int()>& next) {
    for (int key = next(); key != screen_io::KEY_NONE; key = next())
        if (counts(game, key)) return key;
    return screen_io::KEY_NONE;
}

void applyKey(Game& game, int key) {
    if (key == screen_io::KEY_NONE) return;
    game.paused = false;
    if (screen_io::isQuitKey(key)) {
        game.alive = false;
        return;
    }
    char heading = headingOf(key);
    if (heading != 0 && game.direction != opposite(heading)) game.direction = heading;
}

void update(Game& game, const RandomSource& random) {
    if (game.paused) return;
    Point head = game.snake.front();
    switch (game.direction) {
        case 'a':
            head.x -= 1;
            break;
        case 'd':
            head.x += 1;
            break;
        case 'w':
            head.y -= 1;
            break;
        default:
            head.y += 1;
            break;
    }
    if (head.x < 0 || head.x >= WIDTH || head.y < 0 || head.y >= HEIGHT) {
        game.alive = false;
        return;
    }
    // The tail still counts: it leaves its cell only after the head has moved.
    if (std::find(game.snake.begin() + 1, game.snake.end(), head) != game.snake.end()) {
        game.alive = false;
        return;
    }
    game.snake.insert(game.snake.begin(), head);
    if (head == game.food) {
        game.score += 1;
        spawnFood(game, random);
    } else {
        game.snake.pop_back();
    }
}

std::string frame(const Game& game) {
    std::string text = "Score: " + std::to_string(game.score) + "\n\n";
    for (int y = -1; y <= HEIGHT; ++y) {
        for (int x = -1; x <= WIDTH; ++x) text += cellChar(game, {x, y});
        text += '\n';
    }
    text += game.paused ? "\nPAUSED: any key plays on\n" : "\nControls: WASD or Arrow Keys\n";
    return text + "Q = Quit\n";
}

std::string tickOutput(std::string_view text, bool whole) {
    std::string out(whole ? seq::CLEAR_SCREEN : "");
    out += seq::CURSOR_HOME;
    for (char c : text) {
        if (c == '\n') out += seq::CLEAR_LINE_END;
        out += c;
    }
    out += seq::CLEAR_SCREEN_END;
    return out;
}

std::string gameOverText(int score) {
    return "=============================\n"
           "        GAME OVER\n"
           "         NOOOOOB\n"
           "=============================\n\n"
           "Final score: " +
           std::to_string(score) + "\n\nPress ENTER to continue...";
}

}  // namespace snake::detail

namespace {

using namespace snake::detail;

constexpr int ESCAPE_WAIT_MS = 50;
constexpr TerminalMode KEY_MODE{.localOff = ECHO | ICANON, .minBytes = 1, .timeoutTenths = 0};

// The rest of an escape sequence comes with its first byte; an Esc alone is over once 50 ms
// pass without one.
KeyRead nextByte(char& byte) {
    if (!inputReady(ESCAPE_WAIT_MS)) return KeyRead::Nothing;
    return readByte(byte);
}

int nextKey() {
    return inputReady(0) ? screen_io::readKey(nextByte) : screen_io::KEY_NONE;
}

// While the terminal is too small, only a quit counts.
int quitKey() {
    int key = nextKey();
    while (key != screen_io::KEY_NONE && !screen_io::isQuitKey(key)) key = nextKey();
    return key;
}

// A tick's key, with line mode and echo off just for the test and the read.
int input(const TerminalGuard& terminal, const Game& game) {
    terminal.apply(KEY_MODE);
    int key = takeKey(game, nextKey);
    terminal.restore();
    return key;
}

}  // namespace

void snakeGame() {
    screen_io::seedFromClock();
    Game game = newGame(cRandom);
    bool inputEnded = false;
    {
        TerminalGuard terminal;
        screen::ScreenWatch watch(terminal, SCREEN_NEEDED);
        while (game.alive) {
            screen::Redraw redraw = watch.next();
            int key = screen_io::KEY_NONE;
            if (watch.fits()) {
                if (watch.regained()) game.paused = true;
                // One write: no blank gap between the frame and the one before.
                screen_io::sendFrame(tickOutput(frame(game), redraw == screen::Redraw::Whole));
                key = input(terminal, game);
                applyKey(game, key);
                update(game, cRandom);
            } else {
                if (redraw == screen::Redraw::Message) screen_io::sendFrame(watch.message());
                // Nothing is echoed over the note while it is up; the next tick that plays
                // puts line mode and echo back.
                terminal.apply(KEY_MODE);
                key = quitKey();
                applyKey(game, key);
            }
            inputEnded = key == screen_io::KEY_ENDED;
            wait(TICK_MS);
        }
    }
    screen_io::sendFrame(std::string(seq::CURSOR_HOME).append(seq::CLEAR_SCREEN));
    std::cout << gameOverText(game.score) << std::flush;
    if (!inputEnded) std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

}  // namespace ondrix
