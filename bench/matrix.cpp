// CPU time of one frame of rain at 200 columns, key poll included, against the 40 ms frame.
//   build/<dir>/bench/bench_matrix [frames]
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/platform.hpp"
#include "base/terminal.hpp"
#include "cpu_time.hpp"
#include "tools/matrix.hpp"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    constexpr int WIDTH = 200;
    constexpr double FRAME_SECONDS = 0.040;

    // The poll works on a terminal, as it would at a user's: standard input on a fresh pty.
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 50;
    size.ws_col = WIDTH;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 1;
    dup2(slave, STDIN_FILENO);
    std::ofstream sink("/dev/null");

    double start = 0, stop = 0;
    {
        ondrix::TerminalGuard guard;
        int shown = 0;
        start = cpuSeconds();
        ondrix::matrix::detail::rain(
            sink,
            [] {
                return ondrix::matrix::detail::View{WIDTH, false};
            },
            ondrix::cRandom,
            [&] { return ondrix::matrix::detail::keyHit(guard) || shown++ == frames; }, 0);
        stop = cpuSeconds();
    }
    double perFrame = (stop - start) / frames;
    std::printf(
        "matrix: %d frames at %d columns, CPU %.1f us per frame = %.3f %% of a 40 ms frame\n",
        frames, WIDTH, perFrame * 1e6, 100 * perFrame / FRAME_SECONDS);
    close(master);
    return 0;
}
