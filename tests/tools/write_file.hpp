// Fixture files for tool tests, written byte for byte with any missing folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

inline void writeFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

}  // namespace testing_support
