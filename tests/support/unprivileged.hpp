// Runs part of a test as an ordinary user, since root may open every file and folder.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/launch.hpp"

namespace testing_support {

// What `produce` returns when run in a child process that first gives up root, if it has it
// (becoming nobody). Returns "child failed" when the child cannot drop root or ends abnormally.
inline std::string runUnprivileged(const std::function<std::string()>& produce) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string output = produce();
        for (std::size_t sent = 0; sent < output.size();) {
            ssize_t wrote = write(pipeFds[1], output.data() + sent, output.size() - sent);
            if (wrote <= 0) _exit(4);
            sent += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string output = readToEnd(pipeFds[0]);
    close(pipeFds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "child failed";
    return output;
}

}  // namespace testing_support
