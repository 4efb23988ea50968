// What the full-screen programs share: key modes and decoding, frame output, the start seed.
#pragma once

#include <functional>
#include <string_view>

#include "base/terminal.hpp"

namespace ondrix::screen_io {

// Key codes beyond plain bytes.
constexpr int KEY_NONE = -1;   // nothing typed (yet)
constexpr int KEY_ENDED = -2;  // input is over for good
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_UP = 1000;
constexpr int KEY_DOWN = 1001;
constexpr int KEY_LEFT = 1002;
constexpr int KEY_RIGHT = 1003;

// What leaves a game: "q", "Q", or input over for good.
constexpr bool isQuitKey(int key) {
    return key == 'q' || key == 'Q' || key == KEY_ENDED;
}

// Every byte as typed, Ctrl+C included, with a 0.1 s read time-out as a clock.
constexpr TerminalMode RAW_KEY_MODE{
    .inputOff = BRKINT | ICRNL | INPCK | ISTRIP | IXON,
    .outputOff = OPOST,
    .controlOn = CS8,
    .localOff = ECHO | ICANON | IEXTEN | ISIG,
    .minBytes = 0,
    .timeoutTenths = 1,
};
// Keys unechoed, without waiting for Enter, read without blocking; Ctrl+C still interrupts.
constexpr TerminalMode POLLED_KEY_MODE{.localOff = ECHO | ICANON, .nonBlocking = true};

using ByteSource = std::function<KeyRead(char&)>;

// What an escape that is not an arrow swallows: snake looks at the one byte after ESC;
// tetris and invaders take two, so ESC O P (F1) or ESC O Q (F2) leaves no stray letter.
enum class EscapeTail { OneByte, TwoBytes };

// The arrow key that ESC [ `final` stands for; KEY_ESCAPE for any other final byte.
int arrowKey(char final);

// One key from `next`: a plain byte, an arrow for ESC [ A..D, or KEY_ESCAPE for any other
// escape (a lone ESC, or ESC followed by something that is not an arrow).
int readKey(const ByteSource& next, EscapeTail tail = EscapeTail::OneByte);

// Writes the whole frame to standard output after what std::cout holds, also while standard
// output shares standard input's O_NONBLOCK.
void sendFrame(std::string_view frame);

// srand from the current time in seconds, as every game does at its start.
void seedFromClock();

}  // namespace ondrix::screen_io
