// A real terminal emulator for screen-level tests: a private tmux server with one pane.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

using namespace std::chrono_literals;

struct TmuxOptions {
    int cols = 80;
    int rows = 24;
    std::string path;  // PATH inside the pane; empty keeps the test's own
};

// The pane runs a plain /bin/sh (prompt "$ ") in a fresh temporary folder, so a test can start
// the shell with `startOndrix()`, and look at the outer terminal (stty -a) after it ends.
class TmuxScreen {
  public:
    explicit TmuxScreen(TmuxOptions options = {});
    ~TmuxScreen();  // kills the private server
    TmuxScreen(const TmuxScreen&) = delete;
    TmuxScreen& operator=(const TmuxScreen&) = delete;

    void startOndrix() { typeLine(ONDRIX_BINARY); }
    // Key names as tmux knows them: "Enter", "Up", "C-c", "q", ...
    void keys(const std::vector<std::string>& names) const;
    void type(std::string_view text) const;  // literal text
    void typeLine(std::string_view text) const;

    std::string screen() const;  // the visible pane, one line per row
    // Polls the screen until it shows `text`; records a failure on time-out.
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = 10s) const;
    bool waitForGone(std::string_view text, std::chrono::milliseconds timeout = 10s) const;
    // Text of row `row` (from 0) of the visible pane.
    std::string row(int row) const;
    // Pane's terminal mode as printed by `stty -g` typed in the pane's shell after ondrix ended.
    std::string outerStty();
    // Whether the pane's shell finds O_NONBLOCK on its standard input (shared with the
    // programs it started), typed in the pane's shell like outerStty.
    bool outerInputNonBlocking();
    // The terminal's foreground process group, i.e. the program the pane's shell is running.
    pid_t foregroundProcess() const;
    bool cursorVisible() const;
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    TempDir dir_;
    std::string socket_;
};

}  // namespace testing_support
