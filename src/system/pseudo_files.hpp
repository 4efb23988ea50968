// Reading and showing the pseudo-files of /proc, /sys and /etc, shared by the system reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix::report {

// Whole contents of `path` into `text`; false when it cannot be opened. Pseudo-files report a
// size of zero, so this reads until end of file instead of asking for the size.
bool readFile(const std::string& path, std::string& text);

// The first line of `path` without its newline; empty when it cannot be opened or is empty.
std::string readFirstLine(const std::string& path);

// The integer that `text` begins with, after blanks and an optional sign; none without digits.
// Values beyond 64 bits saturate.
std::optional<std::int64_t> integerPrefix(std::string_view text);

// `text` with its control characters (C0, DEL and UTF-8 C1) shown as '?', so that text from others
// (process names, network answers) cannot send escape sequences to the terminal.
std::string printable(const std::string& text);

// `value` with `decimals` digits after the point, as fixed notation prints it.
std::string fixed(double value, int decimals);

}  // namespace ondrix::report
