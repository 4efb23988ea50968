// The "write" command: a small full-screen text editor on one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/keys.hpp"

namespace ondrix {

// Edits the file named by `arg` (leading spaces dropped) until ctrl+Q.
void handleWriteCommand(std::string arg);

namespace editor::detail {

// The control keys the editor acts on; text and the other keys come as keys::Key codes.
enum Control {
    CTRL_F = 6,
    CTRL_H = 8,
    TAB = 9,
    LINE_FEED = 10,
    ENTER = 13,
    CTRL_Q = 17,
    CTRL_S = 19,
    CTRL_Y = 25,
    CTRL_Z = 26,
    BACKSPACE = 127,
};

// The lines of text, with a gap where lines were last added or removed: splitting and joining
// lines near one place costs the same in a huge file as in a small one.
class Lines {
  public:
    Lines() : Lines(std::vector<std::string>(1)) {}
    explicit Lines(std::vector<std::string> lines);

    std::size_t size() const { return slots_.size() - (gapEnd_ - gapStart_); }
    std::string& operator[](std::size_t at) { return slots_[slot(at)]; }
    const std::string& operator[](std::size_t at) const { return slots_[slot(at)]; }
    void insert(std::size_t at, std::string line);
    void erase(std::size_t at);

  private:
    std::size_t slot(std::size_t at) const {
        return at < gapStart_ ? at : at + gapEnd_ - gapStart_;
    }
    void moveGap(std::size_t to);

    std::vector<std::string> slots_;
    std::size_t gapStart_;
    std::size_t gapEnd_;
};

// A place in the text: a line and a byte index into it.
struct Position {
    int y = 0;
    int x = 0;
    bool operator==(const Position&) const = default;
};

// One undoable step: at `from`, `removed` was replaced by `inserted` ("\n" between lines).
struct Change {
    // A run of typing, of Backspace or of Delete grows one step while it stays in one place.
    enum class Kind { Typing, Erasing, Deleting };
    Kind kind;
    Position from;
    Position end;  // where `inserted` ends
    std::string removed;
    std::string inserted;
    Position cursor;  // before the step
};

struct History {
    std::vector<Change> steps;
    std::size_t applied = 0;  // steps[0, applied) are in the text; the rest can be redone
    std::size_t saved = 0;    // `applied` when the text matched the file; npos once none does
    bool open = false;        // the last step may still grow
};

struct Search {
    bool active = false;
    std::string query;
    Position from;  // where the cursor was when the search began
    int fromRowOffset = 0;
    bool found = true;
};

struct Editor {
    std::string fileName;
    Lines lines;  // never empty
    int cursorX = 0;
    int cursorY = 0;
    int rowOffset = 0;
    int screenRows = 23;
    int screenCols = 80;
    bool dirty = false;
    bool quitConfirm = false;
    std::string message;  // a problem, shown on the status line until the next key
    std::string unread;   // why the file's contents could not be read: saving would lose them
    History history;
    Search search;
};

enum class Outcome { Stay, Save, Leave };

// Acts on one key; saving is left to the caller so that this stays free of I/O.
Outcome handleKey(Editor& editor, const keys::Key& key);

// One whole frame, scrolled to the cursor, ready for a single write.
std::string buildFrame(Editor& editor);

// The first place at or after `from` where `query` starts, going on from the top after the
// last line.
std::optional<Position> findText(const Lines& lines, std::string_view query, Position from);

struct Loaded {
    std::vector<std::string> lines;  // one empty line when nothing could be read
    std::string problem;             // why an existing file could not be read; "" when it was
};
// The file's lines; a missing file is one empty line and no problem.
Loaded loadFile(const std::string& fileName);

// Writes every line followed by "\n", replacing the file only once the new contents are
// complete; a file with other hard links, or in a folder that cannot be written, is rewritten
// in place instead. Returns why it failed, or "" on success.
std::string saveLines(const std::string& fileName, const Lines& lines);
// Saves the buffer unless that would replace contents never read; the outcome shows on the
// status line.
void saveFile(Editor& editor);

}  // namespace editor::detail
}  // namespace ondrix
