#include "tools/editor.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/temporary_file.hpp"
#include "base/terminal.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace ondrix {
namespace editor::detail {
namespace {

constexpr std::size_t READ_BLOCK = 1 << 20;
constexpr std::size_t WRITE_BLOCK = 1 << 20;
constexpr int TAB_WIDTH = 8;
constexpr std::string_view SAVE_STEM = ".ondrix-save-";

void getScreenSize(int& rows, int& cols) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == -1 || size.ws_col == 0) {
        rows = 24;
        cols = 80;
        return;
    }
    rows = size.ws_row;
    cols = size.ws_col;
}

std::string& currentLine(Editor& editor) {
    return editor.lines[editor.cursorY];
}

int lineLength(const Editor& editor) {
    return static_cast<int>(editor.lines[editor.cursorY].size());
}

int lastLine(const Editor& editor) {
    return static_cast<int>(editor.lines.size()) - 1;
}

Position cursorOf(const Editor& editor) {
    return {editor.cursorY, editor.cursorX};
}

void placeCursor(Editor& editor, Position at) {
    editor.cursorY = at.y;
    // Edits can join bytes that were invalid apart into one character; stay off its middle.
    editor.cursorX = static_cast<int>(utf8::characterStart(currentLine(editor), at.x));
}

// --- What the terminal is shown -------------------------------------------------------------

// What stands in for a character the terminal must not be sent as it is: control characters
// (C0, DEL and C1) would steer it, and an invalid byte would garble what follows. 0 for one
// shown as it is.
char placeholder(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 32) return static_cast<char>('@' + byte);  // a carriage return shows as M
    if (byte == 127 || !utf8::validAt(text, at)) return '?';
    if (byte >= 0x80 && utf8::decode(text, at) < 0xA0) return '?';
    return 0;
}

// The column after the character at `at`, when it starts at `column`.
int advance(std::string_view text, std::size_t at, int column) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 32 && byte < 127) return column + 1;
    if (byte == '\t') return (column / TAB_WIDTH + 1) * TAB_WIDTH;
    if (placeholder(text, at)) return column + 1;
    return column + utf8::columnsAt(text, at);
}

int columnOf(std::string_view text, std::size_t upTo) {
    int column = 0;
    for (std::size_t at = 0; at < upTo; at += utf8::characterLength(text, at))
        column = advance(text, at, column);
    return column;
}

// The character drawn at `column`, or the end of the text when it is shorter.
int indexAtColumn(std::string_view text, int column) {
    int shown = 0;
    std::size_t at = 0;
    while (at < text.size() && shown < column) {
        int next = advance(text, at, shown);
        if (next > column) break;
        shown = next;
        at += utf8::characterLength(text, at);
    }
    return static_cast<int>(at);
}

// Appends what fits of `text` in `width` columns; the bytes from `markFrom` to `markTo` show
// inverse.
void appendVisible(std::string& frame, std::string_view text, int width,
                   std::size_t markFrom = std::string_view::npos,
                   std::size_t markTo = std::string_view::npos) {
    int column = 0;
    bool marking = false;
    for (std::size_t at = 0; at < text.size();) {
        int next = advance(text, at, column);
        if (next > width) break;
        if (at == markFrom) {
            frame += seq::INVERSE_ON;
            marking = true;
        }
        std::size_t length = utf8::characterLength(text, at);
        if (text[at] == '\t') {
            frame.append(static_cast<std::size_t>(next - column), ' ');
        } else if (char shown = placeholder(text, at)) {
            frame += seq::INVERSE_ON;
            frame += shown;
            frame += marking ? std::string_view() : seq::INVERSE_OFF;
        } else {
            frame.append(text.substr(at, length));
        }
        at += length;
        column = next;
        if (marking && at >= markTo) {
            frame += seq::INVERSE_OFF;
            marking = false;
        }
    }
    if (marking) frame += seq::INVERSE_OFF;
}

std::string statusText(const Editor& editor) {
    if (editor.search.active)
        return "search: " + editor.search.query + (editor.search.found ? "" : "   (not found)") +
               "   ^F next   Enter keep   Esc back";
    if (editor.quitConfirm) return "unsaved changes! press ctrl+Q again to quit without saving";
    if (!editor.message.empty()) return editor.message;
    return editor.fileName + (editor.dirty ? " [modified]" : "") + "   ^S save   ^Q quit";
}

void scroll(Editor& editor) {
    if (editor.cursorY < editor.rowOffset) editor.rowOffset = editor.cursorY;
    if (editor.cursorY >= editor.rowOffset + editor.screenRows)
        editor.rowOffset = editor.cursorY - editor.screenRows + 1;
}

// --- Changing the text ----------------------------------------------------------------------

// Puts `text` in at `at`, each "\n" starting a new line; returns where it ends.
Position insertText(Lines& lines, Position at, std::string_view text) {
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        lines[at.y].insert(static_cast<std::size_t>(at.x), text);
        return {at.y, at.x + static_cast<int>(text.size())};
    }
    std::string tail = lines[at.y].substr(static_cast<std::size_t>(at.x));
    lines[at.y].replace(static_cast<std::size_t>(at.x), std::string::npos, text.substr(0, newline));
    text.remove_prefix(newline + 1);
    int y = at.y;
    for (; (newline = text.find('\n')) != std::string_view::npos; text.remove_prefix(newline + 1))
        lines.insert(static_cast<std::size_t>(++y), std::string(text.substr(0, newline)));
    lines.insert(static_cast<std::size_t>(++y), std::string(text) + tail);
    return {y, static_cast<int>(text.size())};
}

// Takes out the text from `from` up to `to` and returns it.
std::string removeText(Lines& lines, Position from, Position to) {
    auto x = static_cast<std::size_t>(from.x);
    if (from.y == to.y) {
        std::string removed = lines[from.y].substr(x, static_cast<std::size_t>(to.x) - x);
        lines[from.y].erase(x, removed.size());
        return removed;
    }
    std::string removed = lines[from.y].substr(x);
    auto next = static_cast<std::size_t>(from.y) + 1;
    for (int y = from.y + 1; y < to.y; ++y) {
        removed += '\n';
        removed += lines[next];
        lines.erase(next);
    }
    removed += '\n';
    removed.append(lines[next], 0, static_cast<std::size_t>(to.x));
    std::string rest = lines[next].substr(static_cast<std::size_t>(to.x));
    lines.erase(next);
    lines[from.y].replace(x, std::string::npos, rest);
    return removed;
}

Position endOf(Position from, std::string_view text) {
    std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos)
        return {from.y, from.x + static_cast<int>(text.size())};
    return {from.y + static_cast<int>(std::count(text.begin(), text.end(), '\n')),
            static_cast<int>(text.size() - lastBreak - 1)};
}

// Whether this edit carries on the last step: typing goes on where it ended, Backspace where
// it began, Delete in the same place.
bool continues(const History& history, Change::Kind kind, Position from, Position to,
               std::string_view text) {
    if (!history.open || history.applied != history.steps.size() || history.steps.empty())
        return false;
    const Change& last = history.steps.back();
    if (last.kind != kind) return false;
    switch (kind) {
        case Change::Kind::Typing:
            return from == to && last.removed.empty() && from == last.end;
        case Change::Kind::Erasing:
            return text.empty() && last.inserted.empty() && to == last.from;
        case Change::Kind::Deleting:
            return text.empty() && last.inserted.empty() && from == last.from;
    }
    return false;
}

// Replaces the text from `from` up to `to` with `text`, as one undoable step or as part of
// the run before it.
void edit(Editor& editor, Change::Kind kind, Position from, Position to, std::string_view text) {
    History& history = editor.history;
    bool merge = continues(history, kind, from, to, text);
    std::string removed = from == to ? std::string() : removeText(editor.lines, from, to);
    Position end = insertText(editor.lines, from, text);
    if (merge) {
        Change& last = history.steps.back();
        last.inserted += text;
        last.end = end;
        if (kind == Change::Kind::Erasing) {
            last.removed.insert(0, removed);
            last.from = last.end = from;
        } else {
            last.removed += removed;
        }
    } else {
        history.steps.resize(history.applied);  // what was undone can no longer be redone
        if (history.saved > history.applied) history.saved = std::string::npos;
        history.steps.push_back(
            Change{kind, from, end, std::move(removed), std::string(text), cursorOf(editor)});
        ++history.applied;
    }
    history.open = true;
    placeCursor(editor, end);
    editor.dirty = history.applied != history.saved;
}

void undo(Editor& editor) {
    History& history = editor.history;
    if (history.applied == 0) return;
    const Change& change = history.steps[--history.applied];
    removeText(editor.lines, change.from, change.end);
    insertText(editor.lines, change.from, change.removed);
    placeCursor(editor, change.cursor);
    editor.dirty = history.applied != history.saved;
}

void redo(Editor& editor) {
    History& history = editor.history;
    if (history.applied == history.steps.size()) return;
    const Change& change = history.steps[history.applied++];
    removeText(editor.lines, change.from, endOf(change.from, change.removed));
    insertText(editor.lines, change.from, change.inserted);
    placeCursor(editor, change.end);
    editor.dirty = history.applied != history.saved;
}

void typeText(Editor& editor, std::string_view text) {
    edit(editor, Change::Kind::Typing, cursorOf(editor), cursorOf(editor), text);
}

void backspace(Editor& editor) {
    if (editor.cursorX > 0) {
        int start = static_cast<int>(
            utf8::previousStart(currentLine(editor), static_cast<std::size_t>(editor.cursorX)));
        edit(editor, Change::Kind::Erasing, {editor.cursorY, start}, cursorOf(editor), "");
    } else if (editor.cursorY > 0) {
        int above = static_cast<int>(editor.lines[editor.cursorY - 1].size());
        edit(editor, Change::Kind::Erasing, {editor.cursorY - 1, above}, cursorOf(editor), "");
    }
}

void deleteForward(Editor& editor) {
    if (editor.cursorX < lineLength(editor)) {
        int end =
            editor.cursorX + static_cast<int>(utf8::characterLength(
                                 currentLine(editor), static_cast<std::size_t>(editor.cursorX)));
        edit(editor, Change::Kind::Deleting, cursorOf(editor), {editor.cursorY, end}, "");
    } else if (editor.cursorY < lastLine(editor)) {
        edit(editor, Change::Kind::Deleting, cursorOf(editor), {editor.cursorY + 1, 0}, "");
    }
}

// --- Moving -----------------------------------------------------------------------------------

// Up, Down, PgUp and PgDn keep the cursor's screen column as far as the new line allows.
void moveLines(Editor& editor, int count) {
    int column = columnOf(currentLine(editor), static_cast<std::size_t>(editor.cursorX));
    editor.cursorY = std::clamp(editor.cursorY + count, 0, lastLine(editor));
    editor.cursorX = indexAtColumn(currentLine(editor), column);
}

void moveCursor(Editor& editor, int key) {
    const std::string& line = currentLine(editor);
    auto x = static_cast<std::size_t>(editor.cursorX);
    switch (key) {
        case keys::UP:
            moveLines(editor, -1);
            break;
        case keys::DOWN:
            moveLines(editor, 1);
            break;
        case keys::PAGE_UP:
            moveLines(editor, -std::max(editor.screenRows, 1));
            break;
        case keys::PAGE_DOWN:
            moveLines(editor, std::max(editor.screenRows, 1));
            break;
        case keys::LEFT:
            if (editor.cursorX > 0) {
                editor.cursorX = static_cast<int>(utf8::previousStart(line, x));
            } else if (editor.cursorY > 0) {
                --editor.cursorY;
                editor.cursorX = lineLength(editor);
            }
            break;
        case keys::RIGHT:
            if (editor.cursorX < lineLength(editor)) {
                editor.cursorX += static_cast<int>(utf8::characterLength(line, x));
            } else if (editor.cursorY < lastLine(editor)) {
                ++editor.cursorY;
                editor.cursorX = 0;
            }
            break;
        case keys::HOME:
            editor.cursorX = 0;
            break;
        case keys::END:
            editor.cursorX = lineLength(editor);
            break;
    }
}

// --- Search -----------------------------------------------------------------------------------

void findFrom(Editor& editor, Position from) {
    Search& search = editor.search;
    std::optional<Position> match = findText(editor.lines, search.query, from);
    search.found = match.has_value() || search.query.empty();
    if (match) placeCursor(editor, *match);
    if (search.query.empty()) placeCursor(editor, search.from);
}

void searchKey(Editor& editor, const keys::Key& key) {
    Search& search = editor.search;
    switch (key.code) {
        case keys::TEXT:
            search.query += key.text;
            findFrom(editor, search.from);
            break;
        case BACKSPACE:
        case CTRL_H:
            search.query.resize(utf8::previousStart(search.query, search.query.size()));
            findFrom(editor, search.from);
            break;
        case CTRL_F:
            // The next match after this one; from the start again when there was none.
            findFrom(editor,
                     search.found ? Position{editor.cursorY, editor.cursorX + 1} : search.from);
            break;
        case ENTER:
        case LINE_FEED:
            search.active = false;
            break;
        case keys::ESCAPE:
            placeCursor(editor, search.from);
            editor.rowOffset = search.fromRowOffset;
            search.active = false;
            break;
    }
}

void startSearch(Editor& editor) {
    editor.search = Search{true, "", cursorOf(editor), editor.rowOffset, true};
}

bool changesText(int code) {
    switch (code) {
        case keys::TEXT:
        case TAB:
        case ENTER:
        case LINE_FEED:
        case BACKSPACE:
        case CTRL_H:
        case keys::DELETE:
            return true;
        default:
            return false;
    }
}

// --- Files ------------------------------------------------------------------------------------

// Splits a stream of blocks into lines without gathering the whole file first.
class LineSplitter {
  public:
    void feed(const char* at, const char* end) {
        while (const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
            if (partial_.empty()) {
                lines_.emplace_back(at, newline);
            } else {
                partial_.append(at, newline);
                lines_.push_back(std::move(partial_));
                partial_.clear();
            }
            at = newline + 1;
        }
        partial_.append(at, end);
    }
    // Room for about `count` lines, so that a big file's list is not copied as it grows.
    void expect(std::size_t count) { lines_.reserve(count); }
    std::size_t count() const { return lines_.size(); }
    std::vector<std::string> finish() {
        // A last line without its line break still counts.
        if (!partial_.empty()) lines_.push_back(std::move(partial_));
        return std::move(lines_);
    }

  private:
    std::vector<std::string> lines_;
    std::string partial_;
};

std::string reason() {
    return std::strerror(errno);
}

// Why the file could not be read whole; "" when it was.
std::string readRegularFile(const std::string& fileName, LineSplitter& splitter) {
    // Not blocking on open, so a named pipe cannot hang the editor before it is rejected.
    int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "" : reason();
    struct stat info {};
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = reason();
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else {
        auto block = std::make_unique_for_overwrite<char[]>(READ_BLOCK);
        for (bool first = true;; first = false) {
            ssize_t got = read(fd, block.get(), READ_BLOCK);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) problem = reason();
            if (got <= 0) break;
            splitter.feed(block.get(), block.get() + got);
            // Room reserved but never filled costs no memory, so the guess can be generous.
            if (first && info.st_size > got) {
                double blocks = static_cast<double>(info.st_size) / static_cast<double>(got);
                splitter.expect(static_cast<std::size_t>(1.25 * blocks *
                                                         static_cast<double>(splitter.count())));
            }
        }
    }
    close(fd);
    return problem;
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A symbolic link keeps pointing at the file, even one not made yet: the file behind it gets the
// new contents.
std::string resolveLink(std::string path) {
    constexpr int MAX_HOPS = 40;  // a cycle ends here and fails to save
    struct stat info {};
    for (int hop = 0; hop < MAX_HOPS && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
         ++hop) {
        std::string target(PATH_MAX, '\0');
        ssize_t got = readlink(path.c_str(), target.data(), target.size());
        if (got <= 0 || static_cast<std::size_t>(got) == target.size()) break;
        target.resize(static_cast<std::size_t>(got));
        std::size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
        path = std::move(target);
    }
    return path;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string writeLines(int fd, const Lines& lines) {
    std::string chunk;
    chunk.reserve(WRITE_BLOCK * 2);
    for (std::size_t at = 0; at < lines.size(); ++at) {
        chunk += lines[at];
        chunk += '\n';
        if (chunk.size() >= WRITE_BLOCK) {
            if (!writeAll(fd, chunk)) return reason();
            chunk.clear();
        }
    }
    return writeAll(fd, chunk) ? "" : reason();
}

// Overwrites the file itself, so its other names, owner and mode stay. The whole new text is
// built first, and room for it claimed before a byte of the old one is touched.
std::string saveInPlace(const std::string& target, const Lines& lines) {
    std::size_t total = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) total += lines[at].size() + 1;
    std::string text;
    text.reserve(total);
    for (std::size_t at = 0; at < lines.size(); ++at) (text += lines[at]) += '\n';

    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return reason();
    std::string failure;
    auto size = static_cast<off_t>(text.size());
    if (fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        failure = reason();
    if (failure.empty() && (!writeAll(fd, text) || ftruncate(fd, size) != 0 || fsync(fd) != 0))
        failure = reason();
    if (close(fd) != 0 && failure.empty()) failure = reason();
    return failure;
}

// The new text in a temporary file beside the old one, renamed over it once complete.
// `old` is the file's state when there is one.
std::string saveBeside(const std::string& target, const struct stat* old, const Lines& lines) {
    std::string folder = folderOf(target);
    std::optional<TemporaryFile> temp;
    try {
        temp.emplace(AT_FDCWD, (folder == "." ? "" : folder) + std::string(SAVE_STEM), 0600);
    } catch (const std::system_error& error) {
        return error.code().message();
    }
    // A file that would come back with another owner or group is written in place instead.
    if (old && fchown(temp->fd(), old->st_uid, old->st_gid) != 0) {
        temp.reset();
        return saveInPlace(target, lines);
    }
    std::string failure = writeLines(temp->fd(), lines);
    mode_t mode = old ? old->st_mode & 07777 : 0666 & ~currentUmask();
    if (failure.empty() && (fchmod(temp->fd(), mode) != 0 || fsync(temp->fd()) != 0))
        failure = reason();
    if (!temp->close() && failure.empty()) failure = reason();
    if (failure.empty() && !temp->renameOver(target.c_str())) failure = reason();
    return failure;
}

}  // namespace

Lines::Lines(std::vector<std::string> lines)
    : slots_(std::move(lines)), gapStart_(slots_.size()), gapEnd_(slots_.size()) {}

void Lines::moveGap(std::size_t to) {
    if (gapStart_ == gapEnd_) {
        gapEnd_ = to;  // nothing to shift, and moving lines onto themselves would empty them
    } else if (to < gapStart_) {
        gapEnd_ = std::move_backward(slots_.begin() + to, slots_.begin() + gapStart_,
                                     slots_.begin() + gapEnd_) -
                  slots_.begin();
    } else if (to > gapStart_) {
        std::move(slots_.begin() + gapEnd_, slots_.begin() + gapEnd_ + (to - gapStart_),
                  slots_.begin() + gapStart_);
        gapEnd_ += to - gapStart_;
    }
    gapStart_ = to;
}

void Lines::insert(std::size_t at, std::string line) {
    if (gapStart_ == gapEnd_) {
        // Growing by a share of the size keeps inserts cheap on average without doubling
        // the memory of a huge file.
        std::size_t lines = size();
        moveGap(lines);
        slots_.resize(lines + std::max<std::size_t>(lines / 8, 64));
        gapEnd_ = slots_.size();
    }
    moveGap(at);
    slots_[gapStart_++] = std::move(line);
}

void Lines::erase(std::size_t at) {
    moveGap(at);
    slots_[gapEnd_++] = std::string();
}

Outcome handleKey(Editor& editor, const keys::Key& key) {
    // Alt with a character or a control key does what an unknown sequence does: nothing. With a
    // cursor key it still moves.
    if ((key.modifiers & keys::ALT) != 0 && key.code <= keys::TEXT)
        return handleKey(editor, keys::Key{keys::OTHER, {}, 0});
    if (key.code == keys::NONE) return Outcome::Stay;
    if (key.code == keys::ENDED) return Outcome::Leave;
    if (key.code != CTRL_Q) editor.quitConfirm = false;
    editor.message.clear();
    if (!changesText(key.code) || editor.search.active) editor.history.open = false;
    if (editor.search.active) {
        searchKey(editor, key);
        return Outcome::Stay;
    }
    switch (key.code) {
        case CTRL_S:
            return Outcome::Save;
        case CTRL_Q:
            if (!editor.dirty || editor.quitConfirm) return Outcome::Leave;
            editor.quitConfirm = true;
            return Outcome::Stay;
        case CTRL_F:
            startSearch(editor);
            return Outcome::Stay;
        case CTRL_Z:
            undo(editor);
            return Outcome::Stay;
        case CTRL_Y:
            redo(editor);
            return Outcome::Stay;
        case keys::TEXT:
            typeText(editor, key.text);
            return Outcome::Stay;
        case TAB:
            typeText(editor, "\t");
            return Outcome::Stay;
        case ENTER:
        case LINE_FEED:
            typeText(editor, "\n");
            return Outcome::Stay;
        case BACKSPACE:
        case CTRL_H:
            backspace(editor);
            return Outcome::Stay;
        case keys::DELETE:
            deleteForward(editor);
            return Outcome::Stay;
        default:
            moveCursor(editor, key.code);  // other keys and sequences do nothing
            return Outcome::Stay;
    }
}

std::string buildFrame(Editor& editor) {
    scroll(editor);
    std::string frame;
    frame.reserve(static_cast<std::size_t>(std::max(editor.screenRows + 1, 1)) *
                      (static_cast<std::size_t>(std::max(editor.screenCols, 0)) + 8) +
                  64);
    frame += seq::HIDE_CURSOR;
    frame += seq::CURSOR_HOME;
    const Search& search = editor.search;
    bool marked = search.active && search.found && !search.query.empty();
    for (int i = 0; i < editor.screenRows; ++i) {
        std::size_t at = static_cast<std::size_t>(editor.rowOffset + i);
        if (at < editor.lines.size()) {
            bool match = marked && static_cast<int>(at) == editor.cursorY;
            std::size_t from = match ? static_cast<std::size_t>(editor.cursorX) : std::string::npos;
            appendVisible(frame, editor.lines[at], editor.screenCols, from,
                          match ? from + search.query.size() : from);
        }
        frame += seq::CLEAR_LINE_END;
        frame += "\r\n";
    }
    appendVisible(frame, statusText(editor), editor.screenCols);
    frame += seq::CLEAR_LINE_END;
    seq::appendCursorTo(
        frame, editor.cursorY - editor.rowOffset + 1,
        columnOf(currentLine(editor), static_cast<std::size_t>(editor.cursorX)) + 1);
    frame += seq::SHOW_CURSOR;
    return frame;
}

std::optional<Position> findText(const Lines& lines, std::string_view query, Position from) {
    if (query.empty()) return std::nullopt;
    const auto count = static_cast<int>(lines.size());
    const std::boyer_moore_horspool_searcher searcher(query.begin(), query.end());
    // The cursor's line is looked at twice: from the cursor on, and at last before it.
    for (int step = 0; step <= count; ++step) {
        int y = (from.y + step) % count;
        const std::string& line = lines[y];
        std::size_t start = step == 0 ? static_cast<std::size_t>(from.x) : 0;
        if (line.size() < start + query.size()) continue;
        auto hit = std::search(line.begin() + static_cast<long>(start), line.end(), searcher);
        if (hit == line.end()) continue;
        int x = static_cast<int>(hit - line.begin());
        if (step == count && x >= from.x) break;
        return Position{y, x};
    }
    return std::nullopt;
}

Loaded loadFile(const std::string& fileName) {
    LineSplitter splitter;
    Loaded loaded;
    loaded.problem = readRegularFile(fileName, splitter);
    // Half a file is worse than none: saving it would silently drop the rest.
    if (loaded.problem.empty()) loaded.lines = splitter.finish();
    if (loaded.lines.empty()) loaded.lines.emplace_back();
    return loaded;
}

std::string saveLines(const std::string& fileName, const Lines& lines) {
    std::string target = resolveLink(fileName);
    struct stat old {};
    bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return reason();
    if (exists && !S_ISREG(old.st_mode)) return "not a regular file";
    // Replacing the file must not get round its own write protection.
    if (exists && access(target.c_str(), W_OK) != 0) return reason();
    // A rename would part the file from its other names, and needs a folder that can be written.
    if (exists && (old.st_nlink > 1 || access(folderOf(target).c_str(), W_OK) != 0))
        return saveInPlace(target, lines);
    return saveBeside(target, exists ? &old : nullptr, lines);
}

void saveFile(Editor& editor) {
    std::string failure;
    if (!editor.unread.empty()) {
        failure = "its contents could not be read (" + editor.unread + ")";
    } else {
        try {
            failure = saveLines(editor.fileName, editor.lines);
        } catch (const std::bad_alloc&) {
            failure = "not enough memory";
        }
    }
    if (!failure.empty()) {
        editor.message = "could not save " + editor.fileName + ": " + failure;
        return;
    }
    editor.history.saved = editor.history.applied;
    editor.history.open = false;
    editor.dirty = false;
}

}  // namespace editor::detail

namespace {

using namespace editor::detail;

// Until ctrl+Q (or the end of input): each frame shows everything typed before it.
void runEditor(Editor& editor) {
    std::string closing;
    closing.append(seq::INVERSE_OFF).append(seq::CLEAR_SCREEN).append(seq::CURSOR_HOME);
    closing.append(seq::SHOW_CURSOR);
    TerminalGuard guard(closing);
    // Keys typed ahead at the prompt were not meant for the file.
    discardTypedAhead();
    guard.apply(screen_io::RAW_KEY_MODE);
    auto input = std::make_unique<keys::InputBuffer>();
    keys::KeyReader reader([&input](char& byte) { return input->next(byte); });
    std::string frame(seq::CLEAR_SCREEN);
    for (;;) {
        frame += buildFrame(editor);
        screen_io::sendFrame(frame);
        frame.clear();
        keys::Key key = reader.next();
        while (key.code == keys::NONE && !guard.resumed()) key = reader.next();
        // A paste is applied whole before the next frame, not redrawn byte by byte.
        for (;;) {
            Outcome outcome = handleKey(editor, key);
            if (outcome == Outcome::Save) saveFile(editor);
            if (outcome == Outcome::Leave) return;
            if (!reader.holding() && !input->waiting()) break;
            key = reader.next();
        }
    }
}

}  // namespace

void handleWriteCommand(std::string arg) {
    std::string fileName = arg.substr(std::min(arg.find_first_not_of(' '), arg.size()));
    if (fileName.empty()) {
        std::cout << "usage: write <filename>" << std::endl;
        return;
    }
    if (!isatty(STDIN_FILENO)) {
        std::cout << "write needs a terminal to type in, Captain." << std::endl;
        return;
    }

    Editor editor;
    editor.fileName = fileName;
    try {
        Loaded loaded = loadFile(fileName);
        editor.lines = Lines(std::move(loaded.lines));
        editor.unread = std::move(loaded.problem);
    } catch (const std::bad_alloc&) {
        std::cout << text::forTerminal(fileName) << " is too big to fit in memory, Captain."
                  << std::endl;
        return;
    }
    if (!editor.unread.empty())
        editor.message = "could not read " + fileName + ": " + editor.unread;
    int rows = 0;
    getScreenSize(rows, editor.screenCols);
    editor.screenRows = rows - 1;

    try {
        runEditor(editor);
    } catch (const std::bad_alloc&) {
        std::cout << "write ran out of memory, Captain; " << text::forTerminal(fileName)
                  << " was left as it was saved." << std::endl;
        return;
    }
    std::cout << "closed " << text::forTerminal(fileName)
              << (editor.dirty ? " without saving." : ".") << std::endl;
}

}  // namespace ondrix
