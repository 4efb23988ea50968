// The terminal's control sequences that the built-ins share, named once.
#pragma once

#include <string>
#include <string_view>

namespace ondrix::seq {

constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view ALTERNATE_SCREEN_ON = "\x1b[?1049h";
constexpr std::string_view ALTERNATE_SCREEN_OFF = "\x1b[?1049l";
constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
constexpr std::string_view CLEAR_SCROLLBACK = "\x1b[3J";
constexpr std::string_view CURSOR_HOME = "\x1b[H";
constexpr std::string_view CLEAR_LINE_END = "\x1b[K";
constexpr std::string_view CLEAR_SCREEN_END = "\x1b[J";
constexpr std::string_view INVERSE_ON = "\x1b[7m";
constexpr std::string_view INVERSE_OFF = "\x1b[27m";
constexpr std::string_view RESET_ATTRIBUTES = "\x1b[0m";

// Appends the move of the cursor to `row` and `column`, both counted from 1.
inline void appendCursorTo(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

}  // namespace ondrix::seq
