#include "system/pseudo_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace ondrix::report {

bool readFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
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

std::optional<std::int64_t> integerPrefix(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) return std::nullopt;
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::size_t digits = at;
    constexpr std::uint64_t LIMIT = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value > LIMIT / 10 ? LIMIT + 1 : std::min(LIMIT + 1, value * 10 + (text[at] - '0'));
    if (at == digits) return std::nullopt;
    if (value > LIMIT)
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    auto result = static_cast<std::int64_t>(value);
    return negative ? -result : result;
}

std::string printable(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            ++i;  // U+0080 to U+009F: C1 controls such as CSI, in UTF-8
            shown += '?';
        } else {
            shown += byte < 0x20 || byte == 0x7f ? '?' : text[i];
        }
    }
    return shown;
}

std::string fixed(double value, int decimals) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace ondrix::report
