#include "files/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "files/file_helpers.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

using files::BufferedOut;
using files::FolderReader;

constexpr std::size_t FIELD_WIDTH = 25;
constexpr int COLUMNS = 3;
constexpr std::string_view PADDING = "                         ";  // FIELD_WIDTH spaces
// A listing reads its folder in few large batches; the walks keep one smaller batch per level.
constexpr std::size_t LISTING_BATCH = 256 * 1024;

// Whether the entry leads to a folder, following a link; none when it vanished since it was
// listed. A dangling link is no folder.
std::optional<bool> leadsToFolder(int folder, const FolderReader::Entry& entry) {
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    std::string name(entry.name);
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, 0) == 0) return S_ISDIR(info.st_mode);
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return std::nullopt;
}

// Whether the entry is a folder itself, not a link to one.
bool isFolder(int folder, const FolderReader::Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    std::string name(entry.name);
    struct stat info;
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

// A folder's identity, to notice a link leading back to a folder being drawn.
using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> identityOf(const FolderReader& folder) {
    struct stat info;
    if (::fstat(folder.fd(), &info) != 0) return std::nullopt;
    return FolderId{info.st_dev, info.st_ino};
}

// Entries that vanish or folders that cannot be read along the way are passed over.
struct TreeWalk {
    BufferedOut& out;
    int& directories;
    int& files;
    text::NameFilter shown;
    std::vector<FolderId> openFolders;

    void draw(FolderReader& folder, const std::string& prefix) {
        while (std::optional<FolderReader::Entry> entry = folder.next()) {
            std::optional<bool> folderEntry = leadsToFolder(folder.fd(), *entry);
            if (!folderEntry) continue;
            out << prefix << "├── ";
            if (!*folderEntry) {
                ++files;
                out << shown(entry->name) << '\n';
                continue;
            }
            ++directories;
            out << '[' << shown(entry->name) << "]\n";
            FolderReader inner(folder.fd(), std::string(entry->name).c_str());
            std::optional<FolderId> id = inner.isOpen() ? identityOf(inner) : std::nullopt;
            if (!id || std::find(openFolders.begin(), openFolders.end(), *id) != openFolders.end())
                continue;
            openFolders.push_back(*id);
            draw(inner, prefix + "│   ");
            openFolders.pop_back();
        }
    }
};

void drawTree(const std::string& folder, int& directories, int& files, const std::string& prefix,
              BufferedOut& out) {
    TreeWalk walk{out, directories, files, {}, {}};
    FolderReader start(AT_FDCWD, folder.c_str());
    std::optional<FolderId> id = start.isOpen() ? identityOf(start) : std::nullopt;
    if (!id) return;
    walk.openFolders.push_back(*id);
    walk.draw(start, prefix);
}

// Prints every entry below a folder named `name`, each as soon as it is found, since a long
// walk should not hide early matches. Links to folders are not followed; entries that vanish
// and folders that cannot be read along the way are passed over.
struct NameSearch {
    const std::string& name;
    text::NameFilter shown;
    bool found = false;

    // `prefix` is the folder's path as shown, ending in a separator.
    void search(FolderReader& folder, std::string& prefix) {
        std::size_t length = prefix.size();
        while (std::optional<FolderReader::Entry> entry = folder.next()) {
            prefix.resize(length);
            prefix += entry->name;
            if (entry->name == name) {
                found = true;
                std::cout << shown(files::quotedPath(prefix)) << std::endl;
            }
            if (!isFolder(folder.fd(), *entry)) continue;
            FolderReader inner(folder.fd(), prefix.c_str() + length);
            if (!inner.isOpen()) continue;
            prefix += '/';
            search(inner, prefix);
        }
        prefix.resize(length);
    }
};

// False when the start folder cannot be read.
bool findBelow(const std::string& start, const std::string& name, bool& found) {
    FolderReader folder(AT_FDCWD, start.c_str());
    if (!folder.isOpen()) return false;
    NameSearch search{name, {}};
    std::string prefix = start;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    search.search(folder, prefix);
    found = search.found;
    return !folder.failed();
}

std::string localTime(fs::file_time_type time) {
    auto wall = fs::file_time_type::clock::to_sys(time);
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(wall));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &parts);
    return text;
}

}  // namespace

void listDirectory(std::string line) {
    std::string target = ".";
    if (line.starts_with("ls ") || line.starts_with("LS "))
        target = line.substr(3);
    else if (line.starts_with("list ") || line.starts_with("List ") || line.starts_with("LIST "))
        target = line.substr(5);
    BufferedOut out(std::cout);
    out << '\n';
    FolderReader folder(AT_FDCWD, target.c_str(), LISTING_BATCH);
    text::NameFilter shown;
    int names = 0;
    while (std::optional<FolderReader::Entry> entry = folder.next()) {
        std::string_view name = shown(entry->name);
        out << name;
        if (name.size() < FIELD_WIDTH) out << PADDING.substr(name.size());
        if (++names % COLUMNS == 0) out << '\n';
    }
    if (!folder.isOpen() || folder.failed()) {
        out << "Directory not found, womp womp.\n";
        return;
    }
    if (names % COLUMNS != 0) out << '\n';
    out << '\n';
}

void tree(std::string line) {
    std::string target = line.size() > 5 ? line.substr(5) : ".";
    BufferedOut out(std::cout);
    try {
        std::string header = text::forTerminal(files::absoluteForm(target).string());
        out << '[' << header << "]\n";
        int directories = 0;
        int files = 0;
        drawTree(target, directories, files, "", out);
        out << '\n'
            << directories << " directories and " << files << " files"
            << "\n\n";
    } catch (const std::exception&) {
        out << "Directory not found\n";
    }
}

void printTree(std::string folder, int& directories, int& files, std::string prefix) {
    BufferedOut out(std::cout);
    drawTree(folder, directories, files, prefix, out);
}

void findFile(std::string text) {
    std::vector<std::string> words = text::firstWords(text, 2);
    bool inFolder = words.size() == 2;
    bool found = false;
    bool walked = false;
    try {
        std::string start = inFolder ? words[0] : fs::current_path().string();
        walked = findBelow(start, words.empty() ? "" : words.back(), found);
    } catch (const std::exception&) {
    }
    if (!walked)
        std::cout << (inFolder ? "Directory not found." : "Search failed.") << std::endl;
    else if (!found)
        std::cout << "File not found." << std::endl;
}

void fileInfo(std::string path) {
    BufferedOut out(std::cout);
    try {
        if (!files::entryExists(path)) {
            out << "File not found.\n";
            return;
        }
        fs::path entry = files::withoutTrailingSlash(path);
        out << "========== FILE REPORT ==========\n\n";
        out << "Name        : " << text::forTerminal(entry.filename().string()) << '\n';
        out << (fs::is_directory(entry) ? "Type        : Directory\n" : "Type        : File\n");
        // Each value is read before its label is written, so a failure starts a fresh line.
        if (fs::is_regular_file(entry)) {
            out << "Extension   : " << text::forTerminal(entry.extension().string()) << '\n';
            std::uintmax_t size = fs::file_size(entry);
            out << "Size        : " << size << " bytes\n";
        }
        std::string location = files::absoluteForm(path).string();
        out << "Location    : " << text::forTerminal(location) << '\n';
        std::string lastEdit = localTime(fs::last_write_time(entry));
        out << "Last edit   : " << lastEdit << '\n';
        out << "\n=================================\n";
    } catch (const std::exception&) {
        out << "Couldn't read file information.\n";
    }
}

}  // namespace ondrix
