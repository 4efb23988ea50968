// The compress command: one file or folder tree packed into an uncompressed ustar archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

// 'compress <file/folder> [to] [destination]', given the whole line.
void handleCompressCommand(const std::string& line);

namespace compress::detail {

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

// Files from this size on are copied by the kernel, where the file systems allow it; smaller
// ones gain nothing from the extra system calls.
constexpr std::uint64_t KERNEL_COPY_FROM = 64 * 1024;

// How file data reaches the archive: copied by the kernel from file to file where it can (the
// data never passes through this process), or read into the buffer and written from there.
// Both give the same bytes; the kernel's way falls back to the buffer where it is not allowed.
enum class DataCopy { InKernel, ThroughBuffer };

// Streams an archive to a file descriptor through one large buffer, in a single pass.
// Write failures throw std::system_error.
class TarWriter {
  public:
    explicit TarWriter(int fd, DataCopy copy = DataCopy::InKernel);

    // False, and nothing written, when the name does not fit a header.
    bool writeHeader(std::string_view entryName, std::uint64_t size, bool isDirectory);
    // The data of the entry just started: `size` bytes read from `fd`, filled up to whole
    // blocks. When fewer bytes can be read, zeros take their place and it returns false.
    bool copyData(int fd, std::uint64_t size);
    // The two end blocks; everything reaches the file.
    void finish();

  private:
    std::uint64_t copyInKernel(int fd, std::uint64_t size);
    void flush();
    void appendZeros(std::size_t count);

    int fd_;
    bool inKernel_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace compress::detail
}  // namespace ondrix
