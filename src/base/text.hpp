// Small text helpers every layer shares: numbers at the start of a text, words, case, and
// text from outside made safe for a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::text {

// The integer that `text` begins with, after blanks and an optional sign; none without digits.
// Values beyond 64 bits saturate.
std::optional<std::int64_t> integerPrefix(std::string_view text);

// `text` with its control characters (C0, DEL and UTF-8 C1) shown as '?', so that text from
// others (file and process names, network answers) cannot send escape sequences to the terminal.
std::string printable(std::string_view text);

// Whether standard output is a terminal. A loop over many names asks once, then filters each
// name with printable() only when it is.
bool outputIsTerminal();

// `text` as it may be written to standard output: through printable() when that is a terminal,
// unchanged into a pipe or file, so that scripts get the bytes as they are.
std::string forTerminal(std::string_view text);

// Names as they may be shown (see forTerminal), with the terminal asked once, when made, rather
// than once per name: for a command that shows many.
class NameFilter {
  public:
    // Valid until the next call.
    std::string_view operator()(std::string_view name) {
        if (!terminal_) return name;
        shown_ = printable(name);
        return shown_;
    }

  private:
    bool terminal_ = outputIsTerminal();
    std::string shown_;
};

// Up to `count` words of `text`, separated by white space.
std::vector<std::string> firstWords(std::string_view text, std::size_t count);

// Every byte through the C library's tolower.
std::string toLower(std::string s);

}  // namespace ondrix::text
