// Reading and showing the pseudo-files of /proc, /sys and /etc, shared by the system reports.
#pragma once

#include <string>

namespace ondrix::report {

// Whole contents of `path` into `text`; false when it cannot be opened. Pseudo-files report a
// size of zero, so this reads until end of file instead of asking for the size.
bool readFile(const std::string& path, std::string& text);

// The first line of `path` without its newline; empty when it cannot be opened or is empty.
std::string readFirstLine(const std::string& path);

// `value` with `decimals` digits after the point, as fixed notation prints it.
std::string fixed(double value, int decimals);

}  // namespace ondrix::report
