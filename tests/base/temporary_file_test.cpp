// Files written under a passing name: removed on every way out but the rename into place.
#include "base/temporary_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>

#include "base/terminal.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using ondrix::TemporaryFile;
using testing_support::readFileText;
using testing_support::TempDir;

namespace {

// Counts names starting with a dot too, which the temporary files here have; the iterator skips
// only "." and "..", so an empty folder gives 0.
long entries(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Runs `body` in a child whose standard output is a pipe; returns its wait status and output.
template <typename Body>
std::pair<int, std::string> inChild(Body body) {
    int pipeEnds[2];
    // A status of -1 counts as neither an exit nor a death by signal, so the callers' first
    // assertion fails.
    if (pipe(pipeEnds) != 0) return {-1, ""};
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        body();
        // Leaves without running the exit handlers the child copied from the test process.
        _exit(0);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file.
    // Reading before waitpid also keeps a child with much output from blocking on a full pipe.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {status, output};
}

}  // namespace

TEST(TemporaryFile, ASignalEndingTheProcessTakesTheFileWithIt) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        TempDir dir;
        auto [status, output] = inChild([&] {
            int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            TemporaryFile part(folder, ".part-", 0600);
            // A failed write becomes a normal exit, which the WIFSIGNALED assertion then reports.
            if (write(part.fd(), "half", 4) != 4) _exit(3);
            // The process dies here, before the destructor can run, so the removal has to happen
            // while the signal is handled.
            raise(signal);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(dir.path()), 0) << signal;
    }
}

// The terminal guard made first still puts the terminal back once the file is gone.
TEST(TemporaryFile, ASignalGoesOnToTheTerminalGuardInForce) {
    TempDir dir;
    auto [status, output] = inChild([&] {
        ondrix::TerminalGuard guard("<reset>");
        TemporaryFile part(AT_FDCWD, (dir.path() / ".save-").string(), 0600);
        raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(output, "<reset>");
    EXPECT_EQ(entries(dir.path()), 0);
}

TEST(TemporaryFile, AnIgnoredHangUpStaysIgnored) {
    TempDir dir;
    auto [status, output] = inChild([&] {
        // Has to come before the file is made, since the constructor meets the signal's existing
        // setting.
        signal(SIGHUP, SIG_IGN);
        TemporaryFile part(AT_FDCWD, (dir.path() / ".part-").string(), 0600);
        raise(SIGHUP);
        // Reached only because raise returns. The count is taken while the file object is still
        // alive: 7 means the file survived the signal, 8 that it did not.
        _exit(entries(dir.path()) == 1 ? 7 : 8);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(TemporaryFile, OnlyTheRenameIntoPlaceKeepsItAndTheHandlersGoBack) {
    TempDir dir;
    fs::path target = dir.write("target.txt", "old\n");
    {
        TemporaryFile dropped(AT_FDCWD, (dir.path() / ".part-").string(), 0600);
        // The target and the temporary file make two; leaving the block without a rename brings it
        // back to one.
        EXPECT_EQ(entries(dir.path()), 2);
    }
    EXPECT_EQ(entries(dir.path()), 1);
    {
        TemporaryFile part(AT_FDCWD, (dir.path() / ".part-").string(), 0640);
        ASSERT_EQ(write(part.fd(), "new\n", 4), 4);
        EXPECT_TRUE(part.close());
        EXPECT_TRUE(part.renameOver(target.c_str()));
    }
    EXPECT_EQ(readFileText(target), "new\n");
    // One entry shows both that the temporary name is gone and that the destructor left the
    // renamed file in place.
    EXPECT_EQ(entries(dir.path()), 1);
    struct sigaction now {};
    // With a null new action this only reads the current handler.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(TemporaryFile, AFolderThatCannotBeWrittenIsAnError) {
    EXPECT_THROW(TemporaryFile(AT_FDCWD, "/proc/.part-", 0600), std::system_error);
    // A constructor that throws gets no destructor call, so it must itself leave the default
    // handler in force.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
