#include "files/find_text.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "files/file_helpers.hpp"

namespace ondrix {
namespace {

using files::BufferedOut;

constexpr std::uintmax_t HUGE_FILE = 100 * 1024 * 1024;
constexpr std::uintmax_t MEBIBYTE = 1024 * 1024;

std::size_t readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "read");
    }
}

// Byte-wide counters over blocks short enough not to overflow them, which compilers turn into
// vector compares.
std::size_t countNewlines(const char* text, std::size_t size) {
    constexpr std::size_t LANES = 32;
    constexpr std::size_t BLOCK = 255 * LANES;
    std::size_t total = 0;
    while (size >= LANES) {
        std::size_t block = std::min(size, BLOCK) / LANES * LANES;
        unsigned char lanes[LANES] = {};
        for (std::size_t at = 0; at < block; at += LANES)
            for (std::size_t lane = 0; lane < LANES; ++lane) lanes[lane] += text[at + lane] == '\n';
        for (unsigned char count : lanes) total += count;
        text += block;
        size -= block;
    }
    return total + static_cast<std::size_t>(std::count(text, text + size, '\n'));
}

const char* findIn(const char* from, const char* to, std::string_view word) {
    return static_cast<const char*>(
        ::memmem(from, static_cast<std::size_t>(to - from), word.data(), word.size()));
}

const char* newlineIn(const char* from, const char* to) {
    return static_cast<const char*>(::memchr(from, '\n', static_cast<std::size_t>(to - from)));
}

// One pass over the file. The buffer holds the current line from its start, unless the line
// outgrew half the buffer: then only its tail is kept (enough for a match across the cut), and
// a matching line is copied again from the file.
class LineSearch {
  public:
    LineSearch(int fd, std::string_view word, std::ostream& out, std::size_t chunkSize)
        : fd_(fd), word_(word), out_(out), buffer_(std::max(chunkSize, 2 * word.size() + 2)) {}

    std::size_t run() {
        // A word with a line break in it lies in no line.
        if (word_.find('\n') != std::string_view::npos) return 0;
        for (;;) {
            std::size_t got = readSome(fd_, buffer_.data() + filled_, buffer_.size() - filled_);
            bool atEnd = got == 0;
            filled_ += got;
            const char* data = buffer_.data();
            const char* lastNewline = static_cast<const char*>(::memrchr(data, '\n', filled_));
            std::size_t complete = atEnd ? filled_ : lastNewline ? lastNewline - data + 1 : 0;
            if (complete > 0 || atEnd) scan(data, data + complete);
            if (atEnd) return matches_;
            carry(complete);
        }
    }

  private:
    // Handles the lines in [from, to): complete lines, and at the end the last one unfinished
    // (a final line break ends the last line rather than starting an empty one).
    void scan(const char* from, const char* to) {
        const char* at = from;
        if (longLineStart_ >= 0) {
            const char* newline = newlineIn(at, to);
            const char* end = newline ? newline : to;
            if (longLineMatched_ || findIn(at, end, word_))
                printFromFile(longLineStart_, offsetOf(end));
            longLineStart_ = -1;
            longLineMatched_ = false;
            if (!newline) return;
            ++line_;
            at = newline + 1;
        }
        while (at < to) {
            const char* hit = findIn(at, to, word_);
            if (!hit) {
                line_ += countNewlines(at, static_cast<std::size_t>(to - at));
                return;
            }
            const char* before =
                static_cast<const char*>(::memrchr(at, '\n', static_cast<std::size_t>(hit - at)));
            const char* start = before ? before + 1 : at;
            line_ += countNewlines(at, static_cast<std::size_t>(start - at));
            const char* newline = newlineIn(hit, to);
            const char* end = newline ? newline : to;
            printLine(start, end);
            if (!newline) return;
            ++line_;
            at = newline + 1;
        }
    }

    // Moves the unfinished line after `complete` to the front of the buffer.
    void carry(std::size_t complete) {
        char* data = buffer_.data();
        std::size_t tail = filled_ - complete;
        if (tail <= buffer_.size() / 2) {
            ::memmove(data, data + complete, tail);
            base_ += static_cast<off_t>(complete);
            filled_ = tail;
            return;
        }
        if (longLineStart_ < 0) longLineStart_ = base_ + static_cast<off_t>(complete);
        if (!longLineMatched_ && findIn(data + complete, data + filled_, word_))
            longLineMatched_ = true;
        std::size_t keep = word_.empty() ? 0 : word_.size() - 1;
        ::memmove(data, data + filled_ - keep, keep);
        base_ += static_cast<off_t>(filled_ - keep);
        filled_ = keep;
    }

    off_t offsetOf(const char* at) const { return base_ + (at - buffer_.data()); }

    void printLine(const char* start, const char* end) {
        ++matches_;
        out_ << "  Line " << line_ << ": "
             << std::string_view(start, static_cast<std::size_t>(end - start)) << '\n';
    }

    void printFromFile(off_t from, off_t to) {
        ++matches_;
        out_ << "  Line " << line_ << ": ";
        std::vector<char> piece(std::min<off_t>(to - from, 1 << 16));
        while (from < to) {
            std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - from, piece.size()));
            ssize_t got = ::pread(fd_, piece.data(), want, from);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::system_error(errno, std::generic_category(), "pread");
            if (got == 0) break;
            out_ << std::string_view(piece.data(), static_cast<std::size_t>(got));
            from += got;
        }
        out_ << '\n';
    }

    int fd_;
    std::string_view word_;
    BufferedOut out_;
    std::vector<char> buffer_;
    std::size_t filled_ = 0;
    off_t base_ = 0;  // file offset of the buffer's first byte
    std::size_t line_ = 1;
    std::size_t matches_ = 0;
    off_t longLineStart_ = -1;
    bool longLineMatched_ = false;
};

class FileCloser {
  public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { ::close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    int fd_;
};

std::system_error notAFile() {
    return std::system_error(std::make_error_code(std::errc::invalid_argument), "not a file");
}

// Only a regular file is searched: a folder has no lines, and a FIFO or device could block the
// shell or never end. O_NONBLOCK keeps the open from waiting should one appear meanwhile.
void searchFile(const std::string& word, const std::string& name) {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            throw std::system_error(errno, std::generic_category());
        std::cout << "File not found, captain!\n";
        return;
    }
    if (!S_ISREG(info.st_mode)) throw notAFile();
    auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > HUGE_FILE)
        std::cout << "Whoa, that file is huge (" << size / MEBIBYTE
                  << " MB). Proceeding with caution...\n"
                  << std::flush;
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::cout << "Could not open file.\n";
        return;
    }
    FileCloser closer(fd);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw notAFile();
    if (find_text::detail::searchLines(fd, word, std::cout) == 0)
        std::cout << "No matches found for '" << word << "'.\n";
}

}  // namespace

namespace find_text::detail {

std::size_t searchLines(int fd, std::string_view word, std::ostream& out, std::size_t chunkSize) {
    return LineSearch(fd, word, out, chunkSize).run();
}

}  // namespace find_text::detail

void findText(std::string line) {
    std::vector<std::string> words =
        text::firstWords(std::string_view(line).substr(std::min<std::size_t>(9, line.size())), 2);
    if (words.size() < 2) {
        std::cout << "Usage: findtext <word> <filename>\n" << std::flush;
        return;
    }
    try {
        searchFile(words[0], words[1]);
    } catch (const std::exception&) {
        std::cout << "Error reading file, womp womp.\n";
    }
    std::cout << std::flush;
}

}  // namespace ondrix
