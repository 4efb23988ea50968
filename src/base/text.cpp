/*
 * Parses leading integers, splits words, lowers case and masks control characters. The masking
 * walks the text one character at a time with the utf8 helpers, which count a malformed byte as a
 * character of length 1, so any input is consumed to its end.
 */
#include "base/text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "base/utf8.hpp"

namespace ondrix::text {

std::optional<std::int64_t> integerPrefix(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) return std::nullopt;
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::size_t digits = at;
    constexpr std::uint64_t LIMIT = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    // The value sticks at LIMIT + 1 once exceeded, so further digits cannot wrap it around.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value > LIMIT / 10 ? LIMIT + 1 : std::min(LIMIT + 1, value * 10 + (text[at] - '0'));
    if (at == digits) return std::nullopt;
    // LIMIT + 1 is also the magnitude of the smallest int64, so "-9223372036854775808" comes out
    // exact here without negating an int64 that cannot hold it.
    if (value > LIMIT)
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    auto result = static_cast<std::int64_t>(value);
    return negative ? -result : result;
}

// Tab and newline become '?' as well. A C1 control in two bytes, C2 9B, gives a single '?', while
// a stray byte from 0xA0 up passes unchanged.
std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : utf8::characterLength(text, i);
        // C1 controls: U+0080 to U+009F in UTF-8, or such a byte alone, which an 8-bit
        // terminal takes for one (0x9B is CSI).
        bool control = byte < 0x20 || byte == 0x7f ||
                       (length > 1 ? utf8::decode(text, i) < 0xa0 : byte >= 0x80 && byte < 0xa0);
        if (control)
            shown += '?';
        else
            shown.append(text, i, length);
        i += length;
    }
    return shown;
}

bool outputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::string forTerminal(std::string_view text) {
    return outputIsTerminal() ? printable(text) : std::string(text);
}

std::vector<std::string> firstWords(std::string_view text, std::size_t count) {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string> words;
    std::size_t at = 0;
    while (words.size() < count) {
        while (at < text.size() && isSpace(text[at])) ++at;
        // Trailing blanks end the search here without adding an empty word.
        if (at == text.size()) break;
        std::size_t start = at;
        while (at < text.size() && !isSpace(text[at])) ++at;
        words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

std::string toLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace ondrix::text
