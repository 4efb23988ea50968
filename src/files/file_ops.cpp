#include "files/file_ops.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/temporary_file.hpp"
#include "base/text.hpp"
#include "files/file_helpers.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

using files::absoluteForm;
using files::Descriptor;
using files::entryExists;
using files::quotedPath;
using files::readSome;
using files::withoutTrailingSlash;

void say(const std::string& text) {
    std::cout << text << std::endl;
}

std::system_error lastError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Opens `path` for reading only when it is a regular file (after links). O_NONBLOCK keeps a
// FIFO from holding the shell until a writer comes; a FIFO or device is then turned away, as
// it could be read without end. Not open on any failure.
Descriptor openRegularFile(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.isOpen() && (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        return Descriptor(-1);
    return file;
}

// Copied through in blocks rather than line by line, so that one huge line costs no memory;
// a last line without its break still gets one. Read to the end, whatever size the file
// reports, so that pseudo-files such as /proc/version show whole.
void printLines(const std::string& path) {
    Descriptor file = openRegularFile(path);
    if (!file.isOpen()) return say("File not found.");
    char block[1 << 16];
    char last = '\n';
    try {
        while (std::size_t got = readSome(file.get(), block, sizeof block)) {
            std::cout.write(block, static_cast<std::streamsize>(got));
            last = block[got - 1];
        }
    } catch (const std::system_error&) {
        // What could be read is shown; the line is ended below.
    }
    if (last != '\n') std::cout << '\n';
    std::cout << std::flush;
}

void createFolderAt(const fs::path& path) {
    try {
        fs::create_directory(path);
        say("Folder created successfully, captain!");
    } catch (const std::exception&) {
        say("Couldn't create folder, womp womp.");
    }
}

// Opened for appending, so a file that already exists keeps what it holds. Only a regular file
// counts as made: a FIFO or device is refused before it is opened (opening one can block or
// act), and O_NONBLOCK covers one that appears meanwhile.
void createFileAt(const fs::path& path) {
    struct stat info;
    bool usable = ::stat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    Descriptor file(
        usable ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666)
               : -1);
    bool made = file.isOpen() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
    say(made ? "File created successfully, captain!" : "Couldn't create file.");
}

// The entry a path names, as a folder and a name in it: 'docs/a.txt' is 'a.txt' in 'docs',
// 'a.txt' is 'a.txt' in '.'. The last component is not followed, even when it is a link.
struct EntryName {
    fs::path folder;
    std::string name;
};

EntryName entryName(const fs::path& path) {
    fs::path entry = withoutTrailingSlash(path.string());
    fs::path folder = entry.parent_path();
    return {folder.empty() ? fs::path(".") : folder, entry.filename().string()};
}

// Whether `a` and `b` name the very same directory entry: the same name in the same folder,
// the folders compared by identity. A link and its target, or two hard links of one file, are
// different entries.
bool sameEntry(const fs::path& a, const fs::path& b) {
    EntryName first = entryName(a);
    EntryName second = entryName(b);
    if (first.name != second.name || first.name == "." || first.name == "..") return false;
    struct stat one, two;
    return ::stat(first.folder.c_str(), &one) == 0 && ::stat(second.folder.c_str(), &two) == 0 &&
           one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// A plain rename silently replaces what sits at the target; a user's file must not vanish so.
// Where the file system can, the rename itself refuses an existing target, so that nothing
// slips in between a check and the rename; elsewhere the check has to do.
void renameKeeping(const fs::path& from, const fs::path& to) {
    auto fail = [&](int error) {
        throw fs::filesystem_error("cannot rename", from, to,
                                   std::error_code(error, std::generic_category()));
    };
    // A missing source is left to the rename, which names that error.
    if (entryExists(from) && sameEntry(from, to)) return;  // nothing to change
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    if (entryExists(from) && entryExists(to)) fail(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno);
}

// Copies the regular file `source` to `name` in `folder`, over a regular file or a link only.
// The copy is written whole into a temporary file beside the target and then renamed over it,
// so an old file there stays as it was unless the new one is complete, and a link there is
// replaced as a name, never written through. Read to the end: a pseudo-file's size says 0.
void copyInto(const fs::path& source, const fs::path& folder, const std::string& name) {
    Descriptor from = openRegularFile(source);
    if (!from.isOpen()) throw lastError("open");
    Descriptor into(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into.isOpen()) throw lastError("open folder");
    struct stat sourceInfo, targetInfo;
    if (::fstat(from.get(), &sourceInfo) != 0) throw lastError("stat");
    if (::fstatat(into.get(), name.c_str(), &targetInfo, AT_SYMLINK_NOFOLLOW) == 0) {
        bool itself =
            targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino;
        bool replaceable = S_ISREG(targetInfo.st_mode) || S_ISLNK(targetInfo.st_mode);
        if (itself || !replaceable)
            throw std::system_error(std::make_error_code(std::errc::file_exists), "copy");
        // Replacing the file must not get round its own write protection.
        if (S_ISREG(targetInfo.st_mode) &&
            ::faccessat(into.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            throw lastError("access");
    }
    // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
    TemporaryFile part(into.get(), '.' + name.substr(0, 200) + ".part-", sourceInfo.st_mode & 0777);
    char block[1 << 17];
    while (std::size_t got = readSome(from.get(), block, sizeof block))
        if (!writeAll(part.fd(), {block, got})) throw lastError("write");
    if (!part.close()) throw lastError("close");
    if (!part.renameOver(name.c_str())) throw lastError("rename");
}

bool confirmed(const fs::path& name, const fs::path& folder) {
    std::cout << "You sure you wanna delete " << text::forTerminal(name.string()) << " from "
              << text::forTerminal(quotedPath(folder)) << " ? (y/n): " << std::flush;
    std::string answer;
    // End of input is a "no".
    return std::getline(std::cin, answer) && (answer == "y" || answer == "Y");
}

}  // namespace

void readFile(std::string path) {
    printLines(path);
}

void readFileFrom(std::string path) {
    printLines(path);
}

void createFolder(std::string path) {
    createFolderAt(path);
}

void createFolderTo(std::string parent, std::string name) {
    createFolderAt(fs::path(parent) / name);
}

void createFile(std::string path) {
    createFileAt(path);
}

void createFileTo(std::string folder, std::string name) {
    try {
        createFileAt(fs::path(folder) / name);
    } catch (const std::exception&) {
        say("Couldn't create file.");
    }
}

void renameFile(std::string oldName, std::string newName) {
    try {
        renameKeeping(oldName, newName);
        say("Renamed successfully.");
    } catch (const std::exception&) {
        say("I couldn't rename file");
    }
}

void renameFileFrom(std::string folder, std::string oldName, std::string newName) {
    try {
        renameKeeping(fs::path(folder) / oldName, fs::path(folder) / newName);
        say("Renamed successfully.");
    } catch (const std::exception& error) {
        say(text::forTerminal(error.what()));
    }
}

void deleteFile(std::string path) {
    try {
        if (!entryExists(path)) return say("File not found.");
        fs::path entry = withoutTrailingSlash(path);
        fs::path name = entry.filename();
        fs::path folder = absoluteForm(entry.string()).parent_path();
        bool holdsData = fs::is_regular_file(entry) && fs::file_size(entry) != 0;
        if (holdsData && !confirmed(name, folder)) return say("Delete cancelled");
        fs::remove(entry);
        say(text::forTerminal(name.string() + " from " + quotedPath(folder)) + " is deleted");
    } catch (const std::exception&) {
        say("I couldn't delete file");
    }
}

void moveFile(std::string destination, std::string source) {
    try {
        if (!entryExists(source)) return say("File not found.");
        if (!fs::is_directory(destination)) return say("Directory not found");
        fs::path name = withoutTrailingSlash(source).filename();
        renameKeeping(withoutTrailingSlash(source), fs::path(destination) / name);
        say(text::forTerminal(name.string() + " moved to " + absoluteForm(destination).string()) +
            ", captain!");
    } catch (const std::exception&) {
        say("I couldn't move file");
    }
}

void copyFile(std::string source) {
    try {
        if (!entryExists(source)) return say("File not found.");
        fs::path from = withoutTrailingSlash(source);
        fs::path copyName = from.stem().string() + "_copy" + from.extension().string();
        copyInto(from, entryName(from).folder, copyName.string());
        say("Copied " + text::forTerminal(from.filename().string() + " to " + copyName.string()) +
            ", captain!");
    } catch (const std::exception&) {
        say("I couldn't copy file");
    }
}

void copyFileTo(std::string destination, std::string source) {
    try {
        if (!entryExists(source)) return say("File not found.");
        if (!fs::is_directory(destination)) return say("Directory not found");
        fs::path name = withoutTrailingSlash(source).filename();
        copyInto(source, destination, name.string());
        say("Copied " +
            text::forTerminal(name.string() + " to " + absoluteForm(destination).string()) +
            ", captain!");
    } catch (const std::exception&) {
        say("I couldn't copy file");
    }
}

void changeDirectory(std::string path) {
    try {
        fs::current_path(path);
        say("Directory changed to:\n" + text::forTerminal(quotedPath(fs::current_path())));
    } catch (const std::exception&) {
        say("Directory not found");
    }
}

void location() {
    try {
        say(text::forTerminal(quotedPath(fs::current_path())));
    } catch (const std::exception&) {
        say("nowhere, captain! This folder was removed; cd to another one.");
    }
}

}  // namespace ondrix
