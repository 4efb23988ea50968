// UTF-8 by character: where characters start and end, and how many columns a terminal gives
// them. An invalid byte counts as one character of its own, one column wide, so it can be shown,
// stepped over and kept unchanged.
#pragma once

#include <cstddef>
#include <string_view>

namespace ondrix::utf8 {

// Whether the byte can only follow a lead byte (10xxxxxx).
bool continuation(unsigned char byte);

// Bytes a sequence with this lead byte has (1 to 4); 0 when the byte cannot start one.
int leadLength(unsigned char lead);

// Bytes of the character at `at`: the whole sequence when it is valid UTF-8 (no overlong
// forms, surrogates or values past U+10FFFF), else 1.
std::size_t characterLength(std::string_view text, std::size_t at);

// Whether the character at `at` is valid UTF-8 (an ASCII byte is).
bool validAt(std::string_view text, std::size_t at);

// Start of the character that ends at `at` (the one before it); 0 at the start.
std::size_t previousStart(std::string_view text, std::size_t at);

// Start of the character that holds the byte at `at`: `at` itself when a character starts
// there. Joining texts can make one valid character of bytes that were invalid apart; this
// finds its start again.
std::size_t characterStart(std::string_view text, std::size_t at);

// The code point of the valid character at `at`.
char32_t decode(std::string_view text, std::size_t at);

// Terminal columns of a code point: 0 for combining marks and zero-width characters, 2 for wide
// ones (CJK, Hangul, full-width forms, most emoji), 1 otherwise.
int columns(char32_t codePoint);

// Columns of the character at `at`; an invalid byte takes 1.
int columnsAt(std::string_view text, std::size_t at);

}  // namespace ondrix::utf8
