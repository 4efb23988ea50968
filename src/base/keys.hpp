// Whole keys from a stream of bytes: a UTF-8 character arrives as one key, and an escape
// sequence (CSI or SS3, with its parameters) is read to its final byte, so no part of one is
// ever taken for typed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/screen_io.hpp"
#include "base/terminal.hpp"

namespace ondrix::keys {

enum Code : int {
    NONE = screen_io::KEY_NONE,    // nothing arrived before the source's time-out
    ENDED = screen_io::KEY_ENDED,  // input is over for good
    ESCAPE = screen_io::KEY_ESCAPE,
    TEXT = 256,  // one character in `Key::text`: printable ASCII, UTF-8, or one invalid byte
    UP = screen_io::KEY_UP,
    DOWN = screen_io::KEY_DOWN,
    LEFT = screen_io::KEY_LEFT,
    RIGHT = screen_io::KEY_RIGHT,
    HOME = 1004,
    END,
    DELETE,
    PAGE_UP,
    PAGE_DOWN,
    OTHER,  // a sequence with no use here: function keys, Insert, Shift+Tab, ...
};

// Keys held with another, as far as a terminal tells them.
enum Modifier : unsigned {
    SHIFT = 1,
    ALT = 2,
    CTRL = 4,
};

// A control byte (below 32, or 127) comes as its own code.
struct Key {
    int code = NONE;
    std::string text;
    // ALT for a key sent after an ESC, as terminals send Alt+x (and Esc typed at once before a
    // key looks the same); any of them from a sequence's modifier, as in ESC [ 1 ; 5 C for
    // Ctrl+Right.
    unsigned modifiers = 0;
};

class KeyReader {
  public:
    explicit KeyReader(screen_io::ByteSource source) : source_(std::move(source)) {}

    Key next();
    // How many bytes read ahead, that belong to the next keys, wait here. A key is never read
    // past a control byte that ends it, so none wait after Enter.
    std::size_t holding() const { return held_.size(); }

  private:
    KeyRead pull(char& byte);
    // Gives bytes back, to be read again before anything new.
    void unread(std::string_view bytes) { held_.append(bytes.rbegin(), bytes.rend()); }
    Key startingWith(char byte);
    Key character(char lead);
    Key escape();
    Key singleShift();
    Key controlSequence();

    screen_io::ByteSource source_;
    std::string held_;  // the next byte last
};

// Standard input read in blocks: a paste costs one read(2) per block, not one per byte.
class InputBuffer {
  public:
    KeyRead next(char& byte);
    // Whether a byte can be had without waiting.
    bool waiting() const;

  private:
    char block_[1 << 16];
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

}  // namespace ondrix::keys
