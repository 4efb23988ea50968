// Reading a line at a prompt: edited, recalled and completed at a terminal, read as it comes
// from anything else.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/keys.hpp"

namespace ondrix::line_editor {

// Earlier lines, oldest first, for Up/Down and Ctrl+R.
using History = std::vector<std::string>;

// What Tab offers.
struct Completion {
    // Commands of the prompt's mode, as typed in full ("cd ", "play snake"); the first word
    // completes from these, word by word.
    std::vector<std::string> keywords;
    // Later words also complete file and folder names, relative to the current folder.
    bool files = false;
};

// Whether lines are edited: standard input and output are terminals and echo is on.
bool available();

// Writes `prompt` and reads one line without its newline; none at end of input. Edited when
// `available()`, else read byte for byte as std::getline reads it; a line of more than a MiB is
// passed over with a word, and the next one read. Nothing after the line's end is read, so
// whoever reads next gets it.
std::optional<std::string> readLine(std::string_view prompt, const History& history,
                                    const Completion& completion);

namespace detail {

enum class Action {
    Insert,
    Enter,
    Backspace,
    Delete,
    DeleteOrEnd,  // Ctrl+D: under the cursor, or end of input on an empty line
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    Up,
    Down,
    Tab,
    CutToStart,
    CutToEnd,
    CutWord,
    Paste,
    Transpose,
    ClearScreen,
    Search,
    Cancel,
    Escape,
    Ignored,
};

struct Key {
    Key(Action action = Action::Ignored, std::string text = {})
        : action(action), text(std::move(text)) {}
    Action action;
    std::string text;  // for Insert: one character's bytes
    bool operator==(const Key&) const = default;
};

// What `key` does at a prompt.
Key editingKey(const keys::Key& key);

// Esc typed at once before a control key arrives as Alt with that key, as Alt+Ctrl+key does;
// at a prompt it is the two keys it was typed as. Whether `key` came with the Escape, which is
// then taken off it, to be pressed first.
bool takeEscape(keys::Key& key);

struct Candidate {
    std::string text;   // what replaces everything before the cursor
    std::string label;  // what a listing shows
    bool operator==(const Candidate&) const = default;
};

// What Tab may complete `before` (the line up to the cursor) to, sorted; file names are looked
// up in `folder`.
std::vector<Candidate> candidates(std::string_view before, const Completion& completion,
                                  const std::filesystem::path& folder);

using Completer = std::function<std::vector<Candidate>(std::string_view before)>;

// Where the terminal's cursor is, for redrawing from there.
struct ScreenMark {
    std::size_t row = 0;  // rows below the prompt's first row
    bool atEnd = true;    // right after the last character drawn
};

// One line being edited: keys in, the line, its cursor and the bytes that show it out.
// The screen is `columns` wide and the prompt starts at the left of a row.
class Editor {
  public:
    Editor(std::string_view prompt, int columns, const History& history, Completer completer);

    void press(const Key& key);
    // The terminal is now `columns` wide; it has rewrapped what it shows.
    void resize(int columns);
    // Draws the prompt and line again on the row the cursor is on.
    void repaint();
    // Draws the line again from where the terminal's cursor is.
    void redraw();
    // Puts the cursor after the last character (before the shell is stopped or ends).
    void moveToEnd();

    // Bytes to send since the last call.
    std::string takeOutput();
    ScreenMark mark() const { return mark_; }
    void setMark(ScreenMark mark) { mark_ = mark; }

    const std::string& line() const { return line_; }
    std::size_t cursor() const { return cursor_; }
    bool finished() const { return finished_; }
    bool ended() const { return ended_; }
    bool searching() const { return searching_; }
    int columns() const { return columns_; }

  private:
    struct Spot {
        std::size_t row = 0;
        int col = 0;
    };
    std::string_view shownPrompt() const;
    std::string_view shownLine() const;
    std::size_t shownCursor() const;
    Spot walk(std::string_view text, Spot from) const;
    Spot endSpot() const;
    Spot cursorSpot() const;
    void place(Spot target);
    void refresh();
    void moveCursor(std::size_t to);
    void insert(std::string_view text);
    void erase(std::size_t from, std::size_t to);
    void cut(std::size_t from, std::size_t to);
    void recall(std::size_t index);
    void complete();
    void list(const std::vector<Candidate>& found);
    void finish();
    bool pressInSearch(const Key& key);
    void searchFrom(std::size_t newest);
    void leaveSearch();

    std::string prompt_;
    int columns_;
    const History* history_;
    Completer completer_;

    std::string line_;
    std::size_t cursor_ = 0;
    std::string cutText_;
    std::size_t recalled_;  // history index shown; history size for the line being typed
    std::string typed_;     // the line being typed, kept while walking the history
    bool lastWasTab_ = false;

    bool searching_ = false;
    std::string query_;
    std::size_t match_ = 0;  // history index of the match; history size when none
    std::size_t matchAt_ = 0;
    std::string searchPrompt_;
    std::string beforeSearch_;
    std::size_t cursorBeforeSearch_ = 0;

    bool finished_ = false;
    bool ended_ = false;
    ScreenMark mark_;
    std::string output_;
};

}  // namespace detail
}  // namespace ondrix::line_editor
