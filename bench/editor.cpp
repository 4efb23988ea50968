// Times the write command's editor: opening a big file side by side with vim, pasting 1 MB
// into it side by side with vim, searching to the last line of a big file, and the cost of one
// key near the middle of a big file against a small one.
//   bench_editor open ONDRIX FILE RUNS    median wall time to open, show and quit, both editors
//   bench_editor paste ONDRIX FILE RUNS   median wall time from the first pasted byte to the
//                                         screen showing the last line, both editors
//   bench_editor search FILE              milliseconds to find a text only the last line holds
//   bench_editor keys BIG SMALL           microseconds per key, handled and drawn in process
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

    // Writes all of `bytes`, reading what the program prints meanwhile so that neither side
    // waits on the other.
    void send(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            pollfd both{master_, POLLIN | POLLOUT, 0};
            if (poll(&both, 1, 30000) <= 0) return;
            if ((both.revents & POLLIN) && !readSome()) return;
            if (!(both.revents & POLLOUT)) continue;
            ssize_t wrote = write(master_, bytes.data() + sent,
                                  std::min<std::size_t>(4096, bytes.size() - sent));
            if (wrote < 0) {
                std::perror("write");
                return;
            }
            sent += static_cast<std::size_t>(wrote);
        }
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
    std::vector<std::string> lines = loadFile(file).lines;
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

// `lines` as typed: each line ended by Enter, the last one marked so its arrival shows.
const std::string PASTE_END = "end of the paste";

std::string pasteText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r";
    return text + PASTE_END;
}

double pasteOndrix(const std::string& ondrix, const std::string& text, const std::string& saved) {
    std::remove("pasted.txt");
    Pty pty({ondrix});
    pty.expect("Captain> ");
    pty.send("write pasted.txt\n");
    pty.expect("   ^S save   ^Q quit");
    auto start = Clock::now();
    pty.send(text);
    pty.expect(PASTE_END);
    double millis = millisSince(start);
    pty.send("\x13\x11");
    pty.expect("closed pasted.txt.");
    pty.expect("Captain> ");  // end of input once the prompt reads keys
    pty.send("\x04");
    pty.waitExit();
    std::FILE* file = std::fopen("pasted.txt", "rb");
    std::string got;
    for (int c; file && (c = std::fgetc(file)) != EOF;) got += static_cast<char>(c);
    if (file) std::fclose(file);
    if (got != saved) std::printf("  the saved file differs from the paste!\n");
    return millis;
}

double pasteVim(const std::string& text) {
    Pty pty({"vim", "-u", "NONE", "-N", "-n", "pasted-vim.txt"});
    pty.expect("pasted-vim.txt");
    pty.send("i");
    pty.expect("INSERT");
    auto start = Clock::now();
    pty.send(text);
    pty.expect(PASTE_END);
    double millis = millisSince(start);
    pty.send("\x1b:q!\r");
    pty.waitExit();
    return millis;
}

int paste(const std::string& ondrix, const std::string& file, int runs) {
    std::vector<std::string> lines = loadFile(file).lines;
    std::vector<std::string> some;
    std::size_t bytes = 0;
    for (std::size_t at = 0; bytes < (1u << 20) && at < lines.size(); ++at) {
        some.push_back(lines[at]);
        bytes += lines[at].size() + 1;
    }
    std::string text = pasteText(some);
    std::string saved;
    for (const std::string& line : some) saved += line + "\n";
    saved += PASTE_END + "\n";
    std::vector<double> ours, vims, ratios;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(pasteOndrix(ondrix, text, saved));
        vims.push_back(pasteVim(text));
        ratios.push_back(ours.back() / vims.back());
    }
    std::printf("paste %zu bytes (%zu lines) into an empty file at 80x24 (median of %d):\n",
                text.size(), some.size() + 1, runs);
    std::printf("  ondrix write  %8.1f ms\n  vim -u NONE -N %7.1f ms\n  ratio %.2f\n", median(ours),
                median(vims), median(ratios));
    return 0;
}

int search(const std::string& file) {
    Lines lines(loadFile(file).lines);
    std::string query = lines[lines.size() - 1].substr(0, 12);
    std::vector<double> times;
    std::optional<Position> found;
    for (int i = 0; i < 9; ++i) {
        auto start = Clock::now();
        found = findText(lines, query, Position{0, 0});
        times.push_back(millisSince(start));
    }
    std::printf("search from the top for \"%s\", found on line %d of %zu: %.1f ms (median of 9)\n",
                query.c_str(), found ? found->y + 1 : 0, lines.size(), median(times));
    return 0;
}

// Microseconds per key for `keys` pressed over and over in the middle of `file`, each followed
// by its frame.
double perKey(const std::string& file, const std::vector<ondrix::keys::Key>& keys) {
    Editor editor;
    editor.fileName = file;
    editor.lines = Lines(loadFile(file).lines);
    editor.cursorY = static_cast<int>(editor.lines.size() / 2);
    std::size_t bytes = 0;
    std::size_t pressed = 0;
    auto start = Clock::now();
    while (millisSince(start) < 500)
        for (const ondrix::keys::Key& key : keys) {
            handleKey(editor, key);
            bytes += buildFrame(editor).size();
            ++pressed;
        }
    double micros = millisSince(start) * 1000 / static_cast<double>(pressed);
    if (bytes == 0) std::puts("no frames");
    return micros;
}

int keys(const std::string& big, const std::string& small) {
    using ondrix::keys::Key;
    struct Mix {
        const char* name;
        std::vector<Key> keys;
    };
    const Key backspace{BACKSPACE, {}};
    const Mix mixes[] = {
        {"type a letter, then backspace", {{ondrix::keys::TEXT, "x"}, backspace}},
        {"type a wide character, then backspace",
         {{ondrix::keys::TEXT, "\xe4\xb8\xad"}, backspace}},
        {"arrow down, then up", {{ondrix::keys::DOWN, {}}, {ondrix::keys::UP, {}}}},
        {"enter, then backspace (split and join)", {{ENTER, {}}, backspace}},
        {"type a letter, undo, redo, backspace",
         {{ondrix::keys::TEXT, "x"}, {CTRL_Z, {}}, {CTRL_Y, {}}, backspace}},
    };
    std::printf("per key, handled and drawn, cursor in the middle of the file:\n");
    std::printf("  %-40s %12s %12s\n", "", "big file", "100 lines");
    for (const Mix& mix : mixes)
        std::printf("  %-40s %9.2f us %9.2f us\n", mix.name, perKey(big, mix.keys),
                    perKey(small, mix.keys));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "open") return open(args[1], args[2], std::stoi(args[3]));
    if (args.size() == 4 && args[0] == "paste") return paste(args[1], args[2], std::stoi(args[3]));
    if (args.size() == 2 && args[0] == "search") return search(args[1]);
    if (args.size() == 3 && args[0] == "keys") return keys(args[1], args[2]);
    std::fprintf(
        stderr,
        "usage: bench_editor open ONDRIX FILE RUNS | paste ONDRIX FILE RUNS | search FILE | "
        "keys BIG SMALL\n");
    return 2;
}
