#include "tools/extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "tools/command_words.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace {

// The archive's own file name, without the folders of its path.
std::string fileNameOf(const std::string& archive) {
    std::size_t slash = archive.find_last_of("/\\");
    return slash == std::string::npos ? archive : archive.substr(slash + 1);
}

// The file name up to its first ".": backup.tar.gz unpacks into backup.
std::string baseNameOf(const std::string& fileName) {
    return fileName.substr(0, fileName.find('.'));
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

enum class Kind { Unknown, Zip, Gzip, Bzip2, Xz, Tar, Rar, SevenZip };

// By a mark anywhere in the file name, lower-cased; the first mark that fits wins.
Kind kindByName(const std::string& fileName) {
    std::string lower = text::toLower(fileName);
    auto has = [&lower](const char* mark) { return lower.find(mark) != std::string::npos; };
    if (has(".zip")) return Kind::Zip;
    if (has(".tar.gz") || has(".tgz")) return Kind::Gzip;
    if (has(".tar")) return Kind::Tar;
    if (has(".rar")) return Kind::Rar;
    if (has(".7z")) return Kind::SevenZip;
    return Kind::Unknown;
}

// By the file's first bytes, which say what it is whatever it is called.
Kind kindByContent(std::string_view head) {
    struct Magic {
        std::size_t at;
        std::string_view bytes;
        Kind kind;
    };
    static constexpr Magic MAGICS[] = {
        {0, "PK\x03\x04", Kind::Zip},
        {0, "PK\x05\x06", Kind::Zip},  // an empty zip
        {0, "\x1f\x8b", Kind::Gzip},
        {0, "BZh", Kind::Bzip2},
        {0, {"\xfd\x37zXZ\0", 6}, Kind::Xz},  // "\xfd" "7zXZ" and a 0 byte
        {0, "7z\xbc\xaf\x27\x1c", Kind::SevenZip},
        {0, "Rar!\x1a\x07", Kind::Rar},
        {257, "ustar", Kind::Tar},
    };
    for (const Magic& magic : MAGICS)
        if (head.substr(std::min(magic.at, head.size())).starts_with(magic.bytes))
            return magic.kind;
    return Kind::Unknown;
}

// Up to the first 512 bytes of a regular file; empty when it cannot be read.
std::string headOf(const std::string& archive) {
    std::string head(512, '\0');
    int fd = open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info {};
    std::size_t got = 0;
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (regular && got < head.size()) {
        ssize_t now = read(fd, &head[got], head.size() - got);
        if (now <= 0) break;
        got += static_cast<std::size_t>(now);
    }
    close(fd);
    head.resize(got);
    return head;
}

// The archiver and its arguments for what the archive is; empty when nothing fits.
std::vector<std::string> archiverFor(Kind kind, const std::string& archive,
                                     const std::string& folder) {
    std::string from = plainPathArgument(archive), into = plainPathArgument(folder);
    switch (kind) {
        case Kind::Zip:
            return {"unzip", "-q", literalForUnzip(from), "-d", into};
        case Kind::Gzip:
            return {"tar", "-xzf", from, "-C", into};
        case Kind::Bzip2:
            return {"tar", "-xjf", from, "-C", into};
        case Kind::Xz:
            return {"tar", "-xJf", from, "-C", into};
        case Kind::Tar:
            return {"tar", "-xf", from, "-C", into};
        case Kind::Rar:
            return {"unrar", "x", "-o+", from, into + "/"};
        // -spd: the archive name is a name, not a pattern that may open other archives too.
        case Kind::SevenZip:
            return {"7z", "x", "-spd", from, "-o" + folder};
        case Kind::Unknown:
            break;
    }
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
    fs::file_status status = fs::status(archive, error);
    if (!fs::exists(status)) {
        std::cout << "Error: File '" << text::forTerminal(archive) << "' not found." << std::endl;
        return;
    }
    // An archiver would wait forever on a FIFO, or read a device without end.
    if (!fs::is_regular_file(status)) {
        std::cout << "Error: '" << text::forTerminal(archive)
                  << "' isn't a regular file, so there's no archive in it to extract." << std::endl;
        return;
    }

    std::string fileName = fileNameOf(archive);
    std::string baseName = baseNameOf(fileName);
    std::string folder = words->destination == "." ? baseName : words->destination + "/" + baseName;
    // Without a name of its own the folder would be the destination itself.
    if (baseName.empty()) {
        std::cout << "Error: Could not create an output folder: the name '"
                  << text::forTerminal(archive) << "' has nothing before its first dot."
                  << std::endl;
        return;
    }
    fs::create_directories(folder, error);
    if (error) {
        std::cout << "Error: Could not create the output folder '" << text::forTerminal(folder)
                  << "': " << error.message() << std::endl;
        return;
    }

    // What the file is counts before what it is called: a plain tar named .tar.gz is a tar.
    Kind kind = kindByContent(headOf(archive));
    std::vector<std::string> command =
        archiverFor(kind == Kind::Unknown ? kindByName(fileName) : kind, archive, folder);
    if (command.empty()) {
        std::cout << "Error: Unsupported archive format." << std::endl;
        return;
    }
    // 7z takes a "*" in its output folder for the archive's name, and nothing escapes it.
    if (command[0] == "7z" && folder.find('*') != std::string::npos) {
        std::cout << "Error: 7z would read the * in '" << text::forTerminal(folder)
                  << "' as the archive's name, pick a folder without one." << std::endl;
        return;
    }
    // unrar takes an archive name holding * or ? for a pattern and unpacks every archive it
    // matches; nothing escapes them either.
    if (command[0] == "unrar" && archive.find_first_of("*?") != std::string::npos) {
        std::cout << "Error: unrar would read the * or ? in '" << text::forTerminal(archive)
                  << "' as a pattern for other archives, rename it without them." << std::endl;
        return;
    }
    std::cout << "Extracting " << text::forTerminal(archive) << "..." << std::endl;
    std::string commandLine = command[0];
    for (std::size_t at = 1; at < command.size(); ++at)
        // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
        commandLine += ' ' + shellQuote(command[at]);
    if (runShellCommand(commandLine) == 0)
        std::cout << "Successfully extracted to: " << text::forTerminal(folder) << std::endl;
    else
        std::cout << "Error during extraction." << std::endl;
}

}  // namespace ondrix
