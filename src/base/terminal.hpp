// Terminal modes for the raw-mode built-ins, and their undoing on every way out.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace ondrix {

// What a built-in changes on standard input for its own duration.
struct TerminalMode {
    tcflag_t inputOff = 0;     // c_iflag bits switched off
    tcflag_t outputOff = 0;    // c_oflag bits switched off
    tcflag_t controlOn = 0;    // c_cflag bits switched on
    tcflag_t localOff = 0;     // c_lflag bits switched off
    int minBytes = -1;         // VMIN; -1 leaves it as it was
    int timeoutTenths = -1;    // VTIME; -1 leaves it as it was
    bool nonBlocking = false;  // O_NONBLOCK on standard input
};

// Saves standard input's attributes and file-status flags when made and puts them back on every
// way out: `close()` or destruction, and SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE ending the
// process. Each way out also writes the closing sequence: what undoes each `setUpScreen`, latest
// first, then `closingSequence`; a signal also runs `signalCleanup` (which must be
// async-signal-safe) and re-raises the signal.
// A stop (Ctrl+Z) likewise leaves the user a normal terminal; when the process is continued the
// applied mode comes back, `resumeSequence` and the screen set-ups are written again, and
// `resumed()` says to redraw. A change of the terminal's size is noted for `resized()`.
// On closing, keys typed but not read are discarded, so they never reach the prompt, unless
// the guard is told to keep them.
// Signals the user had ignored stay ignored. Only one guard is active at a time.
class TerminalGuard {
  public:
    explicit TerminalGuard(std::string_view closingSequence = "", void (*signalCleanup)() = nullptr,
                           std::string_view resumeSequence = "");
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Writes `sequence` (the alternate screen, a hidden cursor, ...) and owns its undoing.
    void setUpScreen(std::string_view sequence, std::string_view undo) const;
    // Applies `mode` on top of the saved state (not on top of an earlier apply).
    void apply(const TerminalMode& mode) const;
    // Back to the saved state; the guard stays armed.
    void restore() const;
    // The normal way out, for a built-in that prints after it: the closing sequence, the saved
    // state, the handlers as they were. Destruction does it when it has not been done.
    void close();
    bool isTerminal() const { return terminal_; }
    // Closing leaves keys typed but not read for the next reader (the prompt hands on a paste).
    void keepTypedAhead() { keepTypedAhead_ = true; }
    // Whether the process was continued after a stop since the last call.
    bool resumed() const;
    // Whether the terminal's size changed since the last call.
    bool resized() const;

  private:
    bool terminal_;
    bool closed_ = false;
    bool keepTypedAhead_ = false;
};

enum class KeyRead { Byte, Nothing, Ended };

// One read(2) of a byte from standard input. Ended means input is over for good: end of a
// pipe or file, or a terminal that has gone away; a terminal merely idle gives Nothing.
KeyRead readByte(char& byte);
// The same for up to `capacity` bytes at once; `got` says how many came.
KeyRead readBytes(char* into, std::size_t capacity, std::size_t& got);

// Whether standard input has something to read (or has ended) within `timeoutMs`.
bool inputReady(int timeoutMs);

// After a built-in read standard input behind std::cin's back.
void resetInputStream();

// Drops keys typed at a terminal but not read yet, so they never reach the wrong reader.
void discardTypedAhead();

}  // namespace ondrix
