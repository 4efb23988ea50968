/*
 * Puts paths into the forms shown or used and wraps raw descriptors, retrying reads that a signal
 * interrupts. Folder reading is a pull loop: next() hands out one record of a batch and asks the
 * kernel for more only when the batch is used up. A folder that can't be opened yields no entries
 * and leaves failed() false, so isOpen() must be checked too.
 */
#include "files/file_helpers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace ondrix::files {

std::string quotedPath(const fs::path& path) {
    std::string quoted = "\"";
    for (char c : path.native()) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

fs::path absoluteForm(const std::string& path) {
    return fs::current_path() / path;
}

fs::path withoutTrailingSlash(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    // Nothing but slashes, or an empty path, comes back unchanged; 'docs//' gives end = 3 and
    // keeps 4 characters.
    if (end == std::string::npos) return path;
    return path.substr(0, end + 1);
}

bool entryExists(const fs::path& path) {
    std::error_code ignored;
    // A lookup refused for lack of permission gives false rather than an exception.
    return fs::exists(fs::symlink_status(path, ignored));
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "read");
    }
}

FolderReader::FolderReader(int parent, const char* path, std::size_t batchBytes)
    : fd_(::openat(parent, path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)),
      batchBytes_(batchBytes) {
    if (fd_ >= 0) batch_ = std::make_unique<char[]>(batchBytes_);
}

FolderReader::~FolderReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<FolderReader::Entry> FolderReader::next() {
    for (;;) {
        // Both start at 0, so the first call fills the batch.
        if (at_ == end_) {
            if (fd_ < 0 || failed_) return std::nullopt;
            ssize_t got = ::getdents64(fd_, batch_.get(), batchBytes_);
            if (got < 0 && errno == EINTR) continue;
            failed_ = got < 0;
            if (got <= 0) return std::nullopt;
            at_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const auto* record = reinterpret_cast<const dirent64*>(batch_.get() + at_);
        // Records vary in length; stepping on before the name test lets a skipped '.' move the
        // loop forward.
        at_ += record->d_reclen;
        std::string_view name(record->d_name);
        if (name != "." && name != "..") return Entry{name, record->d_type};
    }
}

}  // namespace ondrix::files
