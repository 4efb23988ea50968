#include "tools/extract.hpp"

#include <filesystem>
#include <iostream>
#include <vector>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "tools/command_words.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

// The archive's file name up to its first ".": backup.tar.gz unpacks into backup.
std::string baseNameOf(const std::string& archive) {
    std::size_t slash = archive.find_last_of("/\\");
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

// unzip reads a name holding * ? or [ as a pattern for the file-name part, so b[1].zip would
// open b1.zip: there each pattern character goes in brackets of its own and a backslash, its
// escape, is doubled. Names without them are taken as they stand.
std::string literalForUnzip(const std::string& path) {
    if (path.find_first_of("*?[") == std::string::npos) return path;
    std::size_t fileName = path.rfind('/') + 1;  // 0 when there is no folder part
    std::string literal = path.substr(0, fileName);
    for (char c : path.substr(fileName)) {
        if (c == '*' || c == '?' || c == '[')
            literal += {'[', c, ']'};
        else if (c == '\\')
            literal += "\\\\";
        else
            literal += c;
    }
    return literal;
}

// The archiver and its arguments, chosen by a mark anywhere in the name; empty when none fits.
std::vector<std::string> archiverFor(const std::string& archive, const std::string& folder) {
    std::string lower = text::toLower(archive);
    auto has = [&lower](const char* mark) { return lower.find(mark) != std::string::npos; };
    std::string from = plainPathArgument(archive), into = plainPathArgument(folder);
    if (has(".zip")) return {"unzip", "-q", literalForUnzip(from), "-d", into};
    if (has(".tar.gz") || has(".tgz")) return {"tar", "-xzf", from, "-C", into};
    if (has(".tar")) return {"tar", "-xf", from, "-C", into};
    if (has(".rar")) return {"unrar", "x", "-o+", from, into + "/"};
    // -spd: the archive name is a name, not a pattern that may open other archives too.
    if (has(".7z")) return {"7z", "x", "-spd", from, "-o" + folder};
    return {};
}

}  // namespace

void handleExtractCommand(const std::string& line) {
    std::optional<tools::SourceAndDestination> words = tools::parseSourceAndDestination(line);
    if (!words) {
        std::cout << "Usage: extract <archive> [to] [destination]" << std::endl;
        return;
    }
    const std::string& archive = words->source;
    std::error_code error;
    if (!fs::exists(archive, error)) {
        std::cout << "Error: File '" << archive << "' not found." << std::endl;
        return;
    }

    std::string baseName = baseNameOf(archive);
    std::string folder = words->destination == "." ? baseName : words->destination + "/" + baseName;
    // Without a name of its own the folder would be the destination itself.
    if (baseName.empty()) {
        std::cout << "Error: Could not create an output folder: the name '" << archive
                  << "' has nothing before its first dot." << std::endl;
        return;
    }
    fs::create_directories(folder, error);
    if (error) {
        std::cout << "Error: Could not create the output folder '" << folder
                  << "': " << error.message() << std::endl;
        return;
    }

    std::vector<std::string> command = archiverFor(archive, folder);
    if (command.empty()) {
        std::cout << "Error: Unsupported archive format." << std::endl;
        return;
    }
    // 7z takes a "*" in its output folder for the archive's name, and nothing escapes it.
    if (command[0] == "7z" && folder.find('*') != std::string::npos) {
        std::cout << "Error: 7z would read the * in '" << folder
                  << "' as the archive's name, pick a folder without one." << std::endl;
        return;
    }
    // unrar takes an archive name holding * or ? for a pattern and unpacks every archive it
    // matches; nothing escapes them either.
    if (command[0] == "unrar" && archive.find_first_of("*?") != std::string::npos) {
        std::cout << "Error: unrar would read the * or ? in '" << archive
                  << "' as a pattern for other archives, rename it without them." << std::endl;
        return;
    }
    std::cout << "Extracting " << archive << "..." << std::endl;
    std::string commandLine = command[0];
    for (std::size_t at = 1; at < command.size(); ++at)
        // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
        commandLine += ' ' + shellQuote(command[at]);
    if (runShellCommand(commandLine) == 0)
        std::cout << "Successfully extracted to: " << folder << std::endl;
    else
        std::cout << "Error during extraction." << std::endl;
}

}  // namespace ondrix
