/*
 * Decides how a full-screen program's next frame is drawn, and builds the centred note shown when
 * the terminal is too small. A program asks ScreenWatch::next() before each frame and hands the
 * answer to show(), which sends the frame, the frame after a clear, or the note. next() compares
 * the needed size with the last one read and remembers whether the program fitted, so its answer
 * depends on the calls before it.
 */
#include "base/screen.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/screen_io.hpp"
#include "base/sequences.hpp"

namespace ondrix::screen {
namespace {

std::string sizeText(Size size) {
    return std::to_string(size.cols) + " x " + std::to_string(size.rows);
}

// `words` in lines of at most `width` columns, broken between words, and inside a word only
// where it is wider than a line.
std::vector<std::string> wrap(const std::vector<std::string>& words, int width) {
    std::vector<std::string> lines;
    if (width <= 0) return lines;
    const auto columns = static_cast<std::size_t>(width);
    std::string line;
    for (std::string word : words) {
        if (!line.empty() && line.size() + 1 + word.size() <= columns) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // Full-width pieces are cut off until the rest fits, which leaves at least one character
        // to start the next line: at width 4, "terminal" gives "term" and then "inal".
        for (; word.size() > columns; word.erase(0, columns))
            lines.push_back(word.substr(0, columns));
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool roomFor(Size needed, Size have) {
    return have.cols >= needed.cols && have.rows >= needed.rows;
}

}  // namespace

std::optional<Size> terminalSize(int fd) {
    winsize size{};
    // The call can succeed and still report zero for a size the terminal does not know, so zero
    // counts as no size.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return Size{size.ws_col, size.ws_row};
}

std::string tooSmallMessage(Size needed, Size have) {
    // A size stays one word.
    const std::vector<std::vector<std::string>> sentences = {
        {"This", "game", "needs", "a", "terminal", "of", sizeText(needed) + "."},
        {"This", "one", "is", sizeText(have) + "."},
        {"Make", "it", "bigger,", "or", "press", "q", "to", "go", "back."},
    };
    std::vector<std::string> lines;
    for (const auto& words : sentences) {
        std::vector<std::string> wrapped = wrap(words, have.cols);
        lines.insert(lines.end(), wrapped.begin(), wrapped.end());
    }
    std::string out(seq::CLEAR_SCREEN);
    const int shown = std::min(static_cast<int>(lines.size()), std::max(have.rows, 0));
    // Rows count from 1: three lines on 24 rows start at (24 - 3) / 2 + 1 = 11 and fill rows 11 to
    // 13.
    const int top = (have.rows - shown) / 2 + 1;
    for (int i = 0; i < shown; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        seq::appendCursorTo(out, top + i, (have.cols - static_cast<int>(line.size())) / 2 + 1);
        out += line;
    }
    return out;
}

ScreenWatch::ScreenWatch(Size needed, SizeSource size, Disturbed disturbed)
    : needed_(needed), sizeSource_(std::move(size)), disturbed_(std::move(disturbed)) {}

ScreenWatch::ScreenWatch(const TerminalGuard& guard, Size needed)
    : ScreenWatch(
          needed, [] { return terminalSize(STDOUT_FILENO); },
          [&guard] {
              bool resized = guard.resized();
              bool resumed = guard.resumed();  // both asked, so both are taken
              return resized || resumed;
          }) {}

Redraw ScreenWatch::next() {
    const bool first = !started_;
    started_ = true;
    const bool disturbed = disturbed_();
    // The size is read again only on the first call or after a disturbance; other frames reuse the
    // stored one.
    if (first || disturbed) size_ = sizeSource_();
    const bool fitsNow = !size_ || roomFor(needed_, *size_);
    regained_ = false;
    if (!fitsNow) {
        // Once the note is up, it is sent again only after a disturbance, which may have wiped or
        // rewrapped it.
        const bool show = first || disturbed || fits_;
        fits_ = false;
        return show ? Redraw::Message : Redraw::Nothing;
    }
    if (fits_ && !first && !disturbed) return Redraw::Changes;
    // Worked out before the two flags are set below, as it needs their old values. Fitting,
    // shrinking and growing back gives true; starting too small and then growing gives false,
    // since nothing had fitted before.
    regained_ = !fits_ && everFit_;
    fits_ = true;
    everFit_ = true;
    return Redraw::Whole;
}

std::string ScreenWatch::message() const {
    return tooSmallMessage(needed_, size_.value_or(needed_));
}

void show(const ScreenWatch& watch, Redraw redraw, std::string_view frame) {
    switch (redraw) {
        case Redraw::Changes:
            screen_io::sendFrame(frame);
            break;
        case Redraw::Whole:
            // The clear leaves the cursor where it was, so the frame has to position itself.
            screen_io::sendFrame(std::string(seq::CLEAR_SCREEN).append(frame));
            break;
        case Redraw::Message:
            screen_io::sendFrame(watch.message());
            break;
        case Redraw::Nothing:
            break;
    }
}

}  // namespace ondrix::screen
