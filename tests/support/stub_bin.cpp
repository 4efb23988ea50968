#include "support/stub_bin.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/launch.hpp"

namespace fs = std::filesystem;

namespace testing_support {

StubBin::~StubBin() {
    if (activated_) setenv("PATH", savedPath_.c_str(), 1);
}

void StubBin::add(const std::string& name, int exitCode, const std::string& script) {
    fs::path stub = dir() / name;
    std::string log = (dir() / (name + ".log")).string();
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >> '"
                        << log << "'\n"
                        << "echo -- >> '" << log << "'\n"
                        << script << "\n"
                        << "exit " << exitCode << "\n";
    fs::permissions(stub, fs::perms::owner_all);
}

void StubBin::link(const std::string& name) {
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        fs::path real = fs::path(folder) / name;
        if (fs::exists(real)) {
            fs::create_symlink(real, dir() / name);
            return;
        }
    }
    throw std::runtime_error("no program " + name + " to link");
}

std::vector<std::vector<std::string>> StubBin::calls(const std::string& name) const {
    std::vector<std::vector<std::string>> calls;
    std::ifstream log(dir() / (name + ".log"));
    std::vector<std::string> current;
    for (std::string line; std::getline(log, line);) {
        if (line == "--") {
            calls.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return calls;
}

std::string StubBin::pathFirst() const {
    return path() + ":" + inheritedPath();
}

void StubBin::activate(const std::string& path) {
    if (!activated_) {
        savedPath_ = inheritedPath();
        activated_ = true;
    }
    setenv("PATH", path.c_str(), 1);
}

}  // namespace testing_support
