#include "tools/compress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "base/temporary_file.hpp"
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

TarWriter::TarWriter(int fd, DataCopy copy)
    : fd_(fd), inKernel_(copy == DataCopy::InKernel), buffer_(BUFFER_SIZE) {}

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
    std::uint64_t left = inKernel_ && size >= KERNEL_COPY_FROM ? copyInKernel(fd, size) : size;
    while (left > 0) {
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

// Returns what is left for the buffer: the file's end, where it shrank or failed, or all of it
// where the file systems do not allow the copy (which is then not tried again). From there on
// the buffer's reads and writes meet, and report, whatever went wrong.
std::uint64_t TarWriter::copyInKernel(int fd, std::uint64_t size) {
    flush();  // the data goes after what the buffer holds
    std::uint64_t left = size;
    while (left > 0) {
        ssize_t moved = copy_file_range(fd, nullptr, fd_, nullptr, left, 0);
        if (moved > 0) {
            left -= static_cast<std::uint64_t>(moved);
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else {
            if (moved < 0) inKernel_ = false;
            break;
        }
    }
    return left;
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

// A name in a folder: two of them are the same entry only when both folder and name match,
// whatever the entries are or point to.
struct Entry {
    FileId folder;
    std::string leaf;
    bool operator==(const Entry&) const = default;
};

std::optional<Entry> entryOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    struct stat info {};
    if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
    return Entry{idOf(info), path.filename().string()};
}

struct Walk {
    TarWriter& out;
    FileId archive;                   // the file being written, wherever a link leads to it
    Entry pending;                    // the same file by its temporary name
    Entry target;                     // what it replaces at the end
    std::vector<FileId> openFolders;  // the folders from the source down to here
    text::NameFilter visible;         // a name per packed file: the terminal asked once
};

void skipped(const std::string& name, const std::string& why) {
    std::cout << "  [!] Skipped " << text::forTerminal(name) << ": " << why << std::endl;
}

std::string couldNot(const char* what, int error) {
    return std::string("could not ") + what + " it: " + std::strerror(error);
}

// An entry that went away since its folder was listed is no longer there to pack.
bool vanished(int error) {
    return error == ENOENT || error == ENOTDIR;
}

void packItem(Walk& walk, int parentFd, const char* leaf, unsigned char type,
              const std::string& name);

void packFolder(Walk& walk, int parentFd, const char* leaf, std::string name) {
    if (!name.ends_with('/')) name += '/';
    bool top = walk.openFolders.empty();
    int fd = openat(parentFd, leaf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (top)
            throw WalkError{"Could not open the folder '" + text::forTerminal(name) + "'", error};
        if (!vanished(error)) skipped(name, couldNot("open", error));
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(fdopendir(fd), closedir);
    struct stat info {};
    if (!folder || fstat(fd, &info) != 0) {
        int error = errno;
        if (!folder) close(fd);
        if (top)
            throw WalkError{"Could not open the folder '" + text::forTerminal(name) + "'", error};
        return skipped(name, couldNot("open", error));
    }
    FileId id = idOf(info);
    if (std::find(walk.openFolders.begin(), walk.openFolders.end(), id) != walk.openFolders.end())
        return skipped(name, "it leads back into a folder that is being packed");
    // Its contents may still fit where the folder's own name does not.
    if (!walk.out.writeHeader(name, 0, true)) skipped(name, "the name is too long for tar");

    // The top folder "." names its contents without a "./" in front, as they would be listed.
    std::string childPrefix = name == "./" ? "" : name;
    bool holdsArchive = id == walk.target.folder;
    walk.openFolders.push_back(id);
    for (;;) {
        errno = 0;
        dirent* entry = readdir(folder.get());
        if (!entry) {
            int error = errno;
            if (error == 0) break;
            if (top)
                throw WalkError{"Could not list the folder '" + text::forTerminal(name) + "'",
                                error};
            skipped(name, couldNot("list all of", error));
            break;
        }
        std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (holdsArchive && child == walk.pending.leaf) {
            skipped(childPrefix + walk.target.leaf, "that is the archive being written");
            continue;
        }
        if (holdsArchive && child == walk.target.leaf) continue;  // replaced once this is done
        // Names go in byte for byte: a backslash is a character of the name, not a separator.
        packItem(walk, fd, entry->d_name, entry->d_type, childPrefix + std::string(child));
    }
    walk.openFolders.pop_back();
}

void packFile(Walk& walk, int parentFd, const char* leaf, const std::string& name) {
    // Without O_NONBLOCK, a FIFO put in the file's place would hold the open forever.
    OpenFile file{openat(parentFd, leaf, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (!vanished(errno)) skipped(name, couldNot("open", errno));
        return;
    }
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return skipped(name, couldNot("read", errno));
    if (!S_ISREG(info.st_mode)) return;  // no longer a regular file
    if (idOf(info) == walk.archive) return skipped(name, "that is the archive being written");
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_FILE_SIZE) return skipped(name, "tar holds files of up to 8 GiB only");

    // Only a file that spans several reads gains from a wider read-ahead; for the rest the
    // advice is one more system call each.
    if (size > BUFFER_SIZE) posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!walk.out.writeHeader(name, size, false))
        return skipped(name, "the name is too long for tar");
    // A terminal still shows each line as it comes (standard output is line-buffered there);
    // elsewhere the lines are not sent one system call per file.
    if (walk.out.copyData(file.fd, size))
        std::cout << "  [+] Packed: " << walk.visible(name) << '\n';
    else
        std::cout << "  [!] Could not read all of " << text::forTerminal(name)
                  << ", the rest of it is packed as zero bytes" << std::endl;
}

// Links are followed; what is neither a folder nor a regular file is left out quietly, and
// is never opened. `type` is what the folder listing said the entry is.
void packItem(Walk& walk, int parentFd, const char* leaf, unsigned char type,
              const std::string& name) {
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(parentFd, leaf, &info, 0) != 0) {
            // A dangling or circular link, or an entry gone since the listing.
            if (!vanished(errno) && errno != ELOOP) skipped(name, couldNot("read", errno));
            return;
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        packFolder(walk, parentFd, leaf, name);
    else if (type == DT_REG)
        packFile(walk, parentFd, leaf, name);
}

// The source as it names the archive and the top entry: "docs/" and "docs/." are the folder
// docs; only "." and ".." stand for bare contents.
fs::path typedSource(const std::string& source) {
    fs::path typed = fs::path(source).lexically_normal();
    if (!typed.has_filename() && typed.has_relative_path()) typed = typed.parent_path();
    return typed;
}

// Where the archive goes: beside the source's base name in a folder, or the destination itself.
// A destination ending in "/" names a folder, made if missing.
fs::path archivePathFor(const fs::path& source, const std::string& destination) {
    std::string baseName = source.filename().string();
    if (std::size_t dot = baseName.rfind('.'); dot != std::string::npos) baseName.erase(dot);
    std::error_code ignored;
    if (destination == "." || destination.ends_with('/') || fs::is_directory(destination, ignored))
        return fs::path(destination) / (baseName + ".tar");
    std::string lower = text::toLower(destination);
    bool named = lower.find(".tar") != std::string::npos || lower.find(".zip") != std::string::npos;
    return named ? destination : destination + ".tar";
}

class PendingArchive {
  public:
    explicit PendingArchive(const fs::path& archive) : archive_(archive) {
        // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
        std::string leaf = '.' + archive.filename().string().substr(0, 200) + '.';
        try {
            file_.emplace(AT_FDCWD, (archive.parent_path() / leaf).string(), 0600);
        } catch (const std::system_error&) {
            // fd() says so
        }
    }

    int fd() const { return file_ ? file_->fd() : -1; }
    std::string temporaryLeaf() const { return fs::path(file_->name()).filename().string(); }

    // Gives the archive the permissions (and, where allowed, the owner) of the file it
    // replaces, or those of a new file; then puts it in place. Sets errno when it fails.
    bool commit(const std::optional<struct stat>& replaced) {
        if (replaced && S_ISREG(replaced->st_mode)) {
            fchmod(fd(), replaced->st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
            // Only root may give a file away; for anyone else the archive is their own.
            int ignored = fchown(fd(), replaced->st_uid, replaced->st_gid);
            (void)ignored;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd(), 0666 & ~mask);
        }
        return file_->close() && file_->renameOver(archive_.c_str());
    }

  private:
    fs::path archive_;
    std::optional<TemporaryFile> file_;
};

// Packs `source` into the pending archive; false after reporting a failure.
bool packInto(PendingArchive& pending, const fs::path& typed, const Entry& target) {
    struct stat archiveInfo {};
    fstat(pending.fd(), &archiveInfo);
    std::error_code error;
    fs::path item = fs::absolute(typed, error).lexically_normal();
    std::string name = item.lexically_relative(item.parent_path()).string();
    try {
        TarWriter out(pending.fd());
        Walk walk{out, idOf(archiveInfo), {target.folder, pending.temporaryLeaf()}, target, {}, {}};
        packItem(walk, AT_FDCWD, item.c_str(), DT_UNKNOWN, name);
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

    struct stat sourceInfo {};
    if (stat(source.c_str(), &sourceInfo) != 0) {
        int error = errno;
        if (vanished(error))
            std::cout << "Error: '" << text::forTerminal(source)
                      << "' doesn't exist, can't compress phantom files lol" << std::endl;
        else
            std::cout << "Error: Could not reach '" << text::forTerminal(source)
                      << "': " << std::strerror(error) << std::endl;
        return;
    }
    if (!S_ISDIR(sourceInfo.st_mode) && !S_ISREG(sourceInfo.st_mode)) {
        std::cout << "Error: '" << text::forTerminal(source)
                  << "' isn't a file or a folder, there's nothing in it I can pack." << std::endl;
        return;
    }
    fs::path typed = typedSource(source);
    fs::path archive = archivePathFor(typed, words->destination);
    std::error_code error;
    if (archive.has_parent_path() && !fs::create_directories(archive.parent_path(), error) &&
        error) {
        std::cout << "Error: Could not create the folder '"
                  << text::forTerminal(archive.parent_path().string()) << "': " << error.message()
                  << std::endl;
        return;
    }
    const std::string shownArchive = text::forTerminal(archive.string());
    std::cout << "Compressing " << text::forTerminal(source) << " natively into " << shownArchive
              << "..." << std::endl;
    std::optional<Entry> target = entryOf(archive.lexically_normal());
    if (target && target == entryOf(typed)) {
        std::cout << "Error: The archive would overwrite " << text::forTerminal(source)
                  << " itself, pick another destination." << std::endl;
        return;
    }
    // A folder, a FIFO or a device there is not an archive to replace (and a FIFO would block);
    // a file the user may not write stays as protected as it was.
    std::optional<struct stat> replaced;
    if (struct stat info{}; lstat(archive.c_str(), &info) == 0) replaced = info;
    bool replaceable = !replaced || S_ISLNK(replaced->st_mode) ||
                       (S_ISREG(replaced->st_mode) && access(archive.c_str(), W_OK) == 0);
    if (!target || !replaceable) {
        std::cout << "Error: Could not create output archive file." << std::endl;
        return;
    }
    PendingArchive pending(archive);
    if (pending.fd() < 0) {
        std::cout << "Error: Could not create output archive file." << std::endl;
        return;
    }
    bool packed = packInto(pending, typed, *target);
    if (packed && !pending.commit(replaced)) {
        std::cout << "Error: Could not write the archive: " << std::strerror(errno) << std::endl;
        packed = false;
    }
    if (!packed) {
        // Half an archive is worse than none: it unpacks without saying what is missing.
        if (replaced)
            std::cout << "Stopped; the earlier " << shownArchive << " is left as it was."
                      << std::endl;
        else
            std::cout << "Stopped; no archive was written." << std::endl;
        return;
    }
    std::cout << "\nSuccess! Compressed to: " << shownArchive << std::endl;
}

}  // namespace ondrix
