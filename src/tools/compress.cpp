#include "tools/compress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <utility>

#include "base/text.hpp"
#include "tools/command_words.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace compress::detail {
namespace {

constexpr std::size_t NAME_FIELD = 100;
constexpr std::size_t PREFIX_FIELD = 155;
// Big enough that large files move in few system calls, small enough to stay in cache.
constexpr std::size_t BUFFER_SIZE = 1024 * 1024;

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

}  // namespace

std::optional<HeaderName> splitName(std::string_view entryName) {
    if (entryName.size() <= NAME_FIELD) return HeaderName{{}, entryName};
    // The first "/" that leaves at most 100 bytes after it gives the shortest prefix.
    std::size_t at = entryName.find('/', entryName.size() - NAME_FIELD - 1);
    if (at == std::string_view::npos || at > PREFIX_FIELD || at + 1 == entryName.size())
        return std::nullopt;
    return HeaderName{entryName.substr(0, at), entryName.substr(at + 1)};
}

TarWriter::TarWriter(int fd) : fd_(fd), buffer_(BUFFER_SIZE) {}

bool TarWriter::writeHeader(std::string_view entryName, std::uint64_t size, bool isDirectory) {
    std::optional<HeaderName> split = splitName(entryName);
    if (!split) return false;
    static const Header FOLDER_HEADER = makeTemplate(true), FILE_HEADER = makeTemplate(false);
    if (used_ == buffer_.size()) flush();
    char* block = &buffer_[used_];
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
    for (std::uint64_t left = size; left > 0;) {
        if (used_ == buffer_.size()) flush();
        std::size_t want = std::min<std::uint64_t>(left, buffer_.size() - used_);
        ssize_t got = complete ? read(fd, &buffer_[used_], want) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {  // a read error, or the file shrank since its size was taken
            complete = false;
            std::memset(&buffer_[used_], 0, want);
            got = static_cast<ssize_t>(want);
        }
        used_ += static_cast<std::size_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    appendZeros((BLOCK - size % BLOCK) % BLOCK);
    return complete;
}

void TarWriter::finish() {
    appendZeros(2 * BLOCK);
    flush();
}

// The buffer holds whole blocks only, so padding never has to straddle a flush.
void TarWriter::appendZeros(std::size_t count) {
    while (count > 0) {
        if (used_ == buffer_.size()) flush();
        std::size_t now = std::min(count, buffer_.size() - used_);
        std::memset(&buffer_[used_], 0, now);
        used_ += now;
        count -= now;
    }
}

void TarWriter::flush() {
    for (std::size_t sent = 0; sent < used_;) {
        ssize_t wrote = write(fd_, &buffer_[sent], used_ - sent);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw std::system_error(errno, std::generic_category());
        sent += static_cast<std::size_t>(wrote);
    }
    used_ = 0;
}

}  // namespace compress::detail

namespace {

using compress::detail::BUFFER_SIZE;
using compress::detail::MAX_FILE_SIZE;
using compress::detail::TarWriter;

// A failure that ends the walk; `what` names the item in the user's terms.
struct WalkError {
    std::string what;
    int error;
};

struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

struct Walk {
    TarWriter& out;
    FileId archive;                   // never packed into itself
    std::vector<FileId> openFolders;  // the folders from the source down to here
};

void skipped(const std::string& name, const std::string& why) {
    std::cout << "  [!] Skipped " << name << ": " << why << std::endl;
}

void packItem(Walk& walk, int parentFd, const char* leaf, const std::string& name);

void packFolder(Walk& walk, int parentFd, const char* leaf, std::string name, FileId id) {
    if (!name.ends_with('/')) name += '/';
    if (std::find(walk.openFolders.begin(), walk.openFolders.end(), id) != walk.openFolders.end())
        return skipped(name, "it leads back into a folder that is being packed");
    // Its contents may still fit where the folder's own name does not.
    if (!walk.out.writeHeader(name, 0, true)) skipped(name, "the name is too long for tar");

    int fd = openat(parentFd, leaf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw WalkError{"Could not open the folder '" + name + "'", errno};
    std::unique_ptr<DIR, int (*)(DIR*)> folder(fdopendir(fd), closedir);
    if (!folder) {
        int error = errno;
        close(fd);
        throw WalkError{"Could not open the folder '" + name + "'", error};
    }
    // The top folder "." names its contents without a "./" in front, as they would be listed.
    std::string childPrefix = name == "./" ? "" : name;
    walk.openFolders.push_back(id);
    for (;;) {
        errno = 0;
        dirent* entry = readdir(folder.get());
        if (!entry) {
            if (errno != 0) throw WalkError{"Could not list the folder '" + name + "'", errno};
            break;
        }
        std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        // Names go in byte for byte: a backslash is a character of the name, not a separator.
        packItem(walk, dirfd(folder.get()), entry->d_name, childPrefix + std::string(child));
    }
    walk.openFolders.pop_back();
}

void packFile(Walk& walk, int parentFd, const char* leaf, const std::string& name,
              const struct stat& info) {
    if (idOf(info) == walk.archive) return skipped(name, "that is the archive being written");
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_FILE_SIZE) return skipped(name, "tar holds files of up to 8 GiB only");

    OpenFile file{openat(parentFd, leaf, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return skipped(name, std::string("could not open it: ") + std::strerror(errno));
    // Only a file that spans several reads gains from a wider read-ahead; for the rest the
    // advice is one more system call each.
    if (size > BUFFER_SIZE) posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!walk.out.writeHeader(name, size, false))
        return skipped(name, "the name is too long for tar");
    // A terminal still shows each line as it comes (standard output is line-buffered there);
    // elsewhere the lines are not sent one system call per file.
    if (walk.out.copyData(file.fd, size))
        std::cout << "  [+] Packed: " << name << '\n';
    else
        std::cout << "  [!] Could not read all of " << name
                  << ", the rest of it is packed as zero bytes" << std::endl;
}

// Links are followed; what is neither a folder nor a regular file is left out quietly.
void packItem(Walk& walk, int parentFd, const char* leaf, const std::string& name) {
    struct stat info {};
    if (fstatat(parentFd, leaf, &info, 0) != 0) {
        if (errno == ENOENT || errno == ELOOP) return;  // a dangling or circular link
        throw WalkError{"Could not read '" + name + "'", errno};
    }
    if (S_ISDIR(info.st_mode))
        packFolder(walk, parentFd, leaf, name, idOf(info));
    else if (S_ISREG(info.st_mode))
        packFile(walk, parentFd, leaf, name, info);
}

// Where the archive goes: beside the source's base name in a folder, or the destination itself.
fs::path archivePathFor(const std::string& source, const std::string& destination) {
    std::string baseName = fs::path(source).filename().string();
    if (std::size_t dot = baseName.rfind('.'); dot != std::string::npos) baseName.erase(dot);
    std::error_code ignored;
    if (destination == "." || fs::is_directory(destination, ignored))
        return fs::path(destination) / (baseName + ".tar");
    std::string lower = text::toLower(destination);
    bool named = lower.find(".tar") != std::string::npos || lower.find(".zip") != std::string::npos;
    return named ? destination : destination + ".tar";
}

// Packs `source` into the open archive `fd`; false after reporting a failure.
bool packInto(int fd, const std::string& source) {
    struct stat archiveInfo {};
    fstat(fd, &archiveInfo);
    std::error_code error;
    fs::path typed = fs::path(source).lexically_normal();
    // "docs/" names the folder docs just as "docs" does; only "." and ".." pack bare contents.
    if (!typed.has_filename() && typed.has_relative_path()) typed = typed.parent_path();
    fs::path item = fs::absolute(typed, error).lexically_normal();
    std::string name = item.lexically_relative(item.parent_path()).string();
    try {
        TarWriter out(fd);
        Walk walk{out, idOf(archiveInfo), {}};
        packItem(walk, AT_FDCWD, item.c_str(), name);
        out.finish();
    } catch (const WalkError& failure) {
        std::cout << "Error: " << failure.what << ": " << std::strerror(failure.error) << std::endl;
        return false;
    } catch (const std::system_error& failure) {
        std::cout << "Error: Could not write the archive: " << failure.code().message()
                  << std::endl;
        return false;
    }
    return true;
}

}  // namespace

void handleCompressCommand(const std::string& line) {
    std::optional<tools::SourceAndDestination> words = tools::parseSourceAndDestination(line);
    if (!words) {
        std::cout << "Usage: compress <file/folder> [to] [destination_path/archive_name]"
                  << std::endl;
        return;
    }
    const std::string& source = words->source;

    std::error_code error;
    if (!fs::exists(source, error)) {
        if (error)
            std::cout << "Error: Could not reach '" << source << "': " << error.message()
                      << std::endl;
        else
            std::cout << "Error: '" << source << "' doesn't exist, can't compress phantom files lol"
                      << std::endl;
        return;
    }
    fs::path archive = archivePathFor(source, words->destination);
    if (archive.has_parent_path() && !fs::create_directories(archive.parent_path(), error) &&
        error) {
        std::cout << "Error: Could not create the folder '" << archive.parent_path().string()
                  << "': " << error.message() << std::endl;
        return;
    }
    std::cout << "Compressing " << source << " natively into " << archive.string() << "..."
              << std::endl;
    // Opening the archive truncates it, which would destroy a source file written over itself.
    if (fs::equivalent(source, archive, error)) {
        std::cout << "Error: The archive would overwrite " << source
                  << " itself, pick another destination." << std::endl;
        return;
    }
    int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::cout << "Error: Could not create output archive file." << std::endl;
        return;
    }
    bool packed = packInto(fd, source);
    if (close(fd) != 0 && packed) {
        std::cout << "Error: Could not write the archive: " << std::strerror(errno) << std::endl;
        packed = false;
    }
    if (!packed) {
        // Half an archive is worse than none: it unpacks without saying what is missing.
        fs::remove(archive, error);
        std::cout << "Stopped; the unfinished " << archive.string() << " was removed." << std::endl;
        return;
    }
    std::cout << "\nSuccess! Compressed to: " << archive.string() << std::endl;
}

}  // namespace ondrix
