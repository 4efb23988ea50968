// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes `contents` to `name` (folders made as needed) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;

  private:
    std::filesystem::path path_;
};

// Changes the working folder for its lifetime.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& folder);
    ~ScopedCwd();

  private:
    std::filesystem::path previous_;
};

// Writes `contents` to `file` byte for byte, making any missing folders.
void writeFile(const std::filesystem::path& file, const std::string& contents);
std::string readFileText(const std::filesystem::path& file);

}  // namespace testing_support
