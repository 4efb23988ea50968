#include "tools/compress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/temporary_file.hpp"
#include "base/text.hpp"
#include "base/workers.hpp"
#include "tools/command_words.hpp"
#include "tools/tar_writer.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

using compress::detail::Copied;
using compress::detail::MAX_FILE_SIZE;
using compress::detail::TarWriter;

// Files up to this size are read whole by whoever opens them; larger ones are copied once
// their place in the archive is known.
constexpr std::uint64_t READ_WHOLE_UP_TO = compress::detail::KERNEL_COPY_FROM;
// Only a file that spans several reads gains from a wider read-ahead; for the rest the advice
// is one more system call each.
constexpr std::uint64_t SEQUENTIAL_FROM = 1024 * 1024;
// Copies through a shared mapping pay for its page faults; with fewer threads to share them,
// one copy at a time by the kernel is faster.
constexpr unsigned MAPPED_COPIES_FROM = 3;

// How far the walk may run ahead of the archive: this bounds the data held in memory, and the
// files held open (a step holds at most its file and its folder) to a part of what the process
// may open, whatever its limit.
std::size_t stepsAhead() {
    constexpr std::size_t MOST = 256, LEAST = 4, KEPT_FOR_THE_REST = 64;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return MOST;
    auto limit = static_cast<std::size_t>(files.rlim_cur);
    return std::clamp(limit > KEPT_FOR_THE_REST ? (limit - KEPT_FOR_THE_REST) / 2 : 0, LEAST, MOST);
}

// A failure that ends the walk; `what` names the item in the user's terms.
struct WalkError {
    std::string what;
    int error;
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

std::string skippedLine(const std::string& name, const std::string& why) {
    return "  [!] Skipped " + text::forTerminal(name) + ": " + why;
}

std::string couldNot(const char* what, int error) {
    return std::string("could not ") + what + " it: " + std::strerror(error);
}

// An entry that went away since its folder was listed is no longer there to pack.
bool vanished(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// A folder being listed; the files in it are opened through it, maybe after the walk left it.
using OpenFolder = std::shared_ptr<DIR>;

int fdOf(const OpenFolder& folder) {
    return folder ? dirfd(folder.get()) : AT_FDCWD;
}

// One entry of the archive, or a line about one, in the walk's order. A file's job (opening
// and reading it, later maybe copying it) owns the fields it sets until it sets `done`.
struct Step {
    enum class Kind { Folder, File, Note };
    enum class Line { None, Packed, Said };  // Packed: or that it could not all be read

    Step(Kind kind, std::string name) : kind(kind), name(std::move(name)) {}
    ~Step() {
        if (fd >= 0) close(fd);
    }

    const Kind kind;
    const std::string name;  // of the entry, or the line a Note says
    OpenFolder folder;       // of a File, until it is open
    std::string leaf;
    std::atomic<bool> done{false};

    int fd = -1;  // of a file too large to read whole, until it is copied
    int openError = 0, statError = 0;
    struct stat info {};
    std::string data;  // all of a small file, zeros where it read short
    Copied copied{true, 0};
    bool outOfMemory = false;

    Line line = Line::None;
    std::string said;
};

// Lays the walk's entries out into the archive in the walk's order, while workers open and
// read the files ahead of it and copy large ones into their places side by side. The lines
// about each entry come out in that order too, each once its entry is done.
class Packer {
  public:
    Packer(TarWriter& out, int archiveFd, FileId archive, Workers& workers)
        : out_(out),
          archiveFd_(archiveFd),
          archive_(archive),
          workers_(workers),
          mappedCopies_(workers.count() >= MAPPED_COPIES_FROM) {}
    // Its jobs work on its steps.
    ~Packer() {
        workers_.wake();
        std::unique_lock held(doneLock_);
        jobDone_.wait(held, [this] { return jobsDone_.load() == jobsPosted_; });
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    void folder(const std::string& name) { add(Step::Kind::Folder, name); }

    void file(const OpenFolder& folder, const char* leaf, const std::string& name) {
        add(Step::Kind::File, name, folder, leaf);
    }

    void skipped(const std::string& name, const std::string& why) {
        add(Step::Kind::Note, skippedLine(name, why));
    }

    // Everything laid out and said.
    void drain() {
        while (!steps_.empty()) advance(true);
    }

  private:
    void add(Step::Kind kind, const std::string& name, const OpenFolder& folder = nullptr,
             const char* leaf = "") {
        Step& step = steps_.emplace_back(kind, name);
        if (kind == Step::Kind::File) {
            step.folder = folder;
            step.leaf = leaf;
            post([this, &step] { open(step); });
        } else {
            step.done.store(true, std::memory_order_relaxed);
        }
        advance(steps_.size() >= stepsAhead_);
    }

    // Runs on a worker: the file opened, its kind and size taken, a small one read whole.
    void open(Step& step) {
        try {
            // Without O_NONBLOCK, a FIFO put in the file's place would hold the open forever.
            step.fd = openat(fdOf(step.folder), step.leaf.c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            step.folder.reset();
            if (step.fd < 0) {
                step.openError = errno;
            } else if (fstat(step.fd, &step.info) != 0) {
                step.statError = errno;
            } else if (S_ISREG(step.info.st_mode)) {
                auto size = static_cast<std::uint64_t>(step.info.st_size);
                if (size <= READ_WHOLE_UP_TO) {
                    step.data.resize(size);
                    // Short: a read error, or it shrank since its size was taken.
                    step.copied.whole =
                        compress::detail::readAt(step.fd, step.data.data(), size, 0) == size;
                    close(std::exchange(step.fd, -1));
                } else if (size >= SEQUENTIAL_FROM) {
                    posix_fadvise(step.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
                }
            }
        } catch (const std::bad_alloc&) {
            step.outOfMemory = true;
        }
        finished(step);
    }

    // Runs on a worker: the data of a large file into the room left for it.
    void copy(Step& step, std::uint64_t offset) {
        auto size = static_cast<std::uint64_t>(step.info.st_size);
        try {
            step.copied = compress::detail::copyIntoArchive(archiveFd_, offset, step.fd, size);
        } catch (const std::bad_alloc&) {
            step.outOfMemory = true;
        }
        finished(step);
    }

    void post(std::function<void()> job) {
        ++jobsPosted_;
        workers_.post(std::move(job));
    }

    // Told under the lock: once it is free the packer may be gone.
    void finished(Step& step) {
        std::lock_guard held(doneLock_);
        step.done.store(true, std::memory_order_release);
        jobsDone_.fetch_add(1, std::memory_order_relaxed);
        jobDone_.notify_one();
    }

    // Lays out the steps whose jobs are done, in order, then reports and lets go of those at
    // the front that are finished; with `waitForOne`, until at least one is let go.
    void advance(bool waitForOne) {
        for (;;) {
            unsigned seen = jobsDone_.load(std::memory_order_acquire);
            while (laidOut_ < steps_.size() &&
                   steps_[laidOut_].done.load(std::memory_order_acquire))
                layOut(steps_[laidOut_++]);
            bool letGo = false;
            while (laidOut_ > 0 && steps_.front().done.load(std::memory_order_acquire)) {
                report(steps_.front());
                steps_.pop_front();
                --laidOut_;
                letGo = true;
            }
            if (letGo || !waitForOne || steps_.empty()) return;
            workers_.wake();
            std::unique_lock held(doneLock_);
            jobDone_.wait(held, [&] { return jobsDone_.load() != seen; });
        }
    }

    void layOut(Step& step) {
        if (step.outOfMemory) throw std::bad_alloc();
        if (step.kind == Step::Kind::Note) {
            step.line = Step::Line::Said;
            step.said = step.name;
        } else if (step.kind == Step::Kind::Folder) {
            // Its contents may still fit where the folder's own name does not.
            if (!out_.writeHeader(step.name, 0, true)) skip(step, "the name is too long for tar");
        } else {
            layOutFile(step);
        }
    }

    void skip(Step& step, const std::string& why) {
        step.line = Step::Line::Said;
        step.said = skippedLine(step.name, why);
    }

    void layOutFile(Step& step) {
        if (step.openError != 0) {
            if (!vanished(step.openError)) skip(step, couldNot("open", step.openError));
            return;
        }
        if (step.statError != 0) return skip(step, couldNot("read", step.statError));
        if (!S_ISREG(step.info.st_mode)) return;  // no longer a regular file
        if (idOf(step.info) == archive_) return skip(step, "that is the archive being written");
        auto size = static_cast<std::uint64_t>(step.info.st_size);
        if (size > MAX_FILE_SIZE) return skip(step, "tar holds files of up to 8 GiB only");
        if (!out_.writeHeader(step.name, size, false))
            return skip(step, "the name is too long for tar");
        step.line = Step::Line::Packed;
        if (size <= READ_WHOLE_UP_TO) {
            out_.appendData(step.data);
            std::string().swap(step.data);
        } else if (mappedCopies_) {
            std::uint64_t offset = out_.reserveData(size);
            step.done.store(false, std::memory_order_relaxed);
            post([this, &step, offset] { copy(step, offset); });
        } else {
            step.copied.whole = out_.copyData(step.fd, size);
        }
    }

    void report(const Step& step) {
        if (step.line == Step::Line::Said) {
            std::cout << step.said << std::endl;
        } else if (step.line == Step::Line::Packed && step.copied.whole) {
            // A terminal still shows each line as it comes (standard output is line-buffered
            // there); elsewhere the lines are not sent one system call per file.
            std::cout << "  [+] Packed: " << visible_(step.name) << '\n';
        } else if (step.line == Step::Line::Packed) {
            std::cout << "  [!] Could not read all of " << text::forTerminal(step.name)
                      << ", the rest of it is packed as zero bytes" << std::endl;
        }
        if (step.copied.writeError != 0)
            throw std::system_error(step.copied.writeError, std::generic_category());
    }

    TarWriter& out_;
    int archiveFd_;
    FileId archive_;            // the file being written, wherever a link leads to it
    text::NameFilter visible_;  // a name per packed file: the terminal asked once
    const std::size_t stepsAhead_ = stepsAhead();
    std::deque<Step> steps_;   // from the oldest not yet said
    std::size_t laidOut_ = 0;  // of steps_, from the front
    Workers& workers_;
    unsigned jobsPosted_ = 0;
    std::mutex doneLock_;
    std::condition_variable jobDone_;
    std::atomic<unsigned> jobsDone_{0};  // changed under doneLock_, looked at without it
    const bool mappedCopies_;
};

struct Walk {
    Packer& out;
    Entry pending;                    // the archive by its temporary name
    Entry target;                     // what it replaces at the end
    std::vector<FileId> openFolders;  // the folders from the source down to here
};

void packItem(Walk& walk, const OpenFolder& parent, const char* leaf, unsigned char type,
              const std::string& name);

void packFolder(Walk& walk, const OpenFolder& parent, const char* leaf, std::string name) {
    if (!name.ends_with('/')) name += '/';
    bool top = walk.openFolders.empty();
    auto cannotOpen = [&](int error) {
        if (top)
            throw WalkError{"Could not open the folder '" + text::forTerminal(name) + "'", error};
        if (!vanished(error)) walk.out.skipped(name, couldNot("open", error));
    };
    int fd = openat(fdOf(parent), leaf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return cannotOpen(errno);
    struct stat info {};
    DIR* listing = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        int error = errno;
        close(fd);
        return cannotOpen(error);
    }
    OpenFolder folder(listing, closedir);
    FileId id = idOf(info);
    if (std::find(walk.openFolders.begin(), walk.openFolders.end(), id) != walk.openFolders.end())
        return walk.out.skipped(name, "it leads back into a folder that is being packed");
    walk.out.folder(name);

    // The top folder "." names its contents without a "./" in front, as they would be listed.
    std::string childPrefix = name == "./" ? "" : name;
    bool holdsArchive = id == walk.target.folder;
    walk.openFolders.push_back(id);
    for (;;) {
        errno = 0;
        dirent* entry = readdir(listing);
        if (!entry) {
            int error = errno;
            if (error == 0) break;
            if (top)
                throw WalkError{"Could not list the folder '" + text::forTerminal(name) + "'",
                                error};
            walk.out.skipped(name, couldNot("list all of", error));
            break;
        }
        std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (holdsArchive && child == walk.pending.leaf) {
            walk.out.skipped(childPrefix + walk.target.leaf, "that is the archive being written");
            continue;
        }
        if (holdsArchive && child == walk.target.leaf) continue;  // replaced once this is done
        // Names go in byte for byte: a backslash is a character of the name, not a separator.
        packItem(walk, folder, entry->d_name, entry->d_type, childPrefix + std::string(child));
    }
    walk.openFolders.pop_back();
}

// Links are followed; what is neither a folder nor a regular file is left out quietly, and
// is never opened. `type` is what the folder listing said the entry is.
void packItem(Walk& walk, const OpenFolder& parent, const char* leaf, unsigned char type,
              const std::string& name) {
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(fdOf(parent), leaf, &info, 0) != 0) {
            // A dangling or circular link, or an entry gone since the listing.
            if (!vanished(errno) && errno != ELOOP) walk.out.skipped(name, couldNot("read", errno));
            return;
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        packFolder(walk, parent, leaf, name);
    else if (type == DT_REG)
        walk.out.file(parent, leaf, name);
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
bool packInto(PendingArchive& pending, const fs::path& typed, const Entry& target,
              unsigned workers) {
    struct stat archiveInfo {};
    fstat(pending.fd(), &archiveInfo);
    std::error_code error;
    fs::path item = fs::absolute(typed, error).lexically_normal();
    std::string name = item.lexically_relative(item.parent_path()).string();
    try {
        Workers threads(workers);
        TarWriter out(pending.fd(), compress::detail::DataCopy::InKernel, &threads);
        Packer packer(out, pending.fd(), idOf(archiveInfo), threads);
        Walk walk{packer, {target.folder, pending.temporaryLeaf()}, target, {}};
        try {
            packItem(walk, nullptr, item.c_str(), DT_UNKNOWN, name);
        } catch (const WalkError&) {
            packer.drain();  // what was packed before is said first
            throw;
        }
        packer.drain();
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
    compress::detail::compressWith(line, usefulWorkers());
}

void compress::detail::compressWith(const std::string& line, unsigned workers) {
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
    bool packed = packInto(pending, typed, *target, workers);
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
