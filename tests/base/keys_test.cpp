// Whole keys out of byte streams as terminals send them.
#include "base/keys.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

std::string modifiersOf(const keys::Key& key) {
    std::string named;
    if (key.modifiers & keys::SHIFT) named += "Shift+";
    if (key.modifiers & keys::ALT) named += "Alt+";
    if (key.modifiers & keys::CTRL) named += "Ctrl+";
    return named;
}

// What the reader made of `bytes`, one entry per key: a name for a code, the bytes for text,
// after the modifiers held with it. "|" in `bytes` is a read that finds nothing (the terminal's
// time-out); the end is the end of input.
std::vector<std::string> keysOf(const std::string& bytes) {
    std::deque<char> script(bytes.begin(), bytes.end());
    keys::KeyReader reader([&script](char& byte) {
        if (script.empty()) return KeyRead::Ended;
        byte = script.front();
        script.pop_front();
        return byte == '|' ? KeyRead::Nothing : KeyRead::Byte;
    });
    std::vector<std::string> seen;
    for (keys::Key key = reader.next(); key.code != keys::ENDED; key = reader.next()) {
        switch (key.code) {
            case keys::TEXT:
                seen.push_back(key.text);
                break;
            case keys::NONE:
                break;
            case keys::ESCAPE:
                seen.push_back("Esc");
                break;
            case keys::UP:
                seen.push_back("Up");
                break;
            case keys::DOWN:
                seen.push_back("Down");
                break;
            case keys::LEFT:
                seen.push_back("Left");
                break;
            case keys::RIGHT:
                seen.push_back("Right");
                break;
            case keys::HOME:
                seen.push_back("Home");
                break;
            case keys::END:
                seen.push_back("End");
                break;
            case keys::DELETE:
                seen.push_back("Delete");
                break;
            case keys::PAGE_UP:
                seen.push_back("PgUp");
                break;
            case keys::PAGE_DOWN:
                seen.push_back("PgDn");
                break;
            case keys::OTHER:
                seen.push_back("other");
                break;
            default:
                seen.push_back("^" + std::to_string(key.code));
        }
        if (key.code != keys::NONE) seen.back().insert(0, modifiersOf(key));
    }
    return seen;
}

using Keys = std::vector<std::string>;

TEST(Keys, EscapeSequencesAreReadWhole) {
    const struct {
        std::string bytes;
        Keys keys;
    } cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
        {"\x1bOA\x1bOD\x1bOH\x1bOF", {"Up", "Left", "Home", "End"}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"Home", "End", "Home", "End", "Home", "End"}},
        {"a\x1b[3~b\x1b[5~\x1b[6~", {"a", "Delete", "b", "PgUp", "PgDn"}},
        {"\x1b[1;5C\x1b[3;2~\x1b[1;3A\x1b[1;8D\x1b[5;7~",
         {"Ctrl+Right", "Shift+Delete", "Alt+Up", "Shift+Alt+Ctrl+Left", "Alt+Ctrl+PgUp"}},
        {"\x1b[1;1C\x1b[1;99C\x1b[2C", {"Right", "Right", "Right"}},  // no modifier
        {"\x1b[15~\x1b[24~x", {"other", "other", "x"}},
        {"\x1bOP\x1bOQ\x1b[2~\x1b[Z", {"other", "other", "other", "other"}},
        {"\x1b[[A\x1b[[Ez", {"other", "other", "z"}},  // the Linux console's F1, F5
        {"\x1b[[\r", {"other", "^13"}},
        {"\x1bx\x1b\xc3\xa9y\x1b\x7f\x1b\x05",
         {"Alt+x", "Alt+\xc3\xa9", "y", "Alt+^127", "Alt+^5"}},
        {"\x1b\xc3z", {"Alt+\xc3", "z"}},
        {"\x1b|a", {"Esc", "a"}},
        {"\x1b\x1b[A", {"Esc", "Up"}},
        {"\x1b[12|z", {"other", "z"}},  // cut short
        {"\x1b[1\rz", {"other", "^13", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.bytes;
}

TEST(Keys, CharactersAreReadWhole) {
    const struct {
        std::string bytes;
        Keys keys;
    } cases[] = {
        {"a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80",
         {"a", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}},
        {"\t\r\x7f\x01", {"^9", "^13", "^127", "^1"}},
        {"\xc3z", {"\xc3", "z"}},                     // a lead byte cut short
        {"\xe4\xb8|\xad", {"\xe4", "\xb8", "\xad"}},  // bytes apart in time stay apart
        {"\xa9\xff", {"\xa9", "\xff"}},
        {"\xe0\x80\x80", {"\xe0", "\x80", "\x80"}},  // overlong
        {"\xc3\x1b[A", {"\xc3", "Up"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.bytes;
}

// The line editor reads keys straight from the terminal: what follows an Enter must stay
// unread for whoever reads next, whatever came before it.
TEST(Keys, NoKeyIsReadPastTheControlByteAfterIt) {
    for (std::string before : {"", "a", "\xe4\xb8", "\xc3", "\x1b", "\x1b\x1b", "\x1b[", "\x1b[1;5",
                               "\x1b[[", "\x1bO", "\x1b\xe4"}) {
        const std::string bytes = before + "\r" + "more";
        std::size_t pulled = 0;
        keys::KeyReader reader([&](char& byte) {
            if (pulled == bytes.size()) return KeyRead::Ended;
            byte = bytes[pulled++];
            return KeyRead::Byte;
        });
        keys::Key key;
        for (int tries = 0; tries < 8 && key.code != '\r'; ++tries) key = reader.next();
        EXPECT_EQ(key.code, '\r') << before;
        EXPECT_EQ(pulled, before.size() + 1) << before;
        EXPECT_EQ(reader.holding(), 0u) << before;
    }
}

}  // namespace
