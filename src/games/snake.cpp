#include "games/snake.hpp"

#include <algorithm>
#include <iostream>
#include <limits>

#include "base/platform.hpp"
#include "base/screen_io.hpp"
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

void applyKey(Game& game, int key) {
    if (key == 'q' || key == 'Q' || key == screen_io::KEY_ENDED) {
        game.alive = false;
        return;
    }
    char heading = headingOf(key);
    if (heading != 0 && game.direction != opposite(heading)) game.direction = heading;
}

void update(Game& game, const RandomSource& random) {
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
    return text + "\nControls: WASD or Arrow Keys\nQ = Quit\n";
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

// Blocks for the rest of an escape sequence, as the terminal delivers it whole.
KeyRead waitForByte(char& byte) {
    KeyRead got;
    while ((got = readByte(byte)) == KeyRead::Nothing) inputReady(1000);
    return got;
}

constexpr TerminalMode KEY_MODE{.localOff = ECHO | ICANON, .minBytes = 1, .timeoutTenths = 0};

// At most one key, with line mode and echo off just for the test and the read.
int input(const TerminalGuard& terminal) {
    terminal.apply(KEY_MODE);
    int key = inputReady(0) ? screen_io::readKey(waitForByte) : screen_io::KEY_NONE;
    terminal.restore();
    return key;
}

}  // namespace

void snakeGame() {
    screen_io::seedFromClock();
    Game game = newGame(cRandom);
    bool inputEnded = false;
    {
        TerminalGuard terminal("\x1b[?25h");
        while (game.alive) {
            runOwnShellCommand("clear");
            std::cout << frame(game) << std::flush;
            int key = input(terminal);
            inputEnded = key == screen_io::KEY_ENDED;
            applyKey(game, key);
            update(game, cRandom);
            wait(TICK_MS);
        }
    }
    runOwnShellCommand("clear");
    std::cout << gameOverText(game.score) << std::flush;
    if (!inputEnded) std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

}  // namespace ondrix
