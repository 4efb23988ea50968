#include "support/launch.hpp"

#include <unistd.h>

#include <cstdlib>

namespace testing_support {

void execOndrix(const std::filesystem::path& dir, std::vector<std::string> environment) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char binary[] = ONDRIX_BINARY;
    char* argv[] = {binary, nullptr};
    execve(binary, argv, envp.data());
    _exit(127);
}

std::string inheritedPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

std::vector<std::string> sanitizerSettings() {
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            settings.push_back(std::string(name) + "=" + value);
    return settings;
}

std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

}  // namespace testing_support
