// Times the write command's editor on a big file: opening it side by side with vim, and the
// cost of one key near the middle of it against a small file.
//   bench_editor open ONDRIX FILE RUNS   median wall time to open, show and quit, both editors
//   bench_editor keys BIG SMALL          microseconds per key, handled and drawn in process
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/editor.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ondrix::editor::detail;

// One program on a 24x80 pseudo-terminal, driven by what it prints.
class Pty {
  public:
    explicit Pty(std::vector<std::string> argv) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            std::vector<char*> args;
            for (auto& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Pty() { close(master_); }

    void send(const std::string& bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) std::perror("write");
    }
    // Reads until `text` shows up after everything seen so far; false if the program ended.
    bool expect(const std::string& text) {
        while (seen_.find(text, from_) == std::string::npos)
            if (!readSome()) return false;
        from_ = seen_.find(text, from_) + text.size();
        return true;
    }
    void waitExit() {
        while (readSome()) {
        }
        waitpid(pid_, nullptr, 0);
    }

  private:
    bool readSome() {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) return false;
        char buffer[65536];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
    std::size_t from_ = 0;
};

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double openOndrix(const std::string& ondrix, const std::string& file) {
    auto start = Clock::now();
    Pty pty({ondrix});
    pty.expect("Captain> ");
    pty.send("write " + file + "\n");
    pty.expect("   ^S save   ^Q quit");
    pty.send("\x11");
    pty.expect("Captain> ");
    pty.send("\x04");
    pty.waitExit();
    return millisSince(start);
}

double openVim(const std::string& file, const std::string& lineCount) {
    auto start = Clock::now();
    Pty pty({"vim", "-u", "NONE", "-N", file});
    pty.expect(lineCount + "L");
    pty.send(":q!\r");
    pty.waitExit();
    return millisSince(start);
}

int open(const std::string& ondrix, const std::string& file, int runs) {
    std::vector<std::string> lines = loadLines(file);
    std::string lineCount = std::to_string(lines.size());
    lines = {};
    openOndrix(ondrix, file);  // warm the page cache for both
    openVim(file, lineCount);
    std::vector<double> ours, vims, ratios;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(openOndrix(ondrix, file));
        vims.push_back(openVim(file, lineCount));
        ratios.push_back(ours.back() / vims.back());
    }
    std::printf("open %s lines, show the first screen, quit (median of %d):\n", lineCount.c_str(),
                runs);
    std::printf("  ondrix write  %8.1f ms\n  vim -u NONE -N %7.1f ms\n  ratio %.2f\n", median(ours),
                median(vims), median(ratios));
    return 0;
}

// Microseconds per key for `keys` pressed over and over in the middle of `file`, each followed
// by its frame.
double perKey(const std::string& file, const std::vector<int>& keys) {
    Editor editor;
    editor.fileName = file;
    editor.lines = Lines(loadLines(file));
    editor.cursorY = static_cast<int>(editor.lines.size() / 2);
    std::size_t bytes = 0;
    std::size_t pressed = 0;
    auto start = Clock::now();
    while (millisSince(start) < 500)
        for (int key : keys) {
            handleKey(editor, key);
            bytes += buildFrame(editor).size();
            ++pressed;
        }
    double micros = millisSince(start) * 1000 / static_cast<double>(pressed);
    if (bytes == 0) std::puts("no frames");
    return micros;
}

int keys(const std::string& big, const std::string& small) {
    struct Mix {
        const char* name;
        std::vector<int> keys;
    };
    const Mix mixes[] = {
        {"type a letter, then backspace", {'x', 127}},
        {"arrow down, then up", {ARROW_DOWN, ARROW_UP}},
        {"enter, then backspace (split and join)", {'\r', 127}},
    };
    std::printf("per key, handled and drawn, cursor in the middle of the file:\n");
    std::printf("  %-40s %12s %12s\n", "", "big file", "10 lines");
    for (const Mix& mix : mixes)
        std::printf("  %-40s %9.2f us %9.2f us\n", mix.name, perKey(big, mix.keys),
                    perKey(small, mix.keys));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "open") return open(args[1], args[2], std::stoi(args[3]));
    if (args.size() == 3 && args[0] == "keys") return keys(args[1], args[2]);
    std::fprintf(stderr, "usage: bench_editor open ONDRIX FILE RUNS | keys BIG SMALL\n");
    return 2;
}
