// Redirects std::cout into a string and feeds std::cin from one, for the lifetime of the object;
// splits what was captured into lines.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

class CoutCapture {
  public:
    CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() {
        std::cout.rdbuf(previous_);
        std::cout.copyfmt(std::ios(nullptr));  // reports change precision and notation
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return buffer_.str(); }
    // What was printed since the last take.
    std::string take() {
        std::string all = buffer_.str();
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

  private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
    std::size_t taken_ = 0;
};

class CinFeed {
  public:
    explicit CinFeed(const std::string& input)
        : buffer_(input), previous_(std::cin.rdbuf(buffer_.rdbuf())) {
        std::cin.clear();
    }
    ~CinFeed() {
        std::cin.rdbuf(previous_);
        std::cin.clear();
    }
    CinFeed(const CinFeed&) = delete;
    CinFeed& operator=(const CinFeed&) = delete;

  private:
    std::istringstream buffer_;
    std::streambuf* previous_;
};

// The lines of `text`, without their '\n'; a final line break starts no empty line.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
