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

enum class Access { Mapped, Read };

// Writes "  Line N: <line>\n" for every line of the open file `fd` that contains `word`, and
// returns the number of such lines. Mapped: the file is mapped and searched in slices of about
// `chunkSize` bytes, or read when it cannot be mapped. Read: `chunkSize` bytes are read at a
// time; lines longer than that are read again from the file when they match. Throws
// std::system_error on a read error, or when a mapped file is cut short meanwhile.
std::size_t searchLines(int fd, std::string_view word, std::ostream& out,
                        std::size_t chunkSize = 1 << 20, Access access = Access::Mapped);

}  // namespace find_text::detail
}  // namespace ondrix
