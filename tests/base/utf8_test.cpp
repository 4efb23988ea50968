/*
 * Checks the UTF-8 helpers on short byte strings: the length and terminal columns of a character,
 * the start of the one before or around an offset, and its code point. The tests share one rule: a
 * byte that begins no valid sequence is a character of its own, one byte long and one column wide,
 * so stepping through malformed text still advances. Texts are written as escaped bytes so that
 * offsets can be counted by hand.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace utf8 = ondrix::utf8;

namespace {

struct CharacterCase {
    std::string text;
    std::size_t length;  // of the character at 0
    int columns;
};

TEST(Utf8, CharacterLengthAndColumns) {
    const CharacterCase cases[] = {
        {"a", 1, 1},
        {"\xc3\xa9", 2, 1},          // é
        {"\xe4\xb8\xad", 3, 2},      // a CJK character
        {"\xf0\x9f\x98\x80", 4, 2},  // an emoji
        {"\xcc\x81", 2, 0},          // a combining accent
        {"\xc3", 1, 1},              // a lead byte cut short
        {"\xa9", 1, 1},              // a lone continuation byte
        {"\xc0\xaf", 1, 1},          // an overlong '/'
        {"\xed\xa0\x80", 1, 1},      // a surrogate
        {"\xf4\x90\x80\x80", 1, 1},  // past U+10FFFF
        {"\xe4\xb8", 1, 1},          // three-byte sequence cut short
    };
    for (const CharacterCase& c : cases) {
        EXPECT_EQ(utf8::characterLength(c.text, 0), c.length) << c.text;
        EXPECT_EQ(utf8::columnsAt(c.text, 0), c.columns) << c.text;
    }
}

TEST(Utf8, PreviousStartStepsBackOverWholeCharacters) {
    // Characters start at 0, 1, 3, 6, 10 (a stray continuation byte) and 11; the size is 12.
    const std::string text = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xa9z";
    const std::size_t starts[] = {0, 1, 3, 6, 10, 11};
    for (std::size_t i = 1; i < std::size(starts); ++i)
        EXPECT_EQ(utf8::previousStart(text, starts[i]), starts[i - 1]) << i;
    EXPECT_EQ(utf8::previousStart(text, text.size()), 11u);
    // Nothing precedes offset 0, so the answer stays 0 instead of wrapping round.
    EXPECT_EQ(utf8::previousStart(text, 0), 0u);
}

TEST(Utf8, CharacterStartFindsTheCharacterHoldingAByte) {
    const std::string text = "a\xe4\xb8\xad\xa9\xf0\x9f\x98\x80";
    // One entry for each byte offset and one for the end: bytes 1 to 3 belong to the character at
    // 1, byte 4 stands alone, bytes 5 to 8 share 5, and the end, 9, is its own start.
    const std::size_t starts[] = {0, 1, 1, 1, 4, 5, 5, 5, 5, 9};
    for (std::size_t at = 0; at <= text.size(); ++at)
        EXPECT_EQ(utf8::characterStart(text, at), starts[at]) << at;
}

TEST(Utf8, DecodeGivesTheCodePoint) {
    EXPECT_EQ(utf8::decode("\xc3\xa9", 0), U'\u00e9');
    EXPECT_EQ(utf8::decode("\xe4\xb8\xad", 0), U'\u4e2d');
    EXPECT_EQ(utf8::decode("\xf0\x9f\x98\x80", 0), U'\U0001F600');
}

}  // namespace
