/*
 * Turns terminal bytes into key codes and pushes whole frames out to standard output. Decoding
 * takes its bytes from a caller's source, so it does no reading of its own.
 */
#include "base/screen_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace ondrix::screen_io {

int arrowKey(char final) {
    switch (final) {
        case 'A':
            return KEY_UP;
        case 'B':
            return KEY_DOWN;
        case 'C':
            return KEY_RIGHT;
        case 'D':
            return KEY_LEFT;
        default:
            return KEY_ESCAPE;
    }
}

int readKey(const ByteSource& next, EscapeTail tail) {
    char byte = 0;
    KeyRead got = next(byte);
    if (got == KeyRead::Nothing) return KEY_NONE;
    if (got == KeyRead::Ended) return KEY_ENDED;
    // Through unsigned char, byte 0xFF is 255 and cannot be mistaken for the negative KEY_NONE.
    if (byte != KEY_ESCAPE) return static_cast<unsigned char>(byte);

    if (next(byte) != KeyRead::Byte) return KEY_ESCAPE;
    const bool bracket = byte == '[';
    // For ESC O P, OneByte stops here and P is read as the next key; TwoBytes goes on to swallow P
    // as well.
    if (!bracket && tail == EscapeTail::OneByte) return KEY_ESCAPE;
    if (next(byte) != KeyRead::Byte || !bracket) return KEY_ESCAPE;
    return arrowKey(byte);
}

void sendFrame(std::string_view frame) {
    std::cout.flush();
    while (!frame.empty()) {
        ssize_t written = write(STDOUT_FILENO, frame.data(), frame.size());
        if (written > 0) {
            frame.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output is full for now: wait up to a second for room, then try again with what
            // is still unsent.
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 1000);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // Gone or full: std::cout meets the same failure, and the shell hears of it there.
            std::cout.write(frame.data(), static_cast<std::streamsize>(frame.size())).flush();
            return;
        }
    }
}

void seedFromClock() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

}  // namespace ondrix::screen_io
