#include "shell/shell.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>

#include "base/line_editor.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"
#include "shell/color.hpp"
#include "shell/completion.hpp"
#include "shell/modes.hpp"

namespace ondrix {

bool gameMode = false;
bool talkMode = false;
std::string currentOsColor(seq::RESET_ATTRIBUTES);
const std::chrono::steady_clock::time_point ondrixStart = std::chrono::steady_clock::now();

namespace {

void printBanner() {
    std::cout << " \n"
              << "==================================\n"
              << "      Welcome to Ondrix!\n"
              << "==================================\n"
              << " \n"
              << "Welcome aboard, Captain!\n"
              << " \n"
              << " " << std::endl;
}

const char* prompt() {
    if (gameMode) return "GAME> ";
    if (talkMode) return "YOU> ";
    return "Captain> ";
}

// Stands between std::cout and its buffer while the shell runs, and keeps the reason of the
// first failed write: by the time the command that wrote returns, errno says something else.
class WatchedOutput : public std::streambuf {
  public:
    explicit WatchedOutput(std::ostream& out) : out_(out), target_(out.rdbuf(this)) {}
    ~WatchedOutput() override { out_.rdbuf(target_); }
    WatchedOutput(const WatchedOutput&) = delete;
    WatchedOutput& operator=(const WatchedOutput&) = delete;

    // The errno of the first failed write; 0 while every write went through.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        errno = 0;
        if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)),
                                     traits_type::eof()))
            return failed();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        std::streamsize written = target_->sputn(text, count);
        if (written < count) failed();
        return written;
    }
    int sync() override {
        errno = 0;
        if (target_->pubsync() == 0) return 0;
        failed();
        return -1;
    }

  private:
    int_type failed() {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
        return traits_type::eof();
    }

    std::ostream& out_;
    std::streambuf* target_;
    int error_ = 0;
};

// True once standard output has failed, said then on standard error, as cat and grep do.
bool outputLost(const WatchedOutput& output) {
    if (output.error() == 0) return false;
    std::cerr << "ondrix: can't write the output, Captain: " << std::strerror(output.error())
              << std::endl;
    return true;
}

void outOfMemory(const std::ios& format) {
    std::cout.clear();
    std::cout.copyfmt(format);
    resetInputStream();
    std::cout << "I ran out of memory doing that, Captain. Back to the prompt." << std::endl;
}

// One line, through its mode or the command table. A built-in that runs out of memory has let
// go of what it held on the way out here; the shell carries on with the streams as they were.
void runLine(const std::string& line, CommandHistory& history) {
    std::ios format(nullptr);
    format.copyfmt(std::cout);
    try {
        if (gameMode)
            gameModeLoop(line);
        else if (talkMode)
            talkModeLoop(line);
        else
            shell::detail::runCall(shell::detail::matchCommand(line), history);
    } catch (const std::bad_alloc&) {
        outOfMemory(format);
    } catch (const std::length_error&) {  // asked for more than any string or vector can hold
        outOfMemory(format);
    }
}

}  // namespace

int runShell() {
    // Lines are read through stdio, keys by the built-ins straight from the descriptor: with no
    // read-ahead buffer, what follows a line is still there for them, from a pipe as at a terminal.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    WatchedOutput output(std::cout);
    resetColorOnSignals();
    printBanner();
    CommandHistory history;
    std::string line;
    for (;;) {
        if (outputLost(output)) return 1;  // nobody sees what the commands would say
        history.addCommand(line);
        std::optional<std::string> typed =
            line_editor::readLine(prompt(), history.entries(), promptCompletion());
        if (!typed) break;
        line = std::move(*typed);
        runLine(line, history);
    }
    // The shell's colour is its own: the terminal it hands back has the default colour, and
    // the cursor on a fresh line after the last prompt.
    if (currentOsColor != seq::RESET_ATTRIBUTES) std::cout << seq::RESET_ATTRIBUTES;
    std::cout << std::endl;
    return outputLost(output) ? 1 : 0;
}

}  // namespace ondrix
