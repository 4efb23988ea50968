// Per-tick cost of the games' update and drawing on a crowded field, and of a whole frame
// after a resize, against each game's tick; snake's tick with the external `clear` it used to
// run beside its one write now.
//   bench_games
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "base/platform.hpp"
#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"
#include "games/ascii_invaders.hpp"
#include "games/pong.hpp"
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

void report(const char* what, double micros, double tickMs, std::size_t frameBytes) {
    std::printf("%-44s %9.2f us  %7.4f %% of %5.2f ms  %6zu bytes per frame\n", what, micros,
                micros / (tickMs * 10.0), tickMs, frameBytes);
}

// Standard output goes to /dev/null for as long as it lives, so that frames are written for
// real without filling the terminal.
class OutputSunk {
  public:
    OutputSunk() : saved_(dup(STDOUT_FILENO)), sink_(open("/dev/null", O_WRONLY)) {
        std::fflush(stdout);
        dup2(sink_, STDOUT_FILENO);
    }
    ~OutputSunk() {
        std::cout.flush();
        dup2(saved_, STDOUT_FILENO);
        close(sink_);
        close(saved_);
    }
    OutputSunk(const OutputSunk&) = delete;
    OutputSunk& operator=(const OutputSunk&) = delete;

  private:
    int saved_;
    int sink_;
};

// As microsPerRun, with what the steps send to standard output going to /dev/null.
template <typename Step>
double sunkMicrosPerRun(int runs, Step step) {
    OutputSunk sunk;
    return microsPerRun(runs, step);
}

// A frame whole, as the first after a resize or a stop: cleared, then every row.
std::string whole(const std::string& frame) {
    return std::string(seq::CLEAR_SCREEN) + frame;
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
    double redraw = sunkMicrosPerRun(20000, [&] {
        std::string frame = whole(drawScreen(game));
        bytes = frame.size();
        screen_io::sendFrame(frame);
    });
    report("tetris, whole frame after a resize, sent", redraw, 100, bytes);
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

void benchInvadersRedraw() {
    using namespace ascii_invaders::detail;
    const Game full = crowdedInvaders(19);
    std::size_t bytes = 0;
    double micros = sunkMicrosPerRun(5000, [&] {
        std::string frame = whole(render(full));
        bytes = frame.size();
        screen_io::sendFrame(frame);
    });
    report("invaders, whole full field after a resize", micros, TICK_MS, bytes);
}

// A match in play, the ball fast enough to leave a trail, drawn whole each time.
void benchPongRedraw() {
    using namespace pong::detail;
    std::uint32_t seed = 12345;
    Game game([&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 8);
    });
    menu(game);
    dispatchKey(game, ' ');
    std::ostringstream out;
    while (game.state != GameState::Playing) {
        update(game, 1.0f / 60);
        out.str("");
        render(game, out);
    }
    game.ball.speed = 40;
    for (int i = 0; i < 20; ++i) game.particles.push_back({30.0f + i, 10.0f, 0.01f * i});
    std::size_t bytes = 0;
    double micros = sunkMicrosPerRun(20000, [&] {
        game.fullRedraw = true;
        out.str("");
        render(game, out);
        bytes = out.view().size();
        screen_io::sendFrame(out.view());
    });
    report("pong, whole playfield after a resize", micros, 1000.0 / 60, bytes);
}

// The note a game shows in place of its frame when the terminal is too small.
void benchSizeNote() {
    screen::ScreenWatch watch(
        {74, 33},
        [] {
            return screen::Size{80, 24};
        },
        [] { return true; });
    std::size_t bytes = 0;
    double micros = sunkMicrosPerRun(20000, [&] {
        screen::Redraw redraw = watch.next();
        bytes = watch.message().size();
        screen::show(watch, redraw, "");
    });
    report("size note, resized while too small", micros, 1000.0 / 60, bytes);
}

// Snake's tick at a terminal: its key test (line mode off and on again around a poll of
// standard input, a fresh pseudo-terminal here), its update, and its frame, written to
// /dev/null. It used to clear the screen by running `clear` through the system shell.
void benchSnake() {
    using namespace snake::detail;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    int savedIn = dup(STDIN_FILENO);
    dup2(slave, STDIN_FILENO);
    const TerminalMode keyMode{.localOff = ECHO | ICANON, .minBytes = 1, .timeoutTenths = 0};
    Game game = newGame(zero);
    std::size_t bytes = 0;
    double withClear = 0, oneWrite = 0;
    {
        TerminalGuard terminal;
        OutputSunk sunk;
        auto tick = [&](bool externalClear) {
            std::string shown = frame(game);
            if (externalClear) {
                runShellCommand("clear");
            } else {
                shown = tickOutput(shown, false);
            }
            bytes = shown.size();
            screen_io::sendFrame(shown);
            terminal.apply(keyMode);
            inputReady(0);
            terminal.restore();
            update(game, zero);
            if (!game.alive) game = newGame(zero);
        };
        withClear = microsPerRun(100, [&] { tick(true); });
        oneWrite = microsPerRun(5000, [&] { tick(false); });
    }
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
    close(slave);
    close(master);
    report("snake tick, `clear` then the frame (before)", withClear, TICK_MS, bytes);
    report("snake tick, drawn over the last, one write", oneWrite, TICK_MS, bytes);
    std::printf("%-44s %9.1fx\n", "snake tick, `clear` against one write", withClear / oneWrite);
}

}  // namespace

int main() {
    benchTetris();
    benchInvaders("invaders, 40 enemies", 1);
    benchInvaders("invaders, full field (760 enemies)", 19);
    benchInvadersRedraw();
    benchPongRedraw();
    benchSizeNote();
    benchSnake();
    return 0;
}
