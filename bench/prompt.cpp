// The prompt's line editor, in process: microseconds per key on a 4 KiB line beside a short
// one, and per Up through a history of 100,000 lines beside one of 1,000.
//   bench_prompt [KEYS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/line_editor.hpp"
#include "cpu_time.hpp"

namespace {

using namespace ondrix::line_editor;
using namespace ondrix::line_editor::detail;

volatile std::size_t shownBytes = 0;  // keeps the output from being optimised away

// A line of `length` bytes of words, with the cursor in its middle.
Editor editorOn(const History& history, std::size_t length) {
    Editor editor("Captain> ", 80, history, nullptr);
    std::string line;
    while (line.size() < length) line += "word" + std::to_string(line.size() % 97) + " ";
    line.resize(length);
    editor.press(Key(Action::Insert, line));
    for (std::size_t i = 0; i < length / 2; ++i) editor.press(Key(Action::Left));
    editor.takeOutput();
    return editor;
}

// Microseconds of CPU per call of `step`, which presses one key.
template <typename Step>
double perKey(int keys, Editor& editor, Step step) {
    double start = cpuSeconds();
    for (int i = 0; i < keys; ++i) {
        step(editor, i);
        shownBytes = shownBytes + editor.takeOutput().size();
    }
    return (cpuSeconds() - start) * 1e6 / keys;
}

void insertInTheMiddle(Editor& editor, int i) {
    editor.press(i % 2 == 0 ? Key(Action::Insert, "x") : Key(Action::Backspace));
}

void moveTheCursor(Editor& editor, int i) {
    editor.press(Key(i % 2 == 0 ? Action::Left : Action::Right));
}

void redraw(Editor& editor, int) {
    editor.redraw();
}

double upThrough(std::size_t lines) {
    History history;
    for (std::size_t i = 0; i < lines; ++i)
        history.push_back("print \"line " + std::to_string(i) + "\" -green -2");
    Editor editor("Captain> ", 80, history, nullptr);
    int keys = static_cast<int>(lines);
    return perKey(keys, editor, [](Editor& e, int) { e.press(Key(Action::Up)); });
}

}  // namespace

int main(int argc, char** argv) {
    int keys = argc > 1 ? std::atoi(argv[1]) : 20000;
    const History none;
    struct Case {
        const char* name;
        void (*step)(Editor&, int);
    };
    const Case cases[] = {
        {"insert in the middle", insertInTheMiddle},
        {"cursor move", moveTheCursor},
        {"redraw", redraw},
    };
    std::printf("%-22s %14s %14s %8s\n", "key (us per key)", "4 KiB line", "40 B line", "ratio");
    for (const Case& c : cases) {
        Editor big = editorOn(none, 4096);
        Editor small = editorOn(none, 40);
        double onBig = perKey(keys, big, c.step);
        double onSmall = perKey(keys, small, c.step);
        std::printf("%-22s %14.2f %14.2f %8.1f\n", c.name, onBig, onSmall, onBig / onSmall);
    }
    double longHistory = upThrough(100000);
    double shortHistory = upThrough(1000);
    std::printf("%-22s %14s %14s %8s\n", "Up (us per key)", "100,000 lines", "1,000 lines",
                "ratio");
    std::printf("%-22s %14.2f %14.2f %8.1f\n", "Up", longHistory, shortHistory,
                longHistory / shortHistory);
    return 0;
}
