/*
 * Reads small files through plain descriptors and turns numbers into text without touching any
 * stream's format.
 */
#include "system/pseudo_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ondrix::report {

bool readFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Done only after a successful open, so a failed call leaves the caller's text as it was.
    text.clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;  // a read error mid-file keeps what was read, as a stream would
        }
    }
    close(fd);
    return true;
}

std::string readFirstLine(const std::string& path) {
    std::string text;
    if (!readFile(path, text)) return "";
    std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so it fits with moderate `decimals`;
    // snprintf cuts off anything longer.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace ondrix::report
