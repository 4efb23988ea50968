#include "files/file_ops.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "files/file_helpers.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

using files::absoluteForm;
using files::entryExists;
using files::quotedPath;
using files::withoutTrailingSlash;

void say(const std::string& text) {
    std::cout << text << std::endl;
}

// Copied through in blocks rather than line by line, so that one huge line (or a device that
// never sends a line break) costs no memory; a last line without its break still gets one.
void printLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code notFolder;
    // A folder opens, then reads as nothing: that is no file to show.
    if (!in.is_open() || fs::is_directory(path, notFolder)) return say("File not found.");
    char block[1 << 16];
    char last = '\n';
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        std::cout.write(block, in.gcount());
        last = block[in.gcount() - 1];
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

// Appending, so a file that already exists keeps what it holds.
void createFileAt(const fs::path& path) {
    std::ofstream out(path, std::ios::app);
    say(out.is_open() ? "File created successfully, captain!" : "Couldn't create file.");
}

// A plain rename silently replaces what sits at the target; a user's file must not vanish so.
// A missing source is left to the rename itself, which names that error.
void renameKeeping(const fs::path& from, const fs::path& to) {
    std::error_code notSame;
    if (entryExists(from) && entryExists(to) && !fs::equivalent(from, to, notSame))
        throw fs::filesystem_error("cannot rename", from, to,
                                   std::make_error_code(std::errc::file_exists));
    fs::rename(from, to);
}

bool confirmed(const fs::path& name, const fs::path& folder) {
    std::cout << "You sure you wanna delete " << name.string() << " from " << quotedPath(folder)
              << " ? (y/n): " << std::flush;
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
        say(error.what());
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
        say(name.string() + " from " + quotedPath(folder) + " is deleted");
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
        say(name.string() + " moved to " + absoluteForm(destination).string() + ", captain!");
    } catch (const std::exception&) {
        say("I couldn't move file");
    }
}

void copyFile(std::string source) {
    try {
        if (!entryExists(source)) return say("File not found.");
        fs::path from = withoutTrailingSlash(source);
        fs::path copyName = from.stem().string() + "_copy" + from.extension().string();
        fs::copy_file(from, from.parent_path() / copyName, fs::copy_options::overwrite_existing);
        say("Copied " + from.filename().string() + " to " + copyName.string() + ", captain!");
    } catch (const std::exception&) {
        say("I couldn't copy file");
    }
}

void copyFileTo(std::string destination, std::string source) {
    try {
        if (!entryExists(source)) return say("File not found.");
        if (!fs::is_directory(destination)) return say("Directory not found");
        fs::path name = withoutTrailingSlash(source).filename();
        fs::copy_file(source, fs::path(destination) / name, fs::copy_options::overwrite_existing);
        say("Copied " + name.string() + " to " + absoluteForm(destination).string() + ", captain!");
    } catch (const std::exception&) {
        say("I couldn't copy file");
    }
}

void changeDirectory(std::string path) {
    try {
        fs::current_path(path);
        say("Directory changed to:\n" + quotedPath(fs::current_path()));
    } catch (const std::exception&) {
        say("Directory not found");
    }
}

void location() {
    try {
        say(quotedPath(fs::current_path()));
    } catch (const std::exception&) {
        say("nowhere, captain! This folder was removed; cd to another one.");
    }
}

}  // namespace ondrix
