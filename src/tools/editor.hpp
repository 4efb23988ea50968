// The "write" command: a small full-screen text editor on one file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/screen_io.hpp"
#include "base/terminal.hpp"

namespace ondrix {

// Edits the file named by `arg` (leading spaces dropped) until ctrl+Q.
void handleWriteCommand(std::string arg);

namespace editor::detail {

enum Key {
    CTRL_Q = 17,
    CTRL_S = 19,
    ESCAPE = screen_io::KEY_ESCAPE,
    ARROW_UP = screen_io::KEY_UP,
    ARROW_DOWN = screen_io::KEY_DOWN,
    ARROW_LEFT = screen_io::KEY_LEFT,
    ARROW_RIGHT = screen_io::KEY_RIGHT,
    INPUT_ENDED,  // standard input is gone for good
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
    std::string saveError;  // why the last save failed; shown until the next key
};

enum class Outcome { Stay, Save, Leave };

// Acts on one key; saving is left to the caller so that this stays free of I/O.
Outcome handleKey(Editor& editor, int key);

// One whole frame, scrolled to the cursor, ready for a single write.
std::string buildFrame(Editor& editor);

using ByteReader = screen_io::ByteSource;
// Waits for a whole key; INPUT_ENDED once `read` has nothing more to give.
int readKey(const ByteReader& read);

// The file's lines; one empty line when it is missing, unreadable, empty or not a regular file.
std::vector<std::string> loadLines(const std::string& fileName);
// Writes every line followed by "\n", replacing the file only once the new contents are
// complete. Returns why it failed, or "" on success.
std::string saveLines(const std::string& fileName, const Lines& lines);

}  // namespace editor::detail
}  // namespace ondrix
