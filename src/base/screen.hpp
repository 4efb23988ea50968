// What full-screen programs share about the terminal they draw on: its size, whether they fit
// in it, and when the next frame must be drawn whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/terminal.hpp"

namespace ondrix::screen {

struct Size {
    int cols = 0;
    int rows = 0;
    bool operator==(const Size&) const = default;
};

// The size of the terminal on `fd`; none when `fd` is no terminal or the terminal does not say.
std::optional<Size> terminalSize(int fd);

// A plain note, centred on a terminal of `have`, wrapped to its width and cut to its height,
// that a program needs `needed`, and that q goes back. Clears the screen first; moves the
// cursor, ends no line.
std::string tooSmallMessage(Size needed, Size have);

enum class Redraw {
    Changes,  // the screen shows the last frame: drawing what changed is enough
    Whole,    // clear and draw everything: first frame, a new size, continued after a stop
    Message,  // too small: show message()
    Nothing,  // too small, and the message is up
};

// Keeps a program's frames in step with its terminal. Without a known size (output is not a
// terminal) everything fits.
class ScreenWatch {
  public:
    using SizeSource = std::function<std::optional<Size>()>;
    // Whether the size may have changed or the screen was disturbed since the last call.
    using Disturbed = std::function<bool()>;

    ScreenWatch(Size needed, SizeSource size, Disturbed disturbed);
    // Standard output's terminal, as the guard sees it resized and continued.
    ScreenWatch(const TerminalGuard& guard, Size needed);

    // What the next frame must be; asked once before each frame.
    Redraw next();
    bool fits() const { return fits_; }
    // Whether the last Whole ends a spell of too small after play had begun: a game goes on
    // paused, so nothing happens while the player is still busy with the window.
    bool regained() const { return regained_; }
    std::string message() const;

  private:
    Size needed_;
    SizeSource sizeSource_;
    Disturbed disturbed_;
    std::optional<Size> size_;
    bool started_ = false;
    bool fits_ = false;
    bool everFit_ = false;
    bool regained_ = false;
};

// Sends what `redraw` asks for: `frame` (cleared first when whole), or the message.
void show(const ScreenWatch& watch, Redraw redraw, std::string_view frame);

}  // namespace ondrix::screen
