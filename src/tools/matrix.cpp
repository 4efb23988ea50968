/*
 * Prints the rain row by row, so older rows move only because the terminal scrolls. startMatrix
 * holds the terminal guard and hands rain its view, random source and key poll. The per-column
 * counters in rain are the only state carried from one row to the next, and nextRow both reads and
 * updates them.
 */
#include "tools/matrix.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "base/platform.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"

namespace ondrix {
namespace {

constexpr int FRAME_MS = 40;
constexpr int DEFAULT_WIDTH = 80;
constexpr const char* WHITE = "\x1b[97m";
constexpr const char* GREEN = "\x1b[32m";

}  // namespace

namespace matrix::detail {

bool keyHit(const TerminalGuard& guard) {
    guard.apply(screen_io::POLLED_KEY_MODE);
    char byte = 0;
    KeyRead got = readByte(byte);
    guard.restore();
    return got != KeyRead::Nothing;
}

int frameWidth(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_WIDTH;
}

std::string nextRow(std::vector<int>& streams, const RandomSource& random) {
    std::string row;
    // At most 6 bytes per column, a 5-byte colour sequence and one character, plus the line break.
    row.reserve(streams.size() * 6 + 1);
    for (int& left : streams) {
        if (left > 0) {
            row += random() % 10 <= 1 ? WHITE : GREEN;
            // 33 to 126: printable ASCII without the space, so a live stream has no holes.
            row += static_cast<char>(random() % 94 + 33);
            --left;
        } else {
            // A new stream shows from the next row on.
            if (random() % 100 <= 4) left = random() % 30 + 10;
            row += ' ';
        }
    }
    return row + '\n';
}

void rain(std::ostream& out, const std::function<View()>& view, const RandomSource& random,
          const std::function<bool()>& keyHit, int frameMs) {
    out << seq::CLEAR_SCREEN << seq::CURSOR_HOME << seq::HIDE_CURSOR << std::flush;
    std::vector<int> streams;
    while (!keyHit()) {
        View now = view();
        // Streams in columns that are gone end; new columns start idle.
        streams.resize(static_cast<std::size_t>(now.width), 0);
        if (now.wiped) out << seq::CLEAR_SCREEN << seq::CURSOR_HOME;
        out << nextRow(streams, random) << std::flush;
        wait(frameMs);
    }
}

}  // namespace matrix::detail

void startMatrix(std::string color) {
    using namespace matrix::detail;
    // Stopped with Ctrl+Z the user gets the cursor and the colour back; the rain, continued,
    // hides the cursor again.
    TerminalGuard guard(std::string(seq::SHOW_CURSOR) + color, nullptr, seq::HIDE_CURSOR);
    int width = frameWidth(STDOUT_FILENO);
    auto view = [&guard, &width] {
        // Both are asked before the test, since || would skip resumed() after a resize and the
        // clearing would be missed.
        bool resized = guard.resized();
        bool wiped = guard.resumed();
        if (resized || wiped) width = frameWidth(STDOUT_FILENO);
        return View{width, wiped};
    };
    rain(
        std::cout, view, cRandom, [&guard] { return keyHit(guard); }, FRAME_MS);
    // Closed here and not at the end of the scope, so the terminal is handed back before the
    // farewell prints.
    guard.close();
    std::cout << "\n[Ondrix] System restored. Welcome back to the real world, Captain!\n"
              << std::endl;
}

}  // namespace ondrix
