/*
 * Runs the shell once from start to end: it writes the input, closes the pipe to signal end of
 * input, reads the output until the child closes its side, and then collects the wait status. The
 * child works in a temporary folder that lasts until the function returns.
 */
#include "support/piped.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <vector>

#include "support/launch.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace testing_support {

PipedRun runPiped(const std::string& input, const std::string& path) {
    TempDir dir;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (path.empty() || std::string(*entry).rfind("PATH=", 0) != 0)
            environment.push_back(*entry);
    if (!path.empty()) environment.push_back("PATH=" + path);

    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        // A write end left open in the child would keep its own standard input from ever reaching
        // end of file.
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        execOndrix(dir.path(), std::move(environment));
    }
    close(toChild[0]);
    close(fromChild[1]);
    // Small inputs fit the pipe, so writing all before reading cannot dead-lock.
    auto ignored = write(toChild[1], input.data(), input.size());
    (void)ignored;
    close(toChild[1]);

    PipedRun run;
    run.output = readToEnd(fromChild[0]);
    close(fromChild[0]);
    // Waiting comes after reading: a child blocked on a full output pipe would never exit.
    waitpid(pid, &run.status, 0);
    return run;
}

}  // namespace testing_support
