// Runs the built shell with its standard input and output on pipes instead of a terminal.
#pragma once

#include <string>

namespace testing_support {

struct PipedRun {
    std::string output;
    int status = -1;  // wait status
};

// Feeds `input` and then end of input; `path` replaces PATH unless empty.
PipedRun runPiped(const std::string& input, const std::string& path = "");

}  // namespace testing_support
