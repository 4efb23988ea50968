#include "files/file_helpers.hpp"

#include <cctype>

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
    if (end == std::string::npos) return path;
    return path.substr(0, end + 1);
}

bool entryExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace ondrix::files
