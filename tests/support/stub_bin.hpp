// A temporary bin folder of stub programs, put first on PATH, that log their arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

class StubBin {
  public:
    StubBin() = default;
    ~StubBin();  // puts back the PATH `activate` replaced
    StubBin(const StubBin&) = delete;
    StubBin& operator=(const StubBin&) = delete;

    // A stub `name` that appends its arguments to its log (one per line, then a line "--")
    // runs `script` (sh, may be empty) and exits with `exitCode`.
    void add(const std::string& name, int exitCode = 0, const std::string& script = "");
    // Makes the real program `name` reachable from a PATH of `dir()` alone.
    void link(const std::string& name);
    // Each call of `name`: its arguments in order.
    std::vector<std::vector<std::string>> calls(const std::string& name) const;

    std::string path() const { return dir().string(); }  // this folder alone
    std::string pathFirst() const;                       // this folder, then the test's PATH
    // Sets this process's PATH to `path` until destruction (for in-process tests).
    void activate(const std::string& path);
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    TempDir dir_;
    std::string savedPath_;
    bool activated_ = false;
};

}  // namespace testing_support
