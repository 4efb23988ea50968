// Starting the built shell in a child process, with the environment tests hand on to it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// In a freshly forked child: enters `dir` and replaces the child with the shell, given exactly
// `environment`. Never returns.
[[noreturn]] void execOndrix(const std::filesystem::path& dir,
                             std::vector<std::string> environment);

// In a freshly forked child: from here on every internet socket (IPv4 or IPv6) is refused, so
// nothing the child runs can reach another machine; local sockets still work. Ends the child
// when the filter cannot be set, rather than run it with the network.
void refuseInternetSockets();

// This process's PATH, empty when it has none.
std::string inheritedPath();

// The sanitizer settings of this process as "NAME=value", so a child reports the same way.
std::vector<std::string> sanitizerSettings();

// Everything read from `fd` until end of file or an error.
std::string readToEnd(int fd);

}  // namespace testing_support
