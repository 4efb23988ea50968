#include "files/find_text.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "files/file_helpers.hpp"

namespace ondrix {
namespace {

using files::BufferedOut;
using files::readSome;

constexpr std::uintmax_t HUGE_FILE = 100 * 1024 * 1024;
constexpr std::uintmax_t MEBIBYTE = 1024 * 1024;

std::size_t countNewlines(const char* from, const char* to) {
    return static_cast<std::size_t>(std::count(from, to, '\n'));
}

#if defined(__SSE2__)
inline __m128i sixteenBytes(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The sum of sixteen byte-wide counters.
inline std::size_t sumOf(__m128i counts) {
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

// The first place in [from, to) where `word` starts, or null; adds the line breaks before it
// (or in the whole range) to `newlines`, in the same pass, since most lines hold no match.
// Places are tested sixteen at a time by the word's first and last bytes, sixty-four per step,
// and only those that pass are compared whole: a word's first and last bytes together are rare
// enough that few do.
const char* findIn(const char* from, const char* to, std::string_view word, std::size_t& newlines) {
    std::size_t size = word.size();
    auto counted = [&](const char* start, const char* found) {
        newlines += countNewlines(start, found ? found : to);
        return found;
    };
    if (size == 0) return from;
    if (static_cast<std::size_t>(to - from) < size) return counted(from, nullptr);
    const char* lastStart = to - size;  // the last place a whole word fits
    const char* at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(word.front());
    const __m128i last = _mm_set1_epi8(word.back());
    const __m128i newline = _mm_set1_epi8('\n');
    auto wholeWordIn = [&](const char* block, __m128i candidates) -> const char* {
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(candidates)); bits != 0;
             bits &= bits - 1) {
            const char* start = block + __builtin_ctz(bits);
            if (size <= 2 || std::memcmp(start + 1, word.data() + 1, size - 2) == 0) return start;
        }
        return nullptr;
    };
    // Byte-wide counters of line breaks, summed before any of them could pass 255.
    __m128i counts = _mm_setzero_si128();
    for (int steps = 1; at + 63 <= lastStart; at += 64, ++steps) {
        __m128i bytes[4], matches[4];
        for (int q = 0; q < 4; ++q) {
            bytes[q] = sixteenBytes(at + 16 * q);
            matches[q] = _mm_and_si128(_mm_cmpeq_epi8(bytes[q], first),
                                       _mm_cmpeq_epi8(sixteenBytes(at + 16 * q + size - 1), last));
        }
        __m128i any = _mm_or_si128(_mm_or_si128(matches[0], matches[1]),
                                   _mm_or_si128(matches[2], matches[3]));
        if (_mm_movemask_epi8(any) != 0)
            for (int q = 0; q < 4; ++q)
                if (const char* found = wholeWordIn(at + 16 * q, matches[q])) {
                    newlines += sumOf(counts);
                    return counted(at, found);
                }
        for (__m128i block : bytes) counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, newline));
        if (steps % 63 == 0) {
            newlines += sumOf(counts);
            counts = _mm_setzero_si128();
        }
    }
    newlines += sumOf(counts);
    const char* rest = at;
    for (; at + 15 <= lastStart; at += 16) {
        __m128i matches = _mm_and_si128(_mm_cmpeq_epi8(sixteenBytes(at), first),
                                        _mm_cmpeq_epi8(sixteenBytes(at + size - 1), last));
        if (const char* found = wholeWordIn(at, matches)) return counted(rest, found);
    }
    from = rest;
#endif
    for (; at <= lastStart; ++at)
        if (at[0] == word.front() && std::memcmp(at + 1, word.data() + 1, size - 1) == 0)
            return counted(from, at);
    return counted(from, nullptr);
}

// Whether the word lies in [from, to), a piece of one line.
bool holds(const char* from, const char* to, std::string_view word) {
    std::size_t none = 0;  // no line break within a line
    return findIn(from, to, word, none) != nullptr;
}

const char* newlineIn(const char* from, const char* to) {
    return static_cast<const char*>(::memchr(from, '\n', static_cast<std::size_t>(to - from)));
}

// Reading a mapped file past an end that another program moved back (a log truncated by its
// rotation) raises SIGBUS; within the mapping being searched, that ends the search. The jump
// leaves only the scanning frames, which hold nothing to destroy.
sigjmp_buf truncatedJump;
const char* watchedBegin = nullptr;
const char* watchedEnd = nullptr;

void onBusError(int signal, siginfo_t* info, void*) {
    auto* at = static_cast<const char*>(info->si_addr);
    if (at >= watchedBegin && at < watchedEnd) siglongjmp(truncatedJump, 1);
    ::signal(signal, SIG_DFL);  // not ours: the fault comes again, with the default action
}

// Catches SIGBUS within [begin, end) for its lifetime.
class BusErrorCatch {
  public:
    BusErrorCatch(const char* begin, const char* end) {
        watchedBegin = begin;
        watchedEnd = end;
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous_);
    }
    ~BusErrorCatch() {
        ::sigaction(SIGBUS, &previous_, nullptr);
        watchedBegin = watchedEnd = nullptr;
    }
    BusErrorCatch(const BusErrorCatch&) = delete;
    BusErrorCatch& operator=(const BusErrorCatch&) = delete;

  private:
    struct sigaction previous_ {};
};

// One pass over the file, mapped where it can be, read otherwise. When read, the buffer holds
// the current line from its start, unless the line outgrew half the buffer: then only its tail
// is kept (enough for a match across the cut), and a matching line is copied again from the
// file.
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

    // The file mapped instead of read, so that nothing is copied; none when it cannot be
    // mapped (a pseudo-file, whose size says 0). Throws std::system_error when the file is cut
    // short meanwhile.
    std::optional<std::size_t> runMapped(std::size_t sliceSize) {
        struct stat info;
        if (::fstat(fd_, &info) != 0 || info.st_size <= 0) return std::nullopt;
        auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) return std::nullopt;
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        const char* begin = static_cast<const char*>(mapped);
        bool cutShort = false;
        {
            BusErrorCatch catchTruncation(begin, begin + size);
            if (sigsetjmp(truncatedJump, 1) == 0)
                scanMapped(begin, begin + size, sliceSize);
            else
                cutShort = true;
        }
        ::munmap(mapped, size);
        if (cutShort) throw std::system_error(EIO, std::generic_category(), "file cut short");
        return matches_;
    }

  private:
    // Slices of whole lines, each searched while it is in the cache; the pages behind are given
    // back, so memory stays flat however large the file.
    void scanMapped(const char* begin, const char* end, std::size_t sliceSize) {
        if (word_.find('\n') != std::string_view::npos) return;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (const char* at = begin; at < end;) {
            const char* cut = end;
            if (static_cast<std::size_t>(end - at) > sliceSize) {
                const char* newline = static_cast<const char*>(::memrchr(at, '\n', sliceSize));
                if (!newline) newline = newlineIn(at + sliceSize, end);
                cut = newline ? newline + 1 : end;
            }
            scan(at, cut);
            std::size_t done = static_cast<std::size_t>(cut - begin) / page * page;
            ::madvise(const_cast<char*>(begin), done, MADV_DONTNEED);
            at = cut;
        }
    }

    // Handles the lines in [from, to): complete lines, and at the end the last one unfinished
    // (a final line break ends the last line rather than starting an empty one).
    void scan(const char* from, const char* to) {
        const char* at = from;
        if (longLineStart_ >= 0) {
            const char* newline = newlineIn(at, to);
            const char* end = newline ? newline : to;
            if (longLineMatched_ || holds(at, end, word_))
                printFromFile(longLineStart_, offsetOf(end));
            longLineStart_ = -1;
            longLineMatched_ = false;
            if (!newline) return;
            ++line_;
            at = newline + 1;
        }
        while (at < to) {
            const char* hit = findIn(at, to, word_, line_);
            if (!hit) return;
            const char* before =
                static_cast<const char*>(::memrchr(at, '\n', static_cast<std::size_t>(hit - at)));
            const char* start = before ? before + 1 : at;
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
        if (!longLineMatched_ && holds(data + complete, data + filled_, word_))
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
    files::Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        std::cout << "Could not open file.\n";
        return;
    }
    int fd = file.get();
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw notAFile();
    if (find_text::detail::searchLines(fd, word, std::cout) == 0)
        std::cout << "No matches found for '" << text::forTerminal(word) << "'.\n";
}

}  // namespace

namespace find_text::detail {

std::size_t searchLines(int fd, std::string_view word, std::ostream& out, std::size_t chunkSize,
                        Access access) {
    LineSearch search(fd, word, out, chunkSize);
    if (access == Access::Mapped)
        if (std::optional<std::size_t> matches = search.runMapped(chunkSize)) return *matches;
    return search.run();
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
