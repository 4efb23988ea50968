// Writing an uncompressed ustar archive: headers and file data in one pass, and room left for
// data that other threads copy in at the same time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/workers.hpp"

namespace ondrix::compress::detail {

constexpr std::size_t BLOCK = 512;
// The largest size the eleven octal digits of the size field hold.
constexpr std::uint64_t MAX_FILE_SIZE = 077777777777;

// Where an entry name goes in a header; read back as prefix + "/" + name when prefix is set.
struct HeaderName {
    std::string_view prefix;  // at most 155 bytes
    std::string_view name;    // 1 to 100 bytes
};
// None when no "/" splits `entryName` so that both parts fit.
std::optional<HeaderName> splitName(std::string_view entryName);

// The data and padding of an entry of `size` bytes.
constexpr std::uint64_t paddedSize(std::uint64_t size) {
    return (size + BLOCK - 1) / BLOCK * BLOCK;
}

// Files from this size on are copied by the kernel, where the file systems allow it; smaller
// ones gain nothing from the extra system calls.
constexpr std::uint64_t KERNEL_COPY_FROM = 64 * 1024;

// How file data reaches the archive: copied by the kernel from file to file where it can (the
// data never passes through this process), or read into the buffer and written from there.
// Both give the same bytes; the kernel's way falls back to the buffer where it is not allowed.
enum class DataCopy { InKernel, ThroughBuffer };

// Lays an archive out from offset 0 of a file through a large buffer. With `writers`, those
// threads write each full buffer while the next one fills. Write failures throw
// std::system_error (with writers, from a later call than the one whose bytes failed).
class TarWriter {
  public:
    explicit TarWriter(int fd, DataCopy copy = DataCopy::InKernel, Workers* writers = nullptr);
    // Waits for the writes still going.
    ~TarWriter();
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // False, and nothing written, when the name does not fit a header.
    bool writeHeader(std::string_view entryName, std::uint64_t size, bool isDirectory);
    // The data of the entry just started: `size` bytes read from `fd`, filled up to whole
    // blocks. When fewer bytes can be read, zeros take their place and it returns false.
    bool copyData(int fd, std::uint64_t size);
    // The same for data already read: all of `data`.
    void appendData(std::string_view data);
    // Leaves room for the entry's `size` bytes, which read as zeros until someone fills them
    // in (with copyIntoArchive); returns the offset where they go.
    std::uint64_t reserveData(std::uint64_t size);
    // The two end blocks; everything has reached the file when it returns.
    void finish();

  private:
    std::uint64_t copyInKernel(int fd, std::uint64_t size);
    void flush();
    void writeBuffer(std::size_t buffer, std::size_t count, std::uint64_t offset);
    void waitForAllWrites();
    void appendZeros(std::size_t count);
    char* space() { return buffers_[current_].data(); }

    int fd_;
    bool inKernel_;
    Workers* writers_;
    std::vector<std::vector<char>> buffers_;
    std::size_t current_ = 0;         // the buffer being filled
    std::size_t used_ = 0;            // of it
    std::uint64_t bufferOffset_ = 0;  // where its bytes go in the file, and all after is free

    std::mutex lock_;  // over the rest, shared with the writers
    std::condition_variable written_;
    std::vector<std::size_t> idle_;  // buffers not being written
    std::size_t writing_ = 0;
    int writeError_ = 0;
};

// Up to `count` bytes of `fd` from `offset`; fewer where the file ends or a read fails.
std::size_t readAt(int fd, char* into, std::size_t count, std::uint64_t offset);

struct Copied {
    bool whole;      // false: the file read short, and zeros stand for the rest
    int writeError;  // 0, or why the archive took no more
};
// Copies `size` bytes of `fd` into the archive `archive` at `offset`, room that reserveData
// left. Several threads can do so at once into one archive: they write through a shared
// mapping, where plain writes to one file would take turns. Where the archive cannot be mapped
// (or the mapping's pages cannot be had, as on a full disk) it writes them plainly.
Copied copyIntoArchive(int archive, std::uint64_t offset, int fd, std::uint64_t size);

}  // namespace ondrix::compress::detail
