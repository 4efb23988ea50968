// Drives the built shell through a pseudo-terminal, as a user at a real terminal would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

using namespace std::chrono_literals;

struct PtyOptions {
    unsigned short rows = 24;
    unsigned short cols = 80;
    std::string path;                      // PATH for the shell; empty keeps the test's own
    std::vector<std::string> environment;  // extra NAME=value entries
    bool offline = false;                  // the shell may open no internet socket
    // The terminal's echo; without it the prompt reads lines as they come, unedited.
    bool echo = false;
};

class PtySession {
  public:
    // Starts the shell in a fresh temporary folder (`folder()`).
    explicit PtySession(PtyOptions options = {});
    ~PtySession();  // kills the child if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(std::string_view bytes);
    void sendLine(std::string_view line) { send(std::string(line) + "\n"); }

    // Reads until `text` appears in what has not been consumed yet; returns that output up to
    // and including `text` and consumes it. On time-out records a test failure and returns
    // everything unconsumed.
    std::string expect(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Like expect, without failing: whether `text` arrived in time.
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Collects output for `quiet` and returns everything unconsumed.
    std::string drain(std::chrono::milliseconds quiet = 200ms);
    // All output since the start.
    const std::string& transcript() const { return output_; }

    // Sends a line and returns what it printed up to the next shell prompt (prompt excluded).
    std::string command(std::string_view line, std::string_view prompt = "Captain> ");
    // Waits until a built-in reads single keys: echo and line mode off.
    bool waitForKeyMode(std::chrono::milliseconds timeout = 10s) const;

    termios attributes() const;     // the terminal's current attributes
    bool inputNonBlocking() const;  // O_NONBLOCK on the child's standard input
    std::string sttyState() const;  // attributes as a comparable string
    pid_t pid() const { return pid_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // The shell's folder, for fixtures: folder().write("notes.txt", "...").
    const TempDir& folder() const { return dir_; }

    void signal(int signal) const;
    void closeTerminal();  // hangs up: closes the master side
    // Waits for the child to end; returns its wait status, or -1 on time-out.
    int waitExit(std::chrono::milliseconds timeout = 10s);

  private:
    bool readSome(std::chrono::milliseconds timeout);

    TempDir dir_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string output_;
    std::size_t consumed_ = 0;
};

// The terminal turns every "\n" into "\r\n"; this turns them back.
std::string unixLines(std::string text);

}  // namespace testing_support
