#include "support/tmux_screen.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::string quoteForShell(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

TmuxScreen::TmuxScreen(TmuxOptions options) {
    static std::atomic<int> counter{0};
    socket_ = "ondrix-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const char* inherited = std::getenv("PATH");
    std::string path =
        options.path.empty() ? std::string(inherited ? inherited : "") : options.path;
    std::string shell = "env -i HOME=" + quoteForShell(dir().string()) +
                        " TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' PATH=" + quoteForShell(path);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            shell += std::string(" ") + name + "=" + quoteForShell(value);
    shell += " /bin/sh";
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(options.cols), "-y",
          std::to_string(options.rows), "-c", dir().string(), shell});
    tmux({"set-option", "-g", "status", "off"});
    waitFor("$ ");
}

TmuxScreen::~TmuxScreen() {
    tmux({"kill-server"});
}

std::string TmuxScreen::tmux(const std::vector<std::string>& arguments) const {
    std::string command = "tmux -L " + socket_;
    for (const auto& argument : arguments) command += " " + quoteForShell(argument);
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run tmux");
    std::string output;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    pclose(pipe);
    return output;
}

void TmuxScreen::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    tmux(arguments);
}

void TmuxScreen::type(std::string_view text) const {
    tmux({"send-keys", "-t", "0", "-l", std::string(text)});
}

void TmuxScreen::typeLine(std::string_view text) const {
    type(text);
    keys({"Enter"});
}

std::string TmuxScreen::screen() const {
    return tmux({"capture-pane", "-p", "-N", "-t", "0"});
}

std::string TmuxScreen::row(int row) const {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i)
        if (i == row) return line;
    return "";
}

bool TmuxScreen::waitFor(std::string_view text, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = screen();
        if (shown.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(30ms);
    }
    ADD_FAILURE() << "screen never showed \"" << text << "\"; it shows:\n" << shown;
    return false;
}

bool TmuxScreen::waitForGone(std::string_view text, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = screen();
        if (shown.find(text) == std::string::npos) return true;
        std::this_thread::sleep_for(30ms);
    }
    ADD_FAILURE() << "screen still shows \"" << text << "\":\n" << shown;
    return false;
}

std::string TmuxScreen::outerStty() {
    // The markers are split in the typed line, so only the printed answer matches.
    typeLine("echo \"S\"\"TTY:$(stty -g):E\"\"ND\"");
    waitFor(":END");
    std::string shown = tmux({"capture-pane", "-p", "-J", "-t", "0"});
    std::size_t start = shown.rfind("STTY:") + 5;
    return shown.substr(start, shown.find(":END", start) - start);
}

bool TmuxScreen::outerInputNonBlocking() {
    typeLine("echo \"F\"\"LAGS:$(grep flags /proc/$$/fdinfo/0 | cut -f2):E\"\"ND\"");
    waitFor(":END");
    std::string shown = tmux({"capture-pane", "-p", "-J", "-t", "0"});
    std::size_t start = shown.rfind("FLAGS:") + 6;
    std::string octal = shown.substr(start, shown.find(":END", start) - start);
    return (std::stoi(octal, nullptr, 8) & O_NONBLOCK) != 0;
}

pid_t TmuxScreen::foregroundProcess() const {
    std::string panePid = tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
    std::ifstream stat("/proc/" + std::to_string(std::stoi(panePid)) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name's closing parenthesis: state ppid pgrp session tty tpgid.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    pid_t foreground = -1;
    fields >> skip >> skip >> skip >> skip >> skip >> foreground;
    return foreground;
}

bool TmuxScreen::cursorVisible() const {
    return tmux({"display-message", "-p", "-t", "0", "#{cursor_flag}"}).rfind("1", 0) == 0;
}

}  // namespace testing_support
