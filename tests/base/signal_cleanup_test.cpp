// The clean-up runs when a signal ends the process, and only then.
#include "base/signal_cleanup.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

int cleanupPipe[2];

void reportCleanup() {
    ssize_t ignored = write(cleanupPipe[1], "c", 1);
    (void)ignored;
}

struct Outcome {
    int status;
    bool cleanedUp;
};

// In a child: `ignore` set to SIG_IGN first, then a SignalCleanup, then `signal` raised.
Outcome raiseInChild(int signal, int ignore = 0, bool endCleanupFirst = false) {
    EXPECT_EQ(pipe(cleanupPipe), 0);
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};  // SIGQUIT would leave a core file behind
        setrlimit(RLIMIT_CORE, &noCore);
        if (ignore != 0) std::signal(ignore, SIG_IGN);
        {
            ondrix::SignalCleanup cleanup(reportCleanup);
            if (!endCleanupFirst) raise(signal);
        }
        if (endCleanupFirst) raise(signal);
        _exit(0);
    }
    close(cleanupPipe[1]);
    char byte;
    bool cleanedUp = read(cleanupPipe[0], &byte, 1) == 1;
    close(cleanupPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {status, cleanedUp};
}

TEST(SignalCleanup, RunsWhenASignalEndsTheProcessAndOnlyThen) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        Outcome outcome = raiseInChild(signal);
        EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == signal) << signal;
        EXPECT_TRUE(outcome.cleanedUp) << signal;
    }
    Outcome ignored = raiseInChild(SIGHUP, SIGHUP);  // as under nohup
    EXPECT_TRUE(WIFEXITED(ignored.status)) << "an ignored signal stays ignored";
    EXPECT_FALSE(ignored.cleanedUp);
    Outcome after = raiseInChild(SIGTERM, 0, true);
    EXPECT_TRUE(WIFSIGNALED(after.status));
    EXPECT_FALSE(after.cleanedUp) << "the handlers are put back at the end";
}

}  // namespace
