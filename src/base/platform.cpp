/*
 * Runs command lines through the system shell and prepares text for them, beside a sleep and a
 * random number. No state is kept between calls.
 */
#include "base/platform.hpp"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace ondrix {

void wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int cRandom() {
    return std::rand();
}

bool commandExists(std::string_view name) {
    std::string probe = "command -v ";
    probe.append(name).append(" > /dev/null 2>&1");
    return std::system(probe.c_str()) == 0;
}

std::string shellQuote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string plainPathArgument(std::string_view path) {
    std::size_t colon = path.find(':');
    bool looksSpecial = path.starts_with('-') || path.starts_with('@') || path.starts_with('+') ||
                        (colon != std::string_view::npos && colon < path.find('/'));
    // "host:x" becomes "./host:x", but "a/b:c" stays, its colon coming after a slash. Without a
    // slash, find gives npos and any colon counts.
    return (looksSpecial ? "./" : "") + std::string(path);
}

int runShellCommand(const std::string& commandLine) {
    std::cout.flush();
    return std::system(commandLine.c_str());
}

int runOwnShellCommand(const std::string& commandLine) {
    int status = runShellCommand(commandLine);
    // -1 is system()'s own failure, not a wait status to decode.
    if (status != -1 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
        std::raise(WTERMSIG(status));
    return status;
}

}  // namespace ondrix
