/*
 * Runs the shell on the slave side of a pseudo-terminal while the test holds the master side.
 * Input goes out through send; output comes in through readSome, which appends it to output_, and
 * consumed_ marks how far expect, command and drain have handed it out. Output is read just while
 * one of the waiting methods runs, so these also keep the child from blocking on a full terminal.
 * The destructor and waitExit share exited_, so a child is reaped once.
 */
#include "support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/launch.hpp"

namespace testing_support {

PtySession::PtySession(PtyOptions options) {
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.cols;
    // Built from scratch rather than copied, so the user's own HOME and terminal type don't reach
    // the shell.
    std::vector<std::string> environment = {"HOME=" + dir().string(), "TERM=xterm-256color",
                                            "LANG=C.UTF-8"};
    environment.push_back("PATH=" + (options.path.empty() ? inheritedPath() : options.path));
    for (const std::string& setting : sanitizerSettings()) environment.push_back(setting);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());

    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // A terminal starts its shell with Ctrl+C and Ctrl+\ live, even when this test runs
        // as a background job that ignores them.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        if (options.offline) refuseInternetSockets();
        // Set in the child before the exec, so the shell finds the echo setting in place from its
        // first read.
        termios mode{};
        tcgetattr(STDIN_FILENO, &mode);
        if (options.echo)
            mode.c_lflag |= ECHO;
        else
            mode.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        execOndrix(dir(), std::move(environment));
    }
}

PtySession::~PtySession() {
    // Once waitExit has reaped the child, its pid may belong to another process, so it must not be
    // signalled.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

// A write may take part of the bytes; the loop sends the rest.
void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written <= 0) throw std::runtime_error("write to pty failed");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// False means nothing arrived, whether from silence or because the child has gone. The sleep in
// the second case keeps callers that loop until a deadline from spinning.
bool PtySession::readSome(std::chrono::milliseconds timeout) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) {
        // The child has gone; its end of the terminal reads as an error here.
        std::this_thread::sleep_for(timeout);
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool PtySession::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searches the whole unconsumed part again after each read, so a text split between two reads
    // is still found. Consumes nothing itself.
    while (output_.find(text, consumed_) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        readSome(std::min(left, 50ms));
    }
    return true;
}

// With "ab> cd" unconsumed, expect("> ") returns "ab> " and leaves "cd" for the next call.
std::string PtySession::expect(std::string_view text, std::chrono::milliseconds timeout) {
    if (!waitFor(text, timeout)) {
        std::string unread = output_.substr(consumed_);
        ADD_FAILURE() << "timed out waiting for \"" << text << "\"; got: \"" << unread << "\"";
        consumed_ = output_.size();
        return unread;
    }
    std::size_t end = output_.find(text, consumed_) + text.size();
    std::string seen = output_.substr(consumed_, end - consumed_);
    consumed_ = end;
    return seen;
}

std::string PtySession::drain(std::chrono::milliseconds quiet) {
    while (readSome(quiet)) {
    }
    std::string unread = output_.substr(consumed_);
    consumed_ = output_.size();
    return unread;
}

// The previous prompt must already be consumed, or expect stops at that one. With echo on,
// "version" comes back as "version\r\n" before its output and is cut off; with echo off, nothing
// matches and nothing is cut.
std::string PtySession::command(std::string_view line, std::string_view prompt) {
    sendLine(line);
    std::string seen = expect(prompt);
    // The terminal echoes the line back first.
    std::string echo = std::string(line) + "\r\n";
    if (seen.rfind(echo, 0) == 0) seen.erase(0, echo.size());
    if (seen.size() >= prompt.size()) seen.erase(seen.size() - prompt.size());
    return seen;
}

// Asks the terminal instead of the output, since a switch to key mode prints nothing by itself.
// Keys sent before it could still be handled as a line.
bool PtySession::waitForKeyMode(std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((attributes().c_lflag & (ECHO | ICANON)) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

termios PtySession::attributes() const {
    termios attributes{};
    tcgetattr(master_, &attributes);
    return attributes;
}

std::string PtySession::sttyState() const {
    termios t = attributes();
    std::ostringstream state;
    state << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
    // The cast prints control characters as numbers; as characters they would put raw bytes into
    // the string.
    for (cc_t c : t.c_cc) state << ':' << static_cast<int>(c);
    return state.str();
}

// The kernel lists the open flags in octal: 0104002 contains 04000, which is O_NONBLOCK on common
// Linux machines, so the result is true. The child must still be running, as its /proc entry is
// read.
bool PtySession::inputNonBlocking() const {
    std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/0");
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            return (std::stoi(octal, nullptr, 8) & O_NONBLOCK) != 0;
        }
    }
    throw std::runtime_error("no fdinfo for the child's standard input");
}

void PtySession::signal(int signal) const {
    kill(pid_, signal);
}

// Drains first, so output already sent still reaches the transcript. The -1 tells the destructor
// and waitExit that no master is left to read or close.
void PtySession::closeTerminal() {
    drain(50ms);
    close(master_);
    master_ = -1;
}

// Reads between checks, because a child stuck writing to a full terminal would never end. The
// status is kept, since a reaped child can't be waited for again; later calls return it at once.
int PtySession::waitExit(std::chrono::milliseconds timeout) {
    if (exited_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (master_ >= 0) readSome(20ms);  // keep the child's output flowing
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            if (master_ >= 0) readSome(20ms);
            return status_;
        }
        if (master_ < 0) std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// After the erase, `at` stands on the "\n", so the search moves on: "a\r\r\n" becomes "a\r\n",
// losing one "\r" per line break.
std::string unixLines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

}  // namespace testing_support
