// The shared terminal guard, on a pseudo-terminal standing in for the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "base/terminal.hpp"

using ondrix::TerminalGuard;
using ondrix::TerminalMode;

namespace {

const TerminalMode RAW_NON_BLOCKING = {.localOff = ECHO | ICANON, .nonBlocking = true};

// A pseudo-terminal whose far end is this process's standard input and output for the test.
struct FakeTerminal {
    int master = -1, slave = -1, savedIn = -1, savedOut = -1;
    FakeTerminal() {
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        savedIn = dup(STDIN_FILENO);
        savedOut = dup(STDOUT_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
    }
    ~FakeTerminal() {
        dup2(savedIn, STDIN_FILENO);
        dup2(savedOut, STDOUT_FILENO);
        for (int fd : {master, slave, savedIn, savedOut}) close(fd);
    }
    tcflag_t localFlags() const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_lflag;
    }
    bool nonBlocking() const { return (fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) != 0; }
    // What reached the terminal: everything until `expected` has arrived (a pseudo-terminal
    // hands written bytes to its other end a little later, more so on a loaded machine) or ten
    // seconds have passed, and then whatever follows within a moment.
    std::string written(const std::string& expected) const {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool waiting = text.find(expected) == std::string::npos &&
                           std::chrono::steady_clock::now() < deadline;
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, waiting ? 100 : 50) <= 0) {
                if (waiting) continue;
                break;
            }
            char buffer[256];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
};

}  // namespace

// Each test gathers what it saw while the fake terminal is standard output, and checks it
// afterwards, so that failures are reported on the real one.

TEST(TerminalGuard, AppliesAModeAndPutsEverythingBack) {
    tcflag_t before, raw, restored, after;
    bool terminalSeen, rawNonBlocking, restoredNonBlocking, afterNonBlocking;
    {
        FakeTerminal terminal;
        before = terminal.localFlags();
        {
            TerminalGuard guard;
            terminalSeen = guard.isTerminal();
            guard.apply(RAW_NON_BLOCKING);
            raw = terminal.localFlags();
            rawNonBlocking = terminal.nonBlocking();
            guard.restore();
            restored = terminal.localFlags();
            restoredNonBlocking = terminal.nonBlocking();
            guard.apply(RAW_NON_BLOCKING);
        }
        after = terminal.localFlags();
        afterNonBlocking = terminal.nonBlocking();
    }
    EXPECT_TRUE(terminalSeen);
    EXPECT_TRUE(before & ECHO);
    EXPECT_FALSE(raw & (ECHO | ICANON));
    EXPECT_TRUE(rawNonBlocking);
    EXPECT_EQ(restored, before);
    EXPECT_FALSE(restoredNonBlocking);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(afterNonBlocking);
}

TEST(TerminalGuard, SignalsRestoreWriteTheResetAndStillEndTheProcess) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        tcflag_t before, after;
        bool nonBlocking;
        std::string written;
        int status = 0;
        {
            FakeTerminal terminal;
            before = terminal.localFlags();
            pid_t child = fork();
            if (child == 0) {
                TerminalGuard guard("<reset>");
                guard.apply(RAW_NON_BLOCKING);
                raise(signal);
                _exit(0);  // not reached: the signal ends the process
            }
            waitpid(child, &status, 0);
            after = terminal.localFlags();
            nonBlocking = terminal.nonBlocking();
            written = terminal.written("<reset>");
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(after, before) << signal;
        EXPECT_FALSE(nonBlocking) << signal;
        EXPECT_EQ(written, "<reset>") << signal;
    }
}

// A handler that was there before the guard (the shell's colour reset) still has its turn
// after the guard's own work, and the signal still ends the process.
TEST(TerminalGuard, ASignalReachesTheHandlerBeforeTheGuard) {
    std::string written;
    int status = 0;
    {
        FakeTerminal terminal;
        pid_t child = fork();
        if (child == 0) {
            struct sigaction earlier {};
            earlier.sa_handler = [](int signal) {
                ssize_t ignored = write(STDOUT_FILENO, "<earlier>", 9);
                (void)ignored;
                std::signal(signal, SIG_DFL);
                raise(signal);
            };
            sigemptyset(&earlier.sa_mask);
            sigaction(SIGTERM, &earlier, nullptr);
            TerminalGuard guard("<reset>");
            guard.apply(RAW_NON_BLOCKING);
            raise(SIGTERM);
            _exit(0);  // not reached: the signal ends the process
        }
        waitpid(child, &status, 0);
        written = terminal.written("<reset><earlier>");
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(written, "<reset><earlier>");
}

TEST(TerminalGuard, AnIgnoredHangUpStaysIgnored) {
    int status = 0;
    {
        FakeTerminal terminal;
        pid_t child = fork();
        if (child == 0) {
            signal(SIGHUP, SIG_IGN);
            {
                TerminalGuard guard;
                guard.apply(RAW_NON_BLOCKING);
                raise(SIGHUP);
            }
            _exit(7);
        }
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(TerminalGuard, AStopHandsBackANormalTerminalAndContinuingTakesTheModeAgain) {
    tcflag_t before, whileStopped;
    bool nonBlockingWhileStopped;
    std::string writtenAtStop, writtenAtResume;
    char childSaw[3] = {};
    int stopStatus = 0, endStatus = 0;
    {
        FakeTerminal terminal;
        before = terminal.localFlags();
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        if (child == 0) {
            // A group of its own, with its parent outside it in the same session, is never
            // orphaned, and only then does the kernel act on a stop (the suite may run orphaned).
            setpgid(0, 0);
            {
                TerminalGuard guard("<reset>", nullptr, "<resume>");
                guard.setUpScreen("<on>", "<off>");
                guard.apply(RAW_NON_BLOCKING);
                raise(SIGTSTP);
                termios now{};
                tcgetattr(STDIN_FILENO, &now);
                char saw[3] = {(now.c_lflag & ICANON) ? 'c' : 'r',
                               (fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) ? 'n' : 'b',
                               guard.resumed() ? 'y' : 'n'};
                ssize_t ignored = write(report[1], saw, sizeof saw);
                (void)ignored;
            }
            _exit(0);
        }
        waitpid(child, &stopStatus, WUNTRACED);
        whileStopped = terminal.localFlags();
        nonBlockingWhileStopped = terminal.nonBlocking();
        writtenAtStop = terminal.written("<off><reset>");
        kill(child, SIGCONT);
        ssize_t got = read(report[0], childSaw, sizeof childSaw);
        (void)got;
        waitpid(child, &endStatus, 0);
        writtenAtResume = terminal.written("<resume><on><off><reset>");
        close(report[0]);
        close(report[1]);
    }
    ASSERT_TRUE(WIFSTOPPED(stopStatus)) << "wait status " << stopStatus;
    EXPECT_EQ(whileStopped, before);
    EXPECT_FALSE(nonBlockingWhileStopped);
    EXPECT_EQ(writtenAtStop, "<on><off><reset>");
    EXPECT_EQ(std::string(childSaw, 3), "rny");  // raw and non-blocking again, told to redraw
    // The screen set up again, then the normal way out.
    EXPECT_EQ(writtenAtResume, "<resume><on><off><reset>");
    ASSERT_TRUE(WIFEXITED(endStatus));
}

// Each set-up is undone on the way out, the latest first, and before the closing sequence the
// guard was made with; a signal undoes them the same way.
TEST(TerminalGuard, ClosingUndoesTheScreenSetUpsInReverse) {
    std::string closed, signalled;
    int status = 0;
    {
        FakeTerminal terminal;
        {
            TerminalGuard guard("<closing>");
            guard.setUpScreen("<alternate>", "</alternate>");
            guard.setUpScreen("<hidden>", "</hidden>");
        }
        closed = terminal.written("</alternate><closing>");
        pid_t child = fork();
        if (child == 0) {
            TerminalGuard guard("<closing>");
            guard.setUpScreen("<alternate>", "</alternate>");
            guard.setUpScreen("<hidden>", "</hidden>");
            raise(SIGTERM);
            _exit(0);
        }
        waitpid(child, &status, 0);
        signalled = terminal.written("</alternate><closing>");
    }
    const std::string expected = "<alternate><hidden></hidden></alternate><closing>";
    EXPECT_EQ(closed, expected);
    EXPECT_EQ(signalled, expected);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(TerminalGuard, NotesEachResizeOnceAndLeavesTheSignalAsItWas) {
    bool before, first, second, third;
    struct sigaction after {};
    {
        TerminalGuard guard;
        before = guard.resized();
        raise(SIGWINCH);
        raise(SIGWINCH);
        first = guard.resized();
        second = guard.resized();
        raise(SIGWINCH);
        third = guard.resized();
    }
    sigaction(SIGWINCH, nullptr, &after);
    EXPECT_FALSE(before);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}
