#include "base/terminal.hpp"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "base/screen_io.hpp"

namespace ondrix {
namespace {

// SIGPIPE: output piped to a reader that went away (ondrix | tee log) ends the process too.
constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t SEQUENCE_CAPACITY = 256;

// Everything the signal handlers touch: plain data, filled before a handler is installed.
struct SavedState {
    termios attributes{};
    int flags = 0;
    bool terminal = false;
    char reset[SEQUENCE_CAPACITY]{};
    std::size_t resetLength = 0;
    char resume[SEQUENCE_CAPACITY]{};
    std::size_t resumeLength = 0;
    void (*cleanup)() = nullptr;
    struct sigaction previous[std::size(GUARDED_SIGNALS)]{};
    struct sigaction previousStop {};
    struct sigaction previousResize {};
    // The mode in force, put back when the process is continued after a stop.
    termios applied{};
    int appliedFlags = 0;
    volatile sig_atomic_t modeApplied = 0;
};
SavedState saved;
volatile sig_atomic_t guardActive = 0;
// Set by the handlers, taken by the main flow; lock-free, so safe in a handler.
std::atomic<bool> resumedFlag{false};
std::atomic<bool> resizedFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// One write(2), safe in a signal handler; a short write is not retried.
void writeOnce(const char* text, std::size_t length) {
    if (length == 0) return;
    ssize_t ignored = write(STDOUT_FILENO, text, length);
    (void)ignored;
}

void putBack() {
    if (saved.terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved.attributes);
    fcntl(STDIN_FILENO, F_SETFL, saved.flags);
}

void putApplied() {
    if (saved.terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved.applied);
    fcntl(STDIN_FILENO, F_SETFL, saved.appliedFlags);
}

// Copies `text` into a sequence buffer, as much as fits.
void store(char (&buffer)[SEQUENCE_CAPACITY], std::size_t& length, std::string_view text) {
    length = std::min(text.size(), SEQUENCE_CAPACITY);
    std::memcpy(buffer, text.data(), length);
}

void installStopHandler();

// Ctrl+Z: hand the user a normal terminal while stopped, take the built-in's mode back after.
void onStop(int) {
    int savedErrno = errno;
    std::atomic_signal_fence(std::memory_order_acquire);
    // In a handler the terminal goes back first: standard output shares standard input's
    // O_NONBLOCK, and a closing sequence meeting a full output buffer would be lost.
    putBack();
    writeOnce(saved.reset, saved.resetLength);
    // What handled a stop before the guard (the default, or the shell's own) stops the process.
    sigaction(SIGTSTP, &saved.previousStop, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // the process stops here until it is continued
    installStopHandler();
    // The mode before the screen: continued in the background (bg), setting the mode stops
    // the process again before anything is written over the user's shell.
    if (guardActive && saved.modeApplied) {
        std::atomic_signal_fence(std::memory_order_acquire);
        putApplied();
    }
    writeOnce(saved.resume, saved.resumeLength);
    resumedFlag.store(true);
    errno = savedErrno;
}

void installStopHandler() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}

void onResize(int) {
    resizedFlag.store(true);
}

void onSignal(int signal) {
    if (guardActive) {
        guardActive = 0;
        std::atomic_signal_fence(std::memory_order_acquire);
        putBack();
        writeOnce(saved.reset, saved.resetLength);
        if (saved.cleanup) saved.cleanup();
    }
    // What handled the signal before the guard (the default, or the shell's own) takes it once
    // this handler returns.
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i)
        if (GUARDED_SIGNALS[i] == signal) sigaction(signal, &saved.previous[i], nullptr);
    raise(signal);
}

// Keeps the guard's signals waiting while the main flow rewrites what their handlers read.
class HandlersHeld {
  public:
    HandlersHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : GUARDED_SIGNALS) sigaddset(&held, signal);
        sigaddset(&held, SIGTSTP);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~HandlersHeld() {
        std::atomic_signal_fence(std::memory_order_release);
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace

TerminalGuard::TerminalGuard(std::string_view closingSequence, void (*signalCleanup)(),
                             std::string_view resumeSequence)
    : terminal_(isatty(STDIN_FILENO) == 1) {
    saved.terminal = terminal_ && tcgetattr(STDIN_FILENO, &saved.attributes) == 0;
    terminal_ = saved.terminal;
    saved.flags = fcntl(STDIN_FILENO, F_GETFL);
    if (saved.flags < 0) saved.flags = 0;
    store(saved.reset, saved.resetLength, closingSequence);
    store(saved.resume, saved.resumeLength, resumeSequence);
    saved.modeApplied = 0;
    resumedFlag.store(false);
    resizedFlag.store(false);
    saved.cleanup = signalCleanup;
    std::atomic_signal_fence(std::memory_order_release);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : GUARDED_SIGNALS) sigaddset(&action.sa_mask, signal);
    guardActive = 1;
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i) {
        sigaction(GUARDED_SIGNALS[i], nullptr, &saved.previous[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (saved.previous[i].sa_handler != SIG_IGN)
            sigaction(GUARDED_SIGNALS[i], &action, nullptr);
    }
    sigaction(SIGTSTP, nullptr, &saved.previousStop);
    if (saved.previousStop.sa_handler != SIG_IGN) installStopHandler();
    // Interrupted reads and sleeps carry on; the frame loop asks resized() in its own time.
    struct sigaction resize {};
    resize.sa_handler = onResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &saved.previousResize);
}

TerminalGuard::~TerminalGuard() {
    close();
}

// Undoes the set-up in reverse: the screen, then the terminal, so that a signal landing
// meanwhile still finds the handlers that put it back.
void TerminalGuard::close() {
    if (closed_) return;
    closed_ = true;
    {
        // A stop landing from here on must not set the screen and the mode up again when
        // the process is continued: nothing would undo them after that.
        HandlersHeld held;
        saved.resumeLength = 0;
        saved.modeApplied = 0;
    }
    screen_io::sendFrame(std::string_view(saved.reset, saved.resetLength));
    putBack();
    if (!keepTypedAhead_) discardTypedAhead();
    sigaction(SIGWINCH, &saved.previousResize, nullptr);
    sigaction(SIGTSTP, &saved.previousStop, nullptr);
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i)
        sigaction(GUARDED_SIGNALS[i], &saved.previous[i], nullptr);
    guardActive = 0;
    resetInputStream();
}

// The undoing goes first, so that a signal landing before the set-up is written finds it
// already; it undoes nothing worse than a cursor that is already shown.
void TerminalGuard::setUpScreen(std::string_view sequence, std::string_view undo) const {
    {
        HandlersHeld held;
        std::string closing = std::string(undo) + std::string(saved.reset, saved.resetLength);
        store(saved.reset, saved.resetLength, closing);
        std::string resume = std::string(saved.resume, saved.resumeLength) + std::string(sequence);
        store(saved.resume, saved.resumeLength, resume);
    }
    screen_io::sendFrame(sequence);
}

void TerminalGuard::apply(const TerminalMode& mode) const {
    saved.modeApplied = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    termios raw = saved.attributes;
    raw.c_iflag &= ~mode.inputOff;
    raw.c_oflag &= ~mode.outputOff;
    raw.c_cflag |= mode.controlOn;
    raw.c_lflag &= ~mode.localOff;
    if (mode.minBytes >= 0) raw.c_cc[VMIN] = static_cast<cc_t>(mode.minBytes);
    if (mode.timeoutTenths >= 0) raw.c_cc[VTIME] = static_cast<cc_t>(mode.timeoutTenths);
    saved.applied = raw;
    saved.appliedFlags = mode.nonBlocking ? saved.flags | O_NONBLOCK : saved.flags;
    // The mode is complete before a stop handler may see it as the one to put back.
    std::atomic_signal_fence(std::memory_order_release);
    saved.modeApplied = 1;
    putApplied();
}

void TerminalGuard::restore() const {
    saved.modeApplied = 0;
    putBack();
}

bool TerminalGuard::resumed() const {
    return resumedFlag.exchange(false);
}

bool TerminalGuard::resized() const {
    return resizedFlag.exchange(false);
}

KeyRead readByte(char& byte) {
    std::size_t got = 0;
    return readBytes(&byte, 1, got);
}

KeyRead readBytes(char* into, std::size_t capacity, std::size_t& got) {
    ssize_t count = read(STDIN_FILENO, into, capacity);
    got = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (count > 0) return KeyRead::Byte;
    if (count == 0) {
        // A terminal in non-canonical mode returns 0 when its read time-out passes.
        return isatty(STDIN_FILENO) ? KeyRead::Nothing : KeyRead::Ended;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return KeyRead::Nothing;
    return KeyRead::Ended;  // EIO: the terminal hung up
}

bool inputReady(int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // A resize mid-wait is no key: wait on for the rest (select leaves it in `timeout`).
    int ready;
    do {
        fd_set asked = readable;
        ready = select(STDIN_FILENO + 1, &asked, nullptr, nullptr, &timeout);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void discardTypedAhead() {
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

void resetInputStream() {
    std::cin.clear();
}

}  // namespace ondrix
