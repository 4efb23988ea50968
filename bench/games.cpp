// Per-tick cost of the games' update and drawing on a crowded field, against their tick.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/platform.hpp"
#include "base/screen_io.hpp"
#include "games/ascii_invaders.hpp"
#include "games/snake.hpp"
#include "games/tetris.hpp"

using namespace ondrix;
using Clock = std::chrono::steady_clock;

namespace {

int zero() {
    return 0;
}

template <typename Step>
double microsPerRun(int runs, Step step) {
    auto start = Clock::now();
    for (int i = 0; i < runs; ++i) step();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

void report(const char* what, double micros, int tickMs, std::size_t frameBytes) {
    std::printf("%-34s %9.2f us per tick  %7.4f %% of %d ms  %6zu bytes per frame\n", what, micros,
                micros / (tickMs * 10.0), tickMs, frameBytes);
}

// Every row but the top four filled except one column, so nothing clears and the piece
// still moves.
tetris::detail::Game crowdedTetris() {
    using namespace tetris::detail;
    Game game;
    for (int row = 4; row < BOARD_H; ++row)
        for (int column = 0; column < BOARD_W; ++column)
            game.board[row][column] = column == row % BOARD_W ? ' ' : PIECE_LETTERS[row % 7];
    game.current = {2, 0, 3, 0};
    game.next = {0, 0, 3, 0};
    return game;
}

void benchTetris() {
    using namespace tetris::detail;
    Game game = crowdedTetris();
    std::size_t bytes = 0;
    int key = screen_io::KEY_LEFT;
    double micros = microsPerRun(20000, [&] {
        game.tick = 0;  // keep the piece up in the free rows
        key = key == screen_io::KEY_LEFT ? screen_io::KEY_RIGHT : screen_io::KEY_LEFT;
        pass(game, key, zero);
        pass(game, screen_io::KEY_UP, zero);
        bytes = drawScreen(game).size();
    });
    report("tetris, crowded board", micros, 100, bytes);
}

ascii_invaders::detail::Game crowdedInvaders(int rows) {
    using namespace ascii_invaders::detail;
    Game game;
    game.kills = 250;
    game.spawnTimer = 1 << 30;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            Enemy enemy;
            enemy.x = static_cast<float>(x);
            enemy.y = static_cast<float>(y) + 0.2f;
            enemy.speed = 0;  // the field stays full from tick to tick
            enemy.hp = 1 << 30;
            enemy.type = (x + y) % 4;
            enemy.driftTimer = 1 + (x * 7 + y) % 20;
            game.enemies.push_back(enemy);
        }
    }
    for (int x = 0; x < WIDTH; x += 2) game.bullets.push_back({x, HEIGHT - 2});
    for (int x = 1; x < WIDTH; x += 4) game.explosions.push_back({x, HEIGHT - 3, 6});
    return game;
}

void benchInvaders(const char* what, int rows) {
    using namespace ascii_invaders::detail;
    const Game full = crowdedInvaders(rows);
    std::size_t bytes = 0;
    RandomSource random = cRandom;
    double micros = microsPerRun(5000, [&] {
        Game game = full;  // a fresh copy each tick: shots and sparks would run out
        update(game, random);
        checkCollisions(game);
        bytes = render(game).size();
    });
    report(what, micros, TICK_MS, bytes);
}

// Snake clears the screen through the system shell every tick; its frames go to /dev/null.
void benchSnake() {
    using namespace snake::detail;
    Game game = newGame(zero);
    std::size_t bytes = frame(game).size();
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    double withClear = microsPerRun(100, [&] {
        runShellCommand("clear");
        std::cout << frame(game) << std::flush;
        update(game, zero);
        if (!game.alive) game = newGame(zero);
    });
    double drawOnly = microsPerRun(5000, [&] {
        std::cout << frame(game) << std::flush;
        update(game, zero);
        if (!game.alive) game = newGame(zero);
    });
    dup2(saved, STDOUT_FILENO);
    close(sink);
    close(saved);
    report("snake, with `clear`", withClear, TICK_MS, bytes);
    report("snake, update + draw only", drawOnly, TICK_MS, bytes);
}

}  // namespace

int main() {
    benchTetris();
    benchInvaders("invaders, 40 enemies", 1);
    benchInvaders("invaders, full field (760 enemies)", 19);
    benchSnake();
    return 0;
}
