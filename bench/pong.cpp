// Cost of one pong frame (update + render) over scripted matches, and what a frame sends.
//   bench_pong [frames]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cpu_time.hpp"
#include "games/pong.hpp"

using namespace ondrix;
using namespace ondrix::pong::detail;

namespace {

// Counts cursor moves to column 4 by the tail of their escape sequence: "\x1b[5;4H" followed by
// "\x1b[6;4H" gives 2, while a move to column 14 does not match. This equals the rows sent as long
// as each row begins with one such move.
std::size_t countRows(const std::string& bytes) {
    std::size_t rows = 0;
    for (std::size_t at = bytes.find(";4H"); at != std::string::npos;
         at = bytes.find(";4H", at + 1))
        ++rows;
    return rows;
}

// A player that follows the ball with key repeats every other frame, as a held key would.
void playerKeys(Game& game, long frame) {
    if (game.state == GameState::Won || game.state == GameState::Lost) {
        dispatchKey(game, 'r');
        return;
    }
    if (game.state == GameState::Menu) {
        dispatchKey(game, ' ');
        return;
    }
    if (game.state != GameState::Playing || frame % 2 != 0) return;
    // Within one unit of the centre no key is pressed, so the paddle does not twitch around the
    // ball. With player.y at 8 the centre is 10.5: 'w' goes out below 9.5 and 's' above 11.5.
    float centre = game.player.y + 2.5f;
    if (game.ball.y < centre - 1) dispatchKey(game, 'w');
    if (game.ball.y > centre + 1) dispatchKey(game, 's');
}

}  // namespace

int main(int argc, char** argv) {
    long frames = argc > 1 ? std::atol(argv[1]) : 200000;
    std::uint32_t seed = 12345;
    // A fixed seed makes every run play the same matches. The unsigned product wraps modulo 2^32,
    // and the shift leaves 24 bits, so the int is never negative. The lambda holds `seed` by
    // reference, so `seed` has to outlive the game.
    Game game([&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 8);
    });
    menu(game);
    game.menuSelection = static_cast<int>(Difficulty::Hard);

    std::ostringstream out;
    double cpu = 0;
    long playingFrames = 0, matches = 0;
    std::size_t playingBytes = 0, playingRows = 0, maxPlayingBytes = 0, allBytes = 0;
    for (long frame = 0; frame < frames; ++frame) {
        // Tested before playerKeys presses 'r', which would hide the finished match. A match is
        // counted once only if that key leaves the end state within the same frame.
        if (game.state == GameState::Won || game.state == GameState::Lost) ++matches;
        playerKeys(game, frame);
        // Noted before update and render, which can change both values. The state is tested again
        // afterwards, so a frame in which the match ends is left out of the steady figures.
        bool steady = game.state == GameState::Playing && !game.fullRedraw;

        out.str("");
        double start = cpuSeconds();
        update(game, 1.0f / 60);
        render(game, out);
        cpu += cpuSeconds() - start;

        // Copied after the clock is read, so neither the copy nor the row count is charged to the
        // frame.
        std::string sent = out.str();
        allBytes += sent.size();
        if (steady && game.state == GameState::Playing) {
            ++playingFrames;
            playingBytes += sent.size();
            playingRows += countRows(sent);
            maxPlayingBytes = std::max(maxPlayingBytes, sent.size());
        }
    }

    // Seconds to milliseconds per frame: 0.4 s over 200,000 frames is 0.002 ms, or 0.012 % of a
    // 16.67 ms frame.
    double perFrameMs = cpu / static_cast<double>(frames) * 1e3;
    std::printf("frames: %ld (%ld matches finished, %ld steady playing frames)\n", frames, matches,
                playingFrames);
    std::printf("cpu per frame, update + render: %.4f ms (%.3f%% of the 16.67 ms frame)\n",
                perFrameMs, perFrameMs / (1000.0 / 60) * 100);
    // A short run may never leave the menu, and the means below would then divide by zero.
    if (playingFrames > 0) {
        std::printf("bytes per steady playing frame: mean %.1f, max %zu (a full field is %d)\n",
                    static_cast<double>(playingBytes) / static_cast<double>(playingFrames),
                    maxPlayingBytes, 20 * (7 + 70));
        std::printf("rows sent per steady playing frame: mean %.2f of 20\n",
                    static_cast<double>(playingRows) / static_cast<double>(playingFrames));
    }
    std::printf("bytes per frame, all states: mean %.1f\n",
                static_cast<double>(allBytes) / static_cast<double>(frames));
    return 0;
}
