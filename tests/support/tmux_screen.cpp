#include "support/tmux_screen.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/platform.hpp"
#include "support/launch.hpp"

namespace testing_support {

using ondrix::shellQuote;

namespace {

// Captures the screen until it shows `text` (or, unless `present`, no longer shows it) or
// `timeout` passes; `shown` keeps the last capture.
bool pollScreen(const TmuxScreen& pane, std::string_view text, bool present,
                std::chrono::milliseconds timeout, std::string& shown) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = pane.screen();
        if ((shown.find(text) != std::string::npos) == present) return true;
        std::this_thread::sleep_for(30ms);
    }
    return false;
}

}  // namespace

TmuxScreen::TmuxScreen(TmuxOptions options) {
    static std::atomic<int> counter{0};
    socket_ = "ondrix-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::string path = options.path.empty() ? inheritedPath() : options.path;
    std::string shell = "env -i HOME=" + shellQuote(dir().string()) +
                        " TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' PATH=" + shellQuote(path);
    for (const std::string& setting : sanitizerSettings()) shell += " " + shellQuote(setting);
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
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run tmux");
    std::string output = readToEnd(fileno(pipe));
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

void TmuxScreen::resize(int cols, int rows) const {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void TmuxScreen::setPaneOption(std::string_view name, std::string_view value) const {
    tmux({"set-option", "-p", "-t", "0", std::string(name), std::string(value)});
}

std::string TmuxScreen::screen() const {
    return tmux({"capture-pane", "-p", "-N", "-t", "0"});
}

std::string TmuxScreen::styledScreen() const {
    return tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"});
}

std::string TmuxScreen::paneFormat(std::string_view format) const {
    std::string answer = tmux({"display-message", "-p", "-t", "0", std::string(format)});
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

std::string TmuxScreen::row(int row) const {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i)
        if (i == row) return line;
    return "";
}

bool TmuxScreen::waitFor(std::string_view text, std::chrono::milliseconds timeout) const {
    std::string shown;
    if (pollScreen(*this, text, true, timeout, shown)) return true;
    ADD_FAILURE() << "screen never showed \"" << text << "\"; it shows:\n" << shown;
    return false;
}

bool TmuxScreen::waitForGone(std::string_view text, std::chrono::milliseconds timeout) const {
    std::string shown;
    if (pollScreen(*this, text, false, timeout, shown)) return true;
    ADD_FAILURE() << "screen still shows \"" << text << "\":\n" << shown;
    return false;
}

std::string TmuxScreen::outerStty() {
    return askPaneShell("$(stty -g)");
}

pid_t TmuxScreen::paneChild() const {
    std::string shell = paneFormat("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

bool TmuxScreen::outerInputNonBlocking() {
    // The pane's shell and what it runs share one open terminal, and so its status flags.
    std::string octal = askPaneShell("$(grep flags /proc/self/fdinfo/0 | tr -dc 0-7)");
    if (octal.empty()) ADD_FAILURE() << "no status flags for the pane's input";
    return !octal.empty() && (std::stol(octal, nullptr, 8) & O_NONBLOCK) != 0;
}

std::string TmuxScreen::askPaneShell(const std::string& words) {
    // Markers numbered per question, and split in the typed line, so that only this
    // question's printed answer matches them.
    std::string tag = "Q" + std::to_string(++questions_);
    typeLine("echo \"" + tag + "\"\"<" + words + ">\"\"" + tag + "\"");
    std::string begin = tag + "<", end = ">" + tag;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = tmux({"capture-pane", "-p", "-J", "-t", "0"});
        std::size_t start = shown.rfind(begin);
        std::size_t stop = start == std::string::npos ? start : shown.find(end, start);
        if (stop != std::string::npos)
            return shown.substr(start + begin.size(), stop - start - begin.size());
        std::this_thread::sleep_for(30ms);
    }
    ADD_FAILURE() << "the pane's shell never answered " << words << "; it shows:\n" << shown;
    return "";
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        if (!(stat >> number >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

pid_t TmuxScreen::foregroundProcess() const {
    std::ifstream stat("/proc/" + paneFormat("#{pane_pid}") + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name's closing parenthesis: state ppid pgrp session tty tpgid.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    pid_t foreground = -1;
    fields >> skip >> skip >> skip >> skip >> skip >> foreground;
    return foreground;
}

}  // namespace testing_support
