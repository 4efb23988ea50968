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

    // The window's new size, as when the user drags the terminal's edge.
    void resize(int cols, int rows) const;
    // A tmux option of the pane, such as "scroll-on-clear".
    void setPaneOption(std::string_view name, std::string_view value) const;

    std::string screen() const;  // the visible pane, one line per row
    // The visible pane with its colours and attributes as escape sequences.
    std::string styledScreen() const;
    // A tmux format about the pane, such as "#{cursor_flag}", "#{alternate_on}", "#{pane_pid}".
    std::string paneFormat(std::string_view format) const;
    // Polls the screen until it shows `text`; records a failure on time-out.
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = 10s) const;
    bool waitForGone(std::string_view text, std::chrono::milliseconds timeout = 10s) const;
    // Text of row `row` (from 0) of the visible pane.
    std::string row(int row) const;
    // Pane's terminal mode as printed by `stty -g` typed in the pane's shell after ondrix ended.
    std::string outerStty();
    // The program the pane's shell is running (ondrix after `startOndrix()`), or -1.
    pid_t paneChild() const;
    // Whether the pane's terminal input has O_NONBLOCK set, as seen from the pane's shell.
    bool outerInputNonBlocking();
    // What the pane's shell prints for `words` (shell text, such as "$(stty -g)").
    std::string askPaneShell(const std::string& words);
    // The terminal's foreground process group: the program the pane's shell is running.
    pid_t foregroundProcess() const;
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    TempDir dir_;
    std::string socket_;
    int questions_ = 0;
};

// Waits until process `pid` has ended (gone or a zombie).
bool waitUntilGone(pid_t pid, std::chrono::milliseconds timeout = 10s);

}  // namespace testing_support
