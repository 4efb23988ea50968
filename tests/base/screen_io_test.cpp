// Key decoding shared by the games.
#include "base/screen_io.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/typed_bytes.hpp"

using namespace ondrix;
using testing_support::typedBytes;

// Each case reads a fresh source once per expected key, so a trailing KEY_NONE shows that no typed
// byte is left over. The tail sets how much of an unknown ESC O sequence goes with the Escape:
// OneByte drops just the O, so ESC O A w gives Escape, A, w, while TwoBytes drops O and P
// together.
TEST(GameKeys, DecodesBytesArrowsAndLoneEscapes) {
    using enum screen_io::EscapeTail;
    struct Case {
        std::string typed;
        // Bytes come back unsigned: 0xff must read as 255, not as a negative int.
        std::vector<int> keys;
        screen_io::EscapeTail tail = OneByte;
    };
    const Case cases[] = {
        {"", {screen_io::KEY_NONE}},
        {"q", {'q', screen_io::KEY_NONE}},
        {"\x03\xff", {3, 255}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D",
         {screen_io::KEY_UP, screen_io::KEY_DOWN, screen_io::KEY_RIGHT, screen_io::KEY_LEFT}},
        {"\x1b", {screen_io::KEY_ESCAPE, screen_io::KEY_NONE}},
        {"\x1b[", {screen_io::KEY_ESCAPE, screen_io::KEY_NONE}},
        {"\x1b[Zw", {screen_io::KEY_ESCAPE, 'w'}},
        {"\x1bOAw", {screen_io::KEY_ESCAPE, 'A', 'w'}},
        // F1 and F2 (ESC O P, ESC O Q) must not pause or quit where two bytes follow ESC.
        {"\x1bOPw\x1bOQ", {screen_io::KEY_ESCAPE, 'w', screen_io::KEY_ESCAPE}, TwoBytes},
        {"\x1b[D\x1bx",
         {screen_io::KEY_LEFT, screen_io::KEY_ESCAPE, screen_io::KEY_NONE},
         TwoBytes},
    };
    for (const Case& c : cases) {
        screen_io::ByteSource source = typedBytes(c.typed);
        for (int key : c.keys) EXPECT_EQ(screen_io::readKey(source, c.tail), key) << c.typed;
    }
    // Input ending inside an arrow sequence still yields its Escape first; the end is reported on
    // the next read.
    screen_io::ByteSource ended = typedBytes("\x1b[", KeyRead::Ended);
    EXPECT_EQ(screen_io::readKey(ended), screen_io::KEY_ESCAPE);
    EXPECT_EQ(screen_io::readKey(ended), screen_io::KEY_ENDED);
}
