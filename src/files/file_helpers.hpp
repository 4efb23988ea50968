// What the file commands share: how paths are shown, folders read, output buffered.
#pragma once

#include <charconv>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ondrix::files {

// `path` in double quotes, with each double quote and backslash inside escaped by a backslash.
std::string quotedPath(const std::filesystem::path& path);

// The working folder joined with `path` as typed; '.' and '..' stay. Throws when the working
// folder cannot be determined.
std::filesystem::path absoluteForm(const std::string& path);

// `path` without trailing separators, so 'docs/' names the folder 'docs' (the root stays).
std::filesystem::path withoutTrailingSlash(const std::string& path);

// Whether anything, even a dangling link, exists at `path`.
bool entryExists(const std::filesystem::path& path);

// Closes a descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

  private:
    int fd_;
};

// One read(2) of up to `size` bytes, retried when a signal interrupts it; 0 at the end of the
// file. Throws std::system_error on a read error.
std::size_t readSome(int fd, char* into, std::size_t size);

// A folder's entries in the order the file system gives them, read in large batches; '.' and
// '..' are left out.
class FolderReader {
  public:
    struct Entry {
        std::string_view name;  // valid until the next call of next()
        unsigned char type;     // DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system won't say
    };

    // Opens `path` (a link to a folder is followed), relative to the open folder `parent` or,
    // with AT_FDCWD, to the working folder.
    FolderReader(int parent, const char* path, std::size_t batchBytes = 32 * 1024);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The next entry; none at the end, or when reading failed (failed() tells them apart).
    std::optional<Entry> next();
    bool failed() const { return failed_; }

  private:
    int fd_;
    std::size_t batchBytes_;
    std::unique_ptr<char[]> batch_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
};

// Collects output and hands it to a stream in large pieces; flushes what is left on destruction.
class BufferedOut {
  public:
    explicit BufferedOut(std::ostream& out) : out_(out) { buffer_.reserve(LIMIT + 4096); }
    ~BufferedOut() { flush(); }
    BufferedOut(const BufferedOut&) = delete;
    BufferedOut& operator=(const BufferedOut&) = delete;

    BufferedOut& operator<<(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= LIMIT) write();
        return *this;
    }
    BufferedOut& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <typename Number>
    requires(std::is_integral_v<Number> && !std::is_same_v<Number, char>) BufferedOut& operator<<(
        Number number) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    void flush() {
        write();
        out_.flush();
    }

  private:
    static constexpr std::size_t LIMIT = 64 * 1024;
    void write() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

    std::ostream& out_;
    std::string buffer_;
};

}  // namespace ondrix::files
