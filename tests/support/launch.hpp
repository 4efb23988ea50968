// Starting the built shell in a child process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// In a freshly forked child: enters `dir` and replaces the child with the shell, given exactly
// `environment`. Never returns.
[[noreturn]] void execOndrix(const std::filesystem::path& dir,
                             std::vector<std::string> environment);

}  // namespace testing_support
