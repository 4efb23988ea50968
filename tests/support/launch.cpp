#include "support/launch.hpp"

#include <unistd.h>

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

}  // namespace testing_support
