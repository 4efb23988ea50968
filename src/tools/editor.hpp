// The "write" command: a small full-screen text editor on one file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/terminal.hpp"

namespace ondrix {

// Edits the file named by `arg` (leading spaces dropped) until ctrl+Q.
void handleWriteCommand(std::string arg);

namespace editor::detail {

enum Key {
    CTRL_Q = 17,
    CTRL_S = 19,
    ESCAPE = 27,
    ARROW_UP = 1000,
    ARROW_DOWN,
    ARROW_LEFT,
    ARROW_RIGHT,
    INPUT_ENDED,  // standard input is gone for good
};

struct Editor {
    std::string fileName;
    std::vector<std::string> lines{""};  // never empty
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

void moveCursor(Editor& editor, int key);
void insertChar(Editor& editor, char c);
void splitLine(Editor& editor);
void backspace(Editor& editor);
void scroll(Editor& editor);

// One whole frame, scrolled to the cursor, ready for a single write.
std::string buildFrame(Editor& editor);

using ByteReader = std::function<KeyRead(char&)>;
int readKey(const ByteReader& read);

// The file's lines; one empty line when it is missing, unreadable, empty or not a regular file.
std::vector<std::string> loadLines(const std::string& fileName);
// Writes every line followed by "\n", replacing the file only once the new contents are
// complete. Returns why it failed, or "" on success.
std::string saveLines(const std::string& fileName, const std::vector<std::string>& lines);

}  // namespace editor::detail
}  // namespace ondrix
