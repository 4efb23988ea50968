#include "base/keys.hpp"

#include "base/utf8.hpp"

namespace ondrix::keys {
namespace {

Key code(int value) {
    return Key{value, {}, 0};
}

int finalKey(char final) {
    if (final == 'H') return HOME;
    if (final == 'F') return END;
    int arrow = screen_io::arrowKey(final);
    return arrow == screen_io::KEY_ESCAPE ? OTHER : arrow;
}

// The number a sequence's parameter starts with; 0 for none.
int leadingNumber(std::string_view parameter) {
    int number = 0;
    for (char digit : parameter) {
        if (digit < '0' || digit > '9' || number > 99) break;
        number = number * 10 + (digit - '0');
    }
    return number;
}

// ESC [ number ~, as the editing keys send it.
int tildeKey(std::string_view parameters) {
    switch (leadingNumber(parameters)) {
        case 1:
        case 7:
            return HOME;
        case 4:
        case 8:
            return END;
        case 3:
            return DELETE;
        case 5:
            return PAGE_UP;
        case 6:
            return PAGE_DOWN;
        default:
            return OTHER;
    }
}

// The second parameter is one more than the modifier bits: ESC [ 1 ; 5 C is Ctrl+Right.
unsigned modifiersIn(std::string_view parameters) {
    std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return 0;
    int number = leadingNumber(parameters.substr(semicolon + 1));
    return number >= 2 && number <= 16 ? static_cast<unsigned>(number - 1) : 0;
}

bool finalByte(char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

KeyRead KeyReader::pull(char& byte) {
    if (held_.empty()) return source_(byte);
    byte = held_.back();
    held_.pop_back();
    return KeyRead::Byte;
}

Key KeyReader::next() {
    char byte = 0;
    KeyRead got = pull(byte);
    if (got == KeyRead::Nothing) return code(NONE);
    if (got == KeyRead::Ended) return code(ENDED);
    if (byte == ESCAPE) return escape();
    return startingWith(byte);
}

Key KeyReader::startingWith(char byte) {
    auto value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) return code(value);
    return character(byte);
}

// The bytes of one character; an invalid or cut-short sequence gives its first byte alone and
// leaves the rest to be read as keys of their own.
Key KeyReader::character(char lead) {
    std::string bytes(1, lead);
    const auto length =
        static_cast<std::size_t>(utf8::leadLength(static_cast<unsigned char>(lead)));
    char byte = 0;
    while (bytes.size() < length && pull(byte) == KeyRead::Byte) {
        if (!utf8::continuation(static_cast<unsigned char>(byte))) {
            unread({&byte, 1});
            break;
        }
        bytes += byte;
    }
    std::size_t valid = utf8::characterLength(bytes, 0);
    unread(std::string_view(bytes).substr(valid));
    bytes.resize(valid);
    return Key{TEXT, std::move(bytes), 0};
}

// A lone ESC is the Escape key; ESC ESC is Escape followed by another escape.
Key KeyReader::escape() {
    char byte = 0;
    if (pull(byte) != KeyRead::Byte) return code(ESCAPE);
    if (byte == '[') return controlSequence();
    if (byte == 'O') return singleShift();
    if (byte == ESCAPE) {
        unread({&byte, 1});
        return code(ESCAPE);
    }
    // Alt with a key: the whole key goes with it.
    Key key = startingWith(byte);
    key.modifiers = ALT;
    return key;
}

// SS3: the arrows and Home/End in application mode, F1 to F4.
Key KeyReader::singleShift() {
    char byte = 0;
    if (pull(byte) != KeyRead::Byte) return code(OTHER);
    if (finalByte(byte)) return code(finalKey(byte));
    unread({&byte, 1});
    return code(OTHER);
}

// CSI: parameter and intermediate bytes up to a final byte.
Key KeyReader::controlSequence() {
    std::string parameters;
    char byte = 0;
    for (;;) {
        if (pull(byte) != KeyRead::Byte) return code(OTHER);
        if (byte >= 0x20 && byte <= 0x3F) {
            if (parameters.size() < 16) parameters += byte;
            continue;
        }
        if (!finalByte(byte)) {  // not part of a sequence: the start of the next key
            unread({&byte, 1});
            return code(OTHER);
        }
        // The Linux console's F1 to F5 are ESC [ [ A to E.
        if (byte == '[' && parameters.empty()) {
            if (pull(byte) == KeyRead::Byte && !finalByte(byte)) unread({&byte, 1});
            return code(OTHER);
        }
        Key key = code(byte == '~' ? tildeKey(parameters) : finalKey(byte));
        key.modifiers = modifiersIn(parameters);
        return key;
    }
}

KeyRead InputBuffer::next(char& byte) {
    if (at_ == end_) {
        std::size_t got = 0;
        if (KeyRead outcome = readBytes(block_, sizeof block_, got); outcome != KeyRead::Byte)
            return outcome;
        at_ = 0;
        end_ = got;
    }
    byte = block_[at_++];
    return KeyRead::Byte;
}

bool InputBuffer::waiting() const {
    return at_ < end_ || inputReady(0);
}

}  // namespace ondrix::keys
