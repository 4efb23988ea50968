#include "files/listing.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "files/file_helpers.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

using files::BufferedOut;

constexpr std::size_t FIELD_WIDTH = 25;
constexpr int COLUMNS = 3;

// The last component of `path`, without building a new path.
std::string_view baseName(const fs::path& path) {
    std::string_view text = path.native();
    return text.substr(text.rfind('/') + 1);
}

// A folder's identity, to notice a link leading back to a folder being drawn.
using FolderId = std::pair<dev_t, ino_t>;

struct TreeWalk {
    BufferedOut& out;
    int& directories;
    int& files;
    std::vector<FolderId> openFolders;

    void draw(const fs::path& folder, const std::string& prefix) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            out << prefix << "├── ";
            std::string_view name = baseName(it->path());
            std::error_code notFolder;
            if (!it->is_directory(notFolder)) {
                ++files;
                out << name << '\n';
                continue;
            }
            ++directories;
            out << '[' << name << "]\n";
            struct stat info;
            if (::stat(it->path().c_str(), &info) != 0) continue;
            FolderId id{info.st_dev, info.st_ino};
            if (std::find(openFolders.begin(), openFolders.end(), id) != openFolders.end())
                continue;
            openFolders.push_back(id);
            draw(it->path(), prefix + "│   ");
            openFolders.pop_back();
        }
    }
};

void drawTree(const std::string& folder, int& directories, int& files, const std::string& prefix,
              BufferedOut& out) {
    TreeWalk walk{out, directories, files, {}};
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) walk.openFolders.push_back({info.st_dev, info.st_ino});
    walk.draw(folder, prefix);
}

// Prints every entry below `start` named `name`, each as soon as it is found, since a long
// walk should not hide early matches; false when the walk broke off.
bool findBelow(const fs::path& start, const std::string& name, bool& found) {
    std::error_code error;
    fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied,
                                        error);
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (baseName(it->path()) == name) {
            found = true;
            std::cout << files::quotedPath(it->path()) << std::endl;
        }
    }
    return !error;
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
    int names = 0;
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
            std::string_view name = baseName(entry.path());
            out << name;
            if (name.size() < FIELD_WIDTH) out << std::string(FIELD_WIDTH - name.size(), ' ');
            if (++names % COLUMNS == 0) out << '\n';
        }
        if (names % COLUMNS != 0) out << '\n';
        out << '\n';
    } catch (const std::exception&) {
        out << "Directory not found, womp womp.\n";
    }
}

void tree(std::string line) {
    std::string target = line.size() > 5 ? line.substr(5) : ".";
    BufferedOut out(std::cout);
    try {
        std::string header = files::absoluteForm(target).string();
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
        fs::path start = inFolder ? fs::path(words[0]) : fs::current_path();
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
        out << "Name        : " << entry.filename().string() << '\n';
        out << (fs::is_directory(entry) ? "Type        : Directory\n" : "Type        : File\n");
        // Each value is read before its label is written, so a failure starts a fresh line.
        if (fs::is_regular_file(entry)) {
            out << "Extension   : " << entry.extension().string() << '\n';
            std::uintmax_t size = fs::file_size(entry);
            out << "Size        : " << size << " bytes\n";
        }
        std::string location = files::absoluteForm(path).string();
        out << "Location    : " << location << '\n';
        std::string lastEdit = localTime(fs::last_write_time(entry));
        out << "Last edit   : " << lastEdit << '\n';
        out << "\n=================================\n";
    } catch (const std::exception&) {
        out << "Couldn't read file information.\n";
    }
}

}  // namespace ondrix
