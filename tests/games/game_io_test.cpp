// Key decoding shared by the games.
#include "games/game_io.hpp"

#include <gtest/gtest.h>

#include <string>

#include "typed_bytes.hpp"

using namespace ondrix;
using testing_support::typedBytes;

// Feeds scripted bytes to readKey and compares the keys it returns, one call per expected key.
// Arrow sequences become single keys, and any other escape becomes KEY_ESCAPE, with the tail
// setting deciding how much of what follows is swallowed.
TEST(GameKeys, DecodesBytesArrowsAndLoneEscapes) {
    using enum game_io::EscapeTail;
    struct Case {
        std::string typed;
        std::vector<int> keys;
        game_io::EscapeTail tail = OneByte;
    };
    // For ESC O A the one-byte tail drops only the O, so A still arrives as a key; the two-byte
    // tail drops both.
    const Case cases[] = {
        {"", {game_io::KEY_NONE}},
        {"q", {'q', game_io::KEY_NONE}},
        {"\x03\xff", {3, 255}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D",
         {game_io::KEY_UP, game_io::KEY_DOWN, game_io::KEY_RIGHT, game_io::KEY_LEFT}},
        {"\x1b", {game_io::KEY_ESCAPE, game_io::KEY_NONE}},
        {"\x1b[", {game_io::KEY_ESCAPE, game_io::KEY_NONE}},
        {"\x1b[Zw", {game_io::KEY_ESCAPE, 'w'}},
        {"\x1bOAw", {game_io::KEY_ESCAPE, 'A', 'w'}},
        // F1 and F2 (ESC O P, ESC O Q) must not pause or quit where two bytes follow ESC.
        {"\x1bOPw\x1bOQ", {game_io::KEY_ESCAPE, 'w', game_io::KEY_ESCAPE}, TwoBytes},
        {"\x1b[D\x1bx", {game_io::KEY_LEFT, game_io::KEY_ESCAPE, game_io::KEY_NONE}, TwoBytes},
    };
    for (const Case& c : cases) {
        game_io::ByteSource source = typedBytes(c.typed);
        for (int key : c.keys) EXPECT_EQ(game_io::readKey(source, c.tail), key) << c.typed;
    }
    // Input ending inside a sequence still delivers the escape first; the next read reports the
    // end.
    game_io::ByteSource ended = typedBytes("\x1b[", KeyRead::Ended);
    EXPECT_EQ(game_io::readKey(ended), game_io::KEY_ESCAPE);
    EXPECT_EQ(game_io::readKey(ended), game_io::KEY_ENDED);
}
