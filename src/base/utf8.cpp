/*
 * Steps through UTF-8 text in both directions, decodes it and measures how many terminal columns a
 * character takes. characterLength() is the one judge of what is well formed, and the stepping and
 * decoding functions build on it. A malformed sequence is never an error: its first byte counts as
 * a character of length 1, so callers always move on. Widths come from two sorted range tables
 * searched by bisection.
 */
#include "base/utf8.hpp"

#include <algorithm>
#include <iterator>

namespace ondrix::utf8 {
namespace {

// Both ends belong to the range, so a single character has `first` equal to `last`.
struct Range {
    char32_t first, last;
};

// Needs sorted ranges that do not overlap. For 0x0301 the search stops at the range starting at
// 0x0483, and the one before it, 0x0300 to 0x036F, holds the value; 0x0400 stops at the same place
// but lies past 0x036F.
bool inRanges(char32_t codePoint, const Range* begin, const Range* end) {
    const Range* found =
        std::upper_bound(begin, end, codePoint,
                         [](char32_t value, const Range& range) { return value < range.first; });
    // When the value lies below the first range there is no earlier range to look at.
    return found != begin && codePoint <= (found - 1)->last;
}

// Sorted; the marks terminals draw over the character before them.
constexpr Range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},   {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},   {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948},   {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Sorted; East Asian wide and full-width characters, and the emoji blocks.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

}  // namespace

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

int leadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they get 0 like a continuation
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// `at` must be below the size of `text`. A result of 1 means either ASCII or a byte that begins no
// valid sequence; validAt() tells the two apart.
std::size_t characterLength(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    int length = leadLength(lead);
    // Checked before the later bytes are read, so a sequence cut off by the end of the text counts
    // byte by byte.
    if (length <= 1 || at + static_cast<std::size_t>(length) > text.size()) return 1;
    auto second = static_cast<unsigned char>(text[at + 1]);
    if (!continuation(second)) return 1;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 1;
    for (int i = 2; i < length; ++i)
        if (!continuation(static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)])))
            return 1;
    return static_cast<std::size_t>(length);
}

bool validAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) < 0x80 || characterLength(text, at) > 1;
}

// The length must match the distance exactly, so that the character found ends at `at`. In 61 C3
// A9 with `at` 3, three bytes back is 'a' with length 1, and two bytes back is C3 with length 2,
// giving 1.
std::size_t previousStart(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    // A valid sequence ending at `at` starts at most three bytes before its last byte.
    for (std::size_t back = std::min<std::size_t>(4, at); back > 1; --back)
        if (characterLength(text, at - back) == back) return at - back;
    // ASCII or a malformed byte: one byte back.
    return at - 1;
}

// Moves an offset inside a character back to its start and leaves other offsets alone. In E2 82 AC
// with `at` 2, one back has length 1 and does not reach past `at`; two back has length 3 and does,
// giving 0.
std::size_t characterStart(std::string_view text, std::size_t at) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, at); ++back)
        if (characterLength(text, at - back) > back) return at - back;
    return at;
}

char32_t decode(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = characterLength(text, at);
    // A malformed byte comes back as its own value, so 0x9B alone decodes to 0x9B.
    if (length == 1) return lead;
    // The shift leaves the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return value;
}

// Whatever neither table lists counts as one column, control characters included.
int columns(char32_t codePoint) {
    if (inRanges(codePoint, std::begin(ZERO_WIDTH), std::end(ZERO_WIDTH))) return 0;
    if (inRanges(codePoint, std::begin(WIDE), std::end(WIDE))) return 2;
    return 1;
}

// A malformed byte takes one column, in step with its length of 1.
int columnsAt(std::string_view text, std::size_t at) {
    return validAt(text, at) ? columns(decode(text, at)) : 1;
}

}  // namespace ondrix::utf8
