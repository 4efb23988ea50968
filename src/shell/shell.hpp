// The command loop: banner, prompt, history and the command table.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shell/history.hpp"

namespace ondrix {

extern bool gameMode;
extern bool talkMode;
extern std::string currentOsColor;
extern const std::chrono::steady_clock::time_point ondrixStart;

// Runs the shell until standard input ends.
void runShell();

namespace shell::detail {

using Args = std::vector<std::string>;

// What one line asks for: the table row (from 1; 0 when none matches), the entry point it
// calls and that entry point's arguments. The entry "" prints args[0] and a line break.
struct Call {
    int row = 0;
    std::string entry;
    Args args;
    bool operator==(const Call&) const = default;
};

// The first row of the command table that matches `line`, with its arguments cut out.
Call matchCommand(const std::string& line);
// Every form of every row, for completing command names.
std::vector<std::string_view> commandForms();
// Runs a matched call.
void runCall(const Call& call, CommandHistory& history);

// Left and right of a " to ", " To " or " TO " (tried in that order); false when none occurs.
bool toSplit(const std::string& text, std::string& left, std::string& right);
// Left and right of the last space; false when there is none.
bool lastSpaceSplit(const std::string& text, std::string& left, std::string& right);

}  // namespace shell::detail
}  // namespace ondrix
