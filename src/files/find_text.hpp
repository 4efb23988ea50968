// 'findtext WORD FILE': every line of FILE that contains WORD, with its number.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace ondrix {

// Given the whole command line.
void findText(std::string line);

namespace find_text::detail {

// Writes "  Line N: <line>\n" for every line of the open file `fd` that contains `word`,
// reading `chunkSize` bytes at a time; lines longer than that are read again from the file
// when they match. Returns the number of matching lines; throws std::system_error on a read
// error.
std::size_t searchLines(int fd, std::string_view word, std::ostream& out,
                        std::size_t chunkSize = 1 << 20);

}  // namespace find_text::detail
}  // namespace ondrix
