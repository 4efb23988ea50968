#include "tools/tar_writer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ondrix::compress::detail {
namespace {

constexpr std::size_t NAME_FIELD = 100;
constexpr std::size_t PREFIX_FIELD = 155;
// Big enough that large files move in few system calls, small enough to stay in cache.
constexpr std::size_t BUFFER_SIZE = 1024 * 1024;
// Full buffers being written while the next one fills.
constexpr std::size_t WRITES_AHEAD = 3;

// `digits` octal digits of `value`, zero-padded, then a 0 byte.
void putOctal(char* field, int digits, std::uint64_t value) {
    for (int at = digits - 1; at >= 0; --at, value >>= 3) field[at] = char('0' + (value & 7));
    field[digits] = '\0';
}

using Header = std::array<char, BLOCK>;

// The fields that are the same in every header of a kind: fixed modes, owner and time 0.
Header makeTemplate(bool isDirectory) {
    Header block{};
    putOctal(&block[100], 7, isDirectory ? 0777 : 0666);
    putOctal(&block[108], 7, 0);
    putOctal(&block[116], 7, 0);
    putOctal(&block[124], 11, 0);
    putOctal(&block[136], 11, 0);
    block[156] = isDirectory ? '5' : '0';
    std::memcpy(&block[257], "ustar", 6);
    std::memcpy(&block[263], "00", 2);
    return block;
}

void writeAllAt(int fd, const char* bytes, std::size_t count, std::uint64_t offset) {
    for (std::size_t sent = 0; sent < count;) {
        ssize_t wrote = pwrite(fd, bytes + sent, count - sent, static_cast<off_t>(offset + sent));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw std::system_error(errno, std::generic_category());
        sent += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

std::size_t readAt(int fd, char* into, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        ssize_t now = pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) break;
        got += static_cast<std::size_t>(now);
    }
    return got;
}

std::optional<HeaderName> splitName(std::string_view entryName) {
    if (entryName.size() <= NAME_FIELD) return HeaderName{{}, entryName};
    // The first "/" that leaves at most 100 bytes after it gives the shortest prefix.
    std::size_t at = entryName.find('/', entryName.size() - NAME_FIELD - 1);
    if (at == std::string_view::npos || at > PREFIX_FIELD || at + 1 == entryName.size())
        return std::nullopt;
    return HeaderName{entryName.substr(0, at), entryName.substr(at + 1)};
}

TarWriter::TarWriter(int fd, DataCopy copy, Workers* writers)
    : fd_(fd),
      inKernel_(copy == DataCopy::InKernel),
      writers_(writers && writers->count() > 0 ? writers : nullptr) {
    // Never moved once writes are going, and never allocating in a writer.
    buffers_.reserve(WRITES_AHEAD + 1);
    idle_.reserve(WRITES_AHEAD + 1);
    buffers_.emplace_back(BUFFER_SIZE);
}

TarWriter::~TarWriter() {
    waitForAllWrites();
}

bool TarWriter::writeHeader(std::string_view entryName, std::uint64_t size, bool isDirectory) {
    std::optional<HeaderName> split = splitName(entryName);
    if (!split) return false;
    static const Header FOLDER_HEADER = makeTemplate(true), FILE_HEADER = makeTemplate(false);
    if (used_ == BUFFER_SIZE) flush();
    char* block = space() + used_;
    std::memcpy(block, (isDirectory ? FOLDER_HEADER : FILE_HEADER).data(), BLOCK);
    split->name.copy(block, split->name.size());
    split->prefix.copy(block + 345, split->prefix.size());
    putOctal(block + 124, 11, size);
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (std::size_t at = 0; at < BLOCK; ++at) sum += static_cast<unsigned char>(block[at]);
    putOctal(block + 148, 6, sum);
    block[155] = ' ';
    used_ += BLOCK;
    return true;
}

bool TarWriter::copyData(int fd, std::uint64_t size) {
    bool complete = true;
    std::uint64_t left = inKernel_ && size >= KERNEL_COPY_FROM ? copyInKernel(fd, size) : size;
    while (left > 0) {
        if (used_ == BUFFER_SIZE) flush();
        std::size_t want = std::min<std::uint64_t>(left, BUFFER_SIZE - used_);
        ssize_t got = complete ? read(fd, space() + used_, want) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {  // a read error, or the file shrank since its size was taken
            complete = false;
            std::memset(space() + used_, 0, want);
            got = static_cast<ssize_t>(want);
        }
        used_ += static_cast<std::size_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    appendZeros(paddedSize(size) - size);
    return complete;
}

void TarWriter::appendData(std::string_view data) {
    std::size_t padding = paddedSize(data.size()) - data.size();
    while (!data.empty()) {
        if (used_ == BUFFER_SIZE) flush();
        std::size_t now = std::min(data.size(), BUFFER_SIZE - used_);
        std::memcpy(space() + used_, data.data(), now);
        used_ += now;
        data.remove_prefix(now);
    }
    appendZeros(padding);
}

// Returns what is left for the buffer: the file's end, where it shrank or failed, or all of it
// where the file systems do not allow the copy (which is then not tried again). From there on
// the buffer's reads and writes meet, and report, whatever went wrong.
std::uint64_t TarWriter::copyInKernel(int fd, std::uint64_t size) {
    flush();  // the data goes after what the buffer holds
    std::uint64_t left = size;
    while (left > 0) {
        auto to = static_cast<loff_t>(bufferOffset_);
        ssize_t moved = copy_file_range(fd, nullptr, fd_, &to, left, 0);
        if (moved > 0) {
            left -= static_cast<std::uint64_t>(moved);
            bufferOffset_ += static_cast<std::uint64_t>(moved);
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else {
            if (moved < 0) inKernel_ = false;
            break;
        }
    }
    return left;
}

std::uint64_t TarWriter::reserveData(std::uint64_t size) {
    flush();
    std::uint64_t offset = bufferOffset_;
    bufferOffset_ += paddedSize(size);
    // The room must be inside the file before anyone maps it; nothing is written past it yet.
    if (ftruncate(fd_, static_cast<off_t>(bufferOffset_)) != 0)
        throw std::system_error(errno, std::generic_category());
    return offset;
}

void TarWriter::finish() {
    appendZeros(2 * BLOCK);
    flush();
    waitForAllWrites();
    if (writeError_ != 0) throw std::system_error(writeError_, std::generic_category());
}

// The buffer holds whole blocks only, so padding never has to straddle a flush.
void TarWriter::appendZeros(std::size_t count) {
    while (count > 0) {
        if (used_ == BUFFER_SIZE) flush();
        std::size_t now = std::min(count, BUFFER_SIZE - used_);
        std::memset(space() + used_, 0, now);
        used_ += now;
        count -= now;
    }
}

void TarWriter::flush() {
    std::uint64_t offset = bufferOffset_;
    std::size_t count = std::exchange(used_, 0);
    bufferOffset_ += count;
    if (!writers_) return writeAllAt(fd_, space(), count, offset);
    if (count == 0) return;
    std::size_t full = current_;
    std::unique_lock held(lock_);
    ++writing_;
    if (idle_.empty() && buffers_.size() < buffers_.capacity()) {
        buffers_.emplace_back(BUFFER_SIZE);
        idle_.push_back(buffers_.size() - 1);
    }
    bool allBusy = idle_.empty();
    held.unlock();
    writers_->post([this, full, count, offset] { writeBuffer(full, count, offset); });
    if (allBusy) writers_->wake();  // the write may not be handed over yet
    held.lock();
    written_.wait(held, [this] { return !idle_.empty(); });
    current_ = idle_.back();
    idle_.pop_back();
    if (writeError_ != 0) throw std::system_error(writeError_, std::generic_category());
}

void TarWriter::writeBuffer(std::size_t buffer, std::size_t count, std::uint64_t offset) {
    int error = 0;
    try {
        writeAllAt(fd_, buffers_[buffer].data(), count, offset);
    } catch (const std::system_error& failure) {
        error = failure.code().value();
    }
    // Told under the lock: once it is free the writer may be gone.
    std::lock_guard held(lock_);
    idle_.push_back(buffer);
    --writing_;
    if (writeError_ == 0) writeError_ = error;
    written_.notify_all();
}

void TarWriter::waitForAllWrites() {
    if (!writers_) return;
    writers_->wake();
    std::unique_lock held(lock_);
    written_.wait(held, [this] { return writing_ == 0; });
}

namespace {

// What a mapping could not take, from byte `done` of the data on, read and written plainly.
Copied copyPlainly(int archive, std::uint64_t offset, int fd, std::uint64_t size,
                   std::uint64_t done) {
    std::vector<char> buffer(std::min<std::uint64_t>(BUFFER_SIZE, size - done));
    while (done < size) {
        std::size_t want = std::min<std::uint64_t>(buffer.size(), size - done);
        std::size_t got = readAt(fd, buffer.data(), want, done);
        try {
            writeAllAt(archive, buffer.data(), got, offset + done);
        } catch (const std::system_error& failure) {
            return {got == want, failure.code().value()};
        }
        if (got < want) return {false, 0};  // the reserved room reads as zeros from here
        done += got;
    }
    return {true, 0};
}

}  // namespace

Copied copyIntoArchive(int archive, std::uint64_t offset, int fd, std::uint64_t size) {
    static const std::uint64_t PAGE = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // Filled a few MiB at a time, each let go of once full (the pages stay in the file): what
    // the process holds mapped, and what the disk must find room for at once, stay small.
    // One mapping for the whole file: mapping and unmapping stall the other threads' faults.
    constexpr std::uint64_t STEP = 4 * 1024 * 1024;
    std::uint64_t start = offset / PAGE * PAGE;
    auto length = static_cast<std::size_t>(offset + size - start);
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, archive,
                         static_cast<off_t>(start));
    if (mapping == MAP_FAILED) return copyPlainly(archive, offset, fd, size, 0);
    char* data = static_cast<char*>(mapping) + (offset - start);
    Copied copied{true, 0};
    for (std::uint64_t done = 0; done < size;) {
        std::uint64_t want = std::min(STEP, size - done);
        char* pages = static_cast<char*>(mapping) + (offset + done - start) / PAGE * PAGE;
        auto span = static_cast<std::size_t>(data + done + want - pages);
        // Faulting the pages in first makes a full disk an error here, not a SIGBUS mid-read.
        int populated;
        do populated = madvise(pages, span, MADV_POPULATE_WRITE);
        while (populated != 0 && errno == EINTR);
        if (populated != 0) {
            copied = copyPlainly(archive, offset, fd, size, done);
            break;
        }
        std::size_t got = readAt(fd, data + done, static_cast<std::size_t>(want), done);
        madvise(pages, span, MADV_DONTNEED);
        if (got < want) {
            copied.whole = false;  // the reserved room reads as zeros from here
            break;
        }
        done += got;
    }
    munmap(mapping, length);
    return copied;
}

}  // namespace ondrix::compress::detail
