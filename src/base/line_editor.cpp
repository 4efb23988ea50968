#include "base/line_editor.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <set>
#include <system_error>

#include "base/sequences.hpp"
#include "base/terminal.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace ondrix::line_editor {
namespace detail {
namespace {

constexpr std::string_view CLEAR_BELOW = "\x1b[J";

std::string csi(std::size_t count, char final) {
    return "\x1b[" + std::to_string(count) + final;
}

// Columns the character at `at` takes on the screen, appending what shows it to `out` when
// given: its own bytes, ^X for a control byte, ? for a byte a terminal would act on or reject.
int showCharacter(std::string_view text, std::size_t at, std::size_t length, std::string* out) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {
        if (out) out->push_back(static_cast<char>(byte));
        return 1;
    }
    if (byte < 0x20 || byte == 0x7f) {
        if (out) *out += {'^', static_cast<char>(byte ^ 0x40)};
        return 2;
    }
    if (length > 1) {
        char32_t codePoint = utf8::decode(text, at);
        if (codePoint >= 0xa0) {
            if (out) out->append(text.substr(at, length));
            return utf8::columns(codePoint);
        }
    }
    if (out) out->push_back('?');
    return 1;
}

bool plainAscii(char byte) {
    return byte >= 0x20 && byte < 0x7f;
}

// Bytes of plain ASCII from `at` on: the common case, taken a run at a time.
std::size_t asciiRun(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && plainAscii(text[end])) ++end;
    return end - at;
}

void showText(std::string_view text, std::string& out) {
    for (std::size_t at = 0; at < text.size();) {
        if (std::size_t run = asciiRun(text, at)) {
            out.append(text.substr(at, run));
            at += run;
            continue;
        }
        std::size_t length = utf8::characterLength(text, at);
        showCharacter(text, at, length, &out);
        at += length;
    }
}

// Whether `text` shows as its own bytes, so that writing it is all the drawing it needs.
bool showsItself(std::string_view text) {
    std::string shown;
    showText(text, shown);
    return shown == text;
}

bool wordByte(char byte) {
    auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 || std::isalnum(value);
}

bool blank(char byte) {
    return byte == ' ' || byte == '\t';
}

// The longest common start of the candidates' texts, ending on a character boundary.
std::string commonStart(const std::vector<Candidate>& found) {
    std::string common = found.front().text;
    for (const Candidate& candidate : found) {
        std::size_t same = 0;
        while (same < common.size() && same < candidate.text.size() &&
               common[same] == candidate.text[same])
            ++same;
        common.resize(same);
    }
    while (!common.empty() && common.size() < found.front().text.size() &&
           (static_cast<unsigned char>(found.front().text[common.size()]) & 0xC0) == 0x80)
        common.pop_back();
    return common;
}

int textColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = utf8::characterLength(text, at);
        columns += showCharacter(text, at, length, nullptr);
        at += length;
    }
    return columns;
}

}  // namespace

// ---- keys

namespace {

// Alt or Ctrl with an arrow moves by words (ESC [ 1 ; 5 D); with Shift too it does not.
bool wordwise(const keys::Key& key) {
    constexpr unsigned WORD = keys::ALT | keys::CTRL;
    return (key.modifiers & WORD) != 0 && (key.modifiers & ~WORD) == 0;
}

}  // namespace

Key editingKey(const keys::Key& key) {
    const bool alt = (key.modifiers & keys::ALT) != 0;
    switch (key.code) {
        case keys::TEXT:
            if (!alt) return {Action::Insert, key.text};
            if (key.text == "b") return {Action::WordLeft};
            if (key.text == "f") return {Action::WordRight};
            return {Action::Ignored};
        case keys::ESCAPE:
            return {Action::Escape};
        case keys::UP:
        case 0x10:
            return {Action::Up};
        case keys::DOWN:
        case 0x0e:
            return {Action::Down};
        case keys::LEFT:
            return {wordwise(key) ? Action::WordLeft : Action::Left};
        case keys::RIGHT:
            return {wordwise(key) ? Action::WordRight : Action::Right};
        case keys::HOME:
        case 0x01:
            return {Action::Home};
        case keys::END:
        case 0x05:
            return {Action::End};
        case keys::DELETE:
            return {Action::Delete};
        case 0x02:
            return {Action::Left};
        case 0x04:
            return {Action::DeleteOrEnd};
        case 0x06:
            return {Action::Right};
        case 0x07:
            return {Action::Cancel};
        case 0x08:
            return {Action::Backspace};
        case 0x7f:
            return {alt ? Action::CutWord : Action::Backspace};
        case 0x09:
            return {Action::Tab};
        case 0x0a:
        case 0x0d:
            return {Action::Enter};
        case 0x0b:
            return {Action::CutToEnd};
        case 0x0c:
            return {Action::ClearScreen};
        case 0x12:
            return {Action::Search};
        case 0x14:
            return {Action::Transpose};
        case 0x15:
            return {Action::CutToStart};
        case 0x17:
            return {Action::CutWord};
        case 0x19:
            return {Action::Paste};
        default:  // function keys, PgUp/PgDn, other control bytes and Alt keys
            return {Action::Ignored};
    }
}

bool takeEscape(keys::Key& key) {
    if ((key.modifiers & keys::ALT) == 0 || key.code >= 0x20) return false;
    key.modifiers = 0;
    return true;
}

// ---- completion

namespace {

// The keywords' words that continue `before`, one word at a time.
void keywordCandidates(std::string_view before, const std::vector<std::string>& keywords,
                       std::vector<Candidate>& found) {
    std::set<std::string> words;
    for (const std::string& keyword : keywords) {
        if (!keyword.starts_with(before)) continue;
        std::size_t space = keyword.find(' ', std::max<std::size_t>(before.size(), 1));
        words.insert(keyword.substr(0, space));
    }
    std::size_t labelStart = before.rfind(' ');
    labelStart = labelStart == std::string_view::npos ? 0 : labelStart + 1;
    for (const std::string& word : words) {
        bool whole = std::find(keywords.begin(), keywords.end(), word) != keywords.end();
        bool goesOn = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
            return k.size() > word.size() && k.starts_with(word) && k[word.size()] == ' ';
        });
        std::string text = word + (goesOn && !whole ? " " : "");
        if (text == before && text.ends_with(' ')) continue;  // a form that takes a name next
        found.push_back({text, word.substr(std::min(labelStart, word.size()))});
    }
}

// Names in the folder that `typed` (a path, perhaps of a folder) begins.
bool fileCandidates(std::string_view head, std::string_view typed,
                    const std::filesystem::path& folder, std::vector<Candidate>& found) {
    std::size_t slash = typed.rfind('/');
    std::string_view folderPart = slash == std::string_view::npos ? "" : typed.substr(0, slash + 1);
    std::string_view namePart = typed.substr(folderPart.size());
    std::filesystem::path where = folderPart.empty() ? folder
                                  : folderPart.front() == '/'
                                      ? std::filesystem::path(folderPart)
                                      : folder / std::filesystem::path(folderPart);
    std::error_code error;
    std::filesystem::directory_iterator entries(where, error);
    if (error) return false;
    bool any = false;
    for (auto entry = entries; entry != std::filesystem::directory_iterator();
         entry.increment(error)) {
        if (error) break;
        std::string name = entry->path().filename().string();
        if (!name.starts_with(namePart)) continue;
        if (name.starts_with('.') && !namePart.starts_with('.')) continue;
        std::error_code kindError;
        if (entry->is_directory(kindError)) name += '/';
        found.push_back({std::string(head) + std::string(folderPart) + name, name});
        any = true;
    }
    return any;
}

}  // namespace

std::vector<Candidate> candidates(std::string_view before, const Completion& completion,
                                  const std::filesystem::path& folder) {
    std::vector<Candidate> found;
    keywordCandidates(before, completion.keywords, found);
    std::size_t firstSpace = before.find(' ');
    if (completion.files && firstSpace != std::string_view::npos) {
        // Names may hold spaces: the longest text after a space that begins a name wins.
        for (std::size_t space = firstSpace; space != std::string_view::npos;
             space = before.find(' ', space + 1)) {
            if (fileCandidates(before.substr(0, space + 1), before.substr(space + 1), folder,
                               found))
                break;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.text < b.text; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// ---- the editor

Editor::Editor(std::string_view prompt, int columns, const History& history, Completer completer)
    : prompt_(prompt),
      columns_(std::max(columns, 1)),
      history_(&history),
      completer_(std::move(completer)),
      recalled_(history.size()) {
    showText(prompt_, output_);
    mark_ = {endSpot().row, true};
}

std::string_view Editor::shownPrompt() const {
    return searching_ ? std::string_view(searchPrompt_) : std::string_view(prompt_);
}

std::string_view Editor::shownLine() const {
    if (searching_ && match_ < history_->size()) return (*history_)[match_];
    return line_;
}

std::size_t Editor::shownCursor() const {
    if (searching_ && match_ < history_->size()) return matchAt_;
    return cursor_;
}

Editor::Spot Editor::walk(std::string_view text, Spot from) const {
    const auto columns = static_cast<std::size_t>(columns_);
    for (std::size_t at = 0; at < text.size();) {
        if (std::size_t run = asciiRun(text, at)) {
            // One column each: the run ends `run` columns on, a full row keeping the cursor.
            std::size_t end = from.row * columns + static_cast<std::size_t>(from.col) + run;
            from.row = (end - 1) / columns;
            from.col = static_cast<int>(end - from.row * columns);
            at += run;
            continue;
        }
        std::size_t length = utf8::characterLength(text, at);
        int width = std::min(showCharacter(text, at, length, nullptr), columns_);
        // A character that does not fit starts the next row, as the terminal wraps it.
        if (width > 0 && from.col + width > columns_) {
            ++from.row;
            from.col = 0;
        }
        from.col += width;
        at += length;
    }
    return from;
}

Editor::Spot Editor::endSpot() const {
    return walk(shownLine(), walk(shownPrompt(), {}));
}

Editor::Spot Editor::cursorSpot() const {
    std::string_view line = shownLine();
    std::size_t cursor = shownCursor();
    Spot spot = walk(line.substr(0, cursor), walk(shownPrompt(), {}));
    int next = 0;
    if (cursor < line.size())
        next = showCharacter(line, cursor, utf8::characterLength(line, cursor), nullptr);
    if (spot.col >= columns_ || (next > 0 && spot.col + next > columns_)) {
        ++spot.row;
        spot.col = 0;
    }
    return spot;
}

void Editor::place(Spot target) {
    bool atEnd = shownCursor() == shownLine().size();
    std::size_t lastRow = endSpot().row;
    if (target.row > lastRow && mark_.row < target.row) {
        // After a full last row the cursor needs a row of its own.
        if (mark_.row < lastRow) output_ += csi(lastRow - mark_.row, 'B');
        output_ += "\r\n";
        mark_ = {target.row, atEnd};
        return;
    }
    output_ += '\r';
    if (mark_.row > target.row) output_ += csi(mark_.row - target.row, 'A');
    if (mark_.row < target.row) output_ += csi(target.row - mark_.row, 'B');
    if (target.col > 0) output_ += csi(static_cast<std::size_t>(target.col), 'C');
    mark_ = {target.row, atEnd};
}

void Editor::refresh() {
    output_ += '\r';
    if (mark_.row > 0) output_ += csi(mark_.row, 'A');
    output_ += CLEAR_BELOW;
    showText(shownPrompt(), output_);
    showText(shownLine(), output_);
    Spot end = endSpot();
    mark_ = {end.row, true};
    Spot target = cursorSpot();
    if (target.row != end.row || target.col != end.col) place(target);
}

void Editor::repaint() {
    mark_ = {0, true};
    refresh();
}

void Editor::redraw() {
    refresh();
}

void Editor::moveToEnd() {
    if (mark_.atEnd) return;
    std::size_t cursor = cursor_;
    cursor_ = line_.size();
    if (searching_) matchAt_ = shownLine().size();
    place(cursorSpot());
    cursor_ = cursor;
}

void Editor::resize(int columns) {
    columns_ = std::max(columns, 1);
    // The terminal has rewrapped the rows it shows; find the cursor in the new rows.
    mark_.row = mark_.atEnd ? endSpot().row : cursorSpot().row;
    refresh();
}

std::string Editor::takeOutput() {
    std::string taken;
    taken.swap(output_);
    return taken;
}

void Editor::moveCursor(std::size_t to) {
    if (to == cursor_) return;
    cursor_ = to;
    place(cursorSpot());
}

void Editor::insert(std::string_view text) {
    if (text.empty()) return;
    bool appending = cursor_ == line_.size() && mark_.atEnd && showsItself(text);
    line_.insert(cursor_, text);
    cursor_ += text.size();
    if (!appending) return refresh();
    // What the terminal's own echo would have sent.
    output_ += text;
    mark_.row = endSpot().row;
}

void Editor::erase(std::size_t from, std::size_t to) {
    if (from >= to) return;
    line_.erase(from, to - from);
    cursor_ = from;
    refresh();
}

void Editor::cut(std::size_t from, std::size_t to) {
    if (from >= to) return;
    cutText_ = line_.substr(from, to - from);
    erase(from, to);
}

void Editor::recall(std::size_t index) {
    if (recalled_ == history_->size()) typed_ = line_;
    recalled_ = index;
    line_ = index == history_->size() ? typed_ : (*history_)[index];
    cursor_ = line_.size();
    refresh();
}

void Editor::complete() {
    if (!completer_) return;
    std::vector<Candidate> found = completer_(std::string_view(line_).substr(0, cursor_));
    if (found.empty()) return;
    std::string common = commonStart(found);
    if (common.size() > cursor_ && common.starts_with(std::string_view(line_).substr(0, cursor_))) {
        line_.replace(0, cursor_, common);
        cursor_ = common.size();
        refresh();
    } else if (found.size() > 1 && lastWasTab_) {
        list(found);
    }
}

void Editor::list(const std::vector<Candidate>& found) {
    moveToEnd();
    if (mark_.row <= endSpot().row) output_ += "\r\n";
    std::vector<std::string> labels;
    std::size_t widest = 1;
    for (const Candidate& candidate : found) {
        labels.push_back(text::printable(candidate.label));
        widest = std::max(widest, static_cast<std::size_t>(textColumns(labels.back())));
    }
    std::size_t width = widest + 2;
    std::size_t across = std::max<std::size_t>(1, static_cast<std::size_t>(columns_) / width);
    std::size_t down = (labels.size() + across - 1) / across;
    for (std::size_t row = 0; row < down; ++row) {
        std::string shown;
        for (std::size_t column = 0; column < across; ++column) {
            std::size_t index = column * down + row;
            if (index >= labels.size()) break;
            if (!shown.empty()) {
                std::size_t used = static_cast<std::size_t>(textColumns(shown));
                shown.append(column * width - used, ' ');
            }
            shown += labels[index];
        }
        output_ += shown + "\r\n";
    }
    repaint();
}

void Editor::finish() {
    moveToEnd();
    // The terminal's echo of Enter; after a full last row the cursor is on a fresh row already.
    if (mark_.row <= endSpot().row) output_ += '\n';
    finished_ = true;
}

void Editor::searchFrom(std::size_t newest) {
    searchPrompt_ = "(reverse-i-search)`" + query_ + "': ";
    for (std::size_t index = std::min(newest + 1, history_->size()); index-- > 0;) {
        std::size_t at = (*history_)[index].rfind(query_);
        if (at != std::string::npos) {
            match_ = index;
            matchAt_ = at;
            return;
        }
    }
    searchPrompt_ = "(failed reverse-i-search)`" + query_ + "': ";
}

void Editor::leaveSearch() {
    searching_ = false;
    if (match_ >= history_->size()) return;
    typed_ = beforeSearch_;
    recalled_ = match_;
    line_ = (*history_)[match_];
    cursor_ = matchAt_;
}

// Keys while searching; false for a key that ends the search and then acts as usual.
bool Editor::pressInSearch(const Key& key) {
    switch (key.action) {
        case Action::Insert:
            query_ += key.text;
            searchFrom(match_ < history_->size() ? match_ : history_->size());
            break;
        case Action::Backspace:
            if (query_.empty()) break;
            query_.resize(utf8::previousStart(query_, query_.size()));
            searchFrom(history_->size());
            break;
        case Action::Search:
            if (match_ < history_->size() && match_ > 0)
                searchFrom(match_ - 1);
            else if (match_ >= history_->size())
                searchFrom(history_->size());
            break;
        case Action::Cancel:
            searching_ = false;
            line_ = beforeSearch_;
            cursor_ = cursorBeforeSearch_;
            break;
        case Action::Escape:
            leaveSearch();
            break;
        default:
            leaveSearch();
            refresh();
            return false;
    }
    refresh();
    return true;
}

void Editor::press(const Key& key) {
    if (finished_ || ended_) return;
    bool again = lastWasTab_;
    lastWasTab_ = false;
    if (searching_ && pressInSearch(key)) return;
    switch (key.action) {
        case Action::Insert:
            insert(key.text);
            break;
        case Action::Enter:
            finish();
            break;
        case Action::Backspace:
            if (cursor_ > 0) erase(utf8::previousStart(line_, cursor_), cursor_);
            break;
        case Action::Delete:
            if (cursor_ < line_.size())
                erase(cursor_, cursor_ + utf8::characterLength(line_, cursor_));
            break;
        case Action::DeleteOrEnd:
            if (line_.empty())
                ended_ = true;
            else if (cursor_ < line_.size())
                erase(cursor_, cursor_ + utf8::characterLength(line_, cursor_));
            break;
        case Action::Left:
            if (cursor_ > 0) moveCursor(utf8::previousStart(line_, cursor_));
            break;
        case Action::Right:
            if (cursor_ < line_.size()) moveCursor(cursor_ + utf8::characterLength(line_, cursor_));
            break;
        case Action::Home:
            moveCursor(0);
            break;
        case Action::End:
            moveCursor(line_.size());
            break;
        case Action::WordLeft: {
            std::size_t at = cursor_;
            while (at > 0 && !wordByte(line_[at - 1])) --at;
            while (at > 0 && wordByte(line_[at - 1])) --at;
            moveCursor(at);
            break;
        }
        case Action::WordRight: {
            std::size_t at = cursor_;
            while (at < line_.size() && !wordByte(line_[at])) ++at;
            while (at < line_.size() && wordByte(line_[at])) ++at;
            moveCursor(at);
            break;
        }
        case Action::Up:
            if (recalled_ > 0) recall(recalled_ - 1);
            break;
        case Action::Down:
            if (recalled_ < history_->size()) recall(recalled_ + 1);
            break;
        case Action::Tab:
            lastWasTab_ = again;
            complete();
            lastWasTab_ = true;
            break;
        case Action::CutToStart:
            cut(0, cursor_);
            break;
        case Action::CutToEnd:
            cut(cursor_, line_.size());
            break;
        case Action::CutWord: {
            std::size_t at = cursor_;
            while (at > 0 && blank(line_[at - 1])) --at;
            while (at > 0 && !blank(line_[at - 1])) --at;
            cut(at, cursor_);
            break;
        }
        case Action::Paste:
            insert(cutText_);
            break;
        case Action::Transpose: {
            std::size_t at =
                cursor_ == line_.size() ? utf8::previousStart(line_, cursor_) : cursor_;
            if (cursor_ == 0 || at == 0) break;
            std::size_t before = utf8::previousStart(line_, at);
            std::size_t after = at + utf8::characterLength(line_, at);
            std::string swapped = line_.substr(at, after - at) + line_.substr(before, at - before);
            line_.replace(before, after - before, swapped);
            cursor_ = after;
            refresh();
            break;
        }
        case Action::ClearScreen:
            output_ += seq::CURSOR_HOME;
            output_ += seq::CLEAR_SCREEN;
            repaint();
            break;
        case Action::Search:
            searching_ = true;
            query_.clear();
            match_ = history_->size();
            beforeSearch_ = line_;
            cursorBeforeSearch_ = cursor_;
            searchFrom(history_->size());
            refresh();
            break;
        case Action::Cancel:
        case Action::Escape:
        case Action::Ignored:
            break;
    }
}

}  // namespace detail

// ---- the terminal

namespace {

using detail::Action;
using detail::Editor;
using detail::Key;

// Echo and line mode off, so each key arrives as typed; Ctrl+C, Ctrl+Z and Ctrl+\ arrive as
// keys too, and the line is put right on the screen before the shell ends or stops.
constexpr TerminalMode EDITING_MODE{
    .localOff = ECHO | ICANON | IEXTEN | ISIG,
    .minBytes = 1,
    .timeoutTenths = 0,
};

// How long the bytes after ESC or a lead byte may take to arrive as one key.
constexpr int KEY_REST_MS = 50;

// Keys typed at the prompt after its Enter, which the terminal did not echo: the next prompt
// shows them itself.
std::size_t unechoedAhead = 0;

volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t continuedFlag = 0;

void writeAll(std::string_view bytes) {
    screen_io::sendFrame(bytes);
}

void onResize(int) {
    resizedFlag = 1;
}

void onContinue(int) {
    continuedFlag = 1;
}

// Resizes and continuing after a stop interrupt the wait for a key, for the duration of a read.
class Interruptions {
  public:
    Interruptions() {
        resizedFlag = 0;
        continuedFlag = 0;
        install(SIGWINCH, onResize, previousResize_);
        install(SIGCONT, onContinue, previousContinue_);
    }
    ~Interruptions() {
        sigaction(SIGCONT, &previousContinue_, nullptr);
        sigaction(SIGWINCH, &previousResize_, nullptr);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

  private:
    static void install(int signal, void (*handler)(int), struct sigaction& previous) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &previous);
    }
    struct sigaction previousResize_ {};
    struct sigaction previousContinue_ {};
};

int terminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::size_t bytesWaiting() {
    int count = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

// One byte of a key; Nothing when a resize or a continue after a stop interrupts the wait.
KeyRead readOne(char& byte) {
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return KeyRead::Byte;
        if (got < 0 && errno == EINTR) {
            if (resizedFlag || continuedFlag) return KeyRead::Nothing;
            continue;
        }
        return KeyRead::Ended;
    }
}

// Ends or stops the shell as the key's `signal` asks, with the line left whole on the screen.
void signalFromKey(Editor& editor, int signal, std::string_view echo) {
    editor.moveToEnd();
    writeAll(editor.takeOutput() + std::string(echo));
    raise(signal);  // the guard puts the terminal back; a stop returns here on fg
}

class TerminalReader {
  public:
    TerminalReader(std::string_view prompt, const History& history, const Completion& completion)
        : prompt_(prompt), history_(history), completion_(completion) {}
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;

    std::optional<std::string> read();

  private:
    Editor freshEditor() const {
        return Editor(prompt_, terminalColumns(), history_, [this](std::string_view before) {
            return detail::candidates(before, completion_, std::filesystem::current_path());
        });
    }
    KeyRead next(char& byte);

    std::string_view prompt_;
    const History& history_;
    const Completion& completion_;
    // Bytes are read one at a time, and only those of the key at hand: what follows Enter stays
    // unread for whoever reads next.
    keys::KeyReader reader_{[this](char& byte) { return next(byte); }};
    bool keyStarts_ = false;  // the next byte read is a key's first
    std::size_t consumed_ = 0;
};

// A key's first byte may be waited for as long as the user takes; the rest of it comes at once.
KeyRead TerminalReader::next(char& byte) {
    bool first = keyStarts_;
    keyStarts_ = false;
    if (!first && !inputReady(KEY_REST_MS)) return KeyRead::Nothing;
    KeyRead got = readOne(byte);
    if (got == KeyRead::Byte) ++consumed_;
    return got;
}

std::optional<std::string> TerminalReader::read() {
    std::cout.flush();
    termios user{};
    tcgetattr(STDIN_FILENO, &user);
    TerminalGuard guard;
    guard.keepTypedAhead();
    guard.apply(EDITING_MODE);
    Interruptions interruptions;
    // Keys typed while the last command ran were echoed by the terminal as they came; they
    // follow the ones typed at the last prompt, which were not.
    std::size_t waiting = bytesWaiting();
    std::size_t unechoedEnd = std::min(unechoedAhead, waiting);
    Editor editor = freshEditor();
    writeAll(editor.takeOutput());
    bool stale = false;
    auto control = [&user](int index, const keys::Key& key) {
        cc_t byte = user.c_cc[index];
        if (byte == _POSIX_VDISABLE || key.modifiers != 0) return false;
        if (key.code == keys::TEXT) return key.text == std::string(1, static_cast<char>(byte));
        return key.code == byte;
    };

    while (!editor.finished() && !editor.ended()) {
        if (stale && consumed_ >= waiting) {
            editor.redraw();
            writeAll(editor.takeOutput());
            stale = false;
        }
        std::size_t keyStart = consumed_ - reader_.holding();
        keyStarts_ = reader_.holding() == 0;
        keys::Key key = reader_.next();
        if (key.code == keys::ENDED) break;  // the terminal has gone
        if (key.code == keys::NONE) {
            if (continuedFlag) {
                continuedFlag = 0;
                editor.repaint();
            } else if (resizedFlag) {
                resizedFlag = 0;
                editor.resize(terminalColumns());
            }
            writeAll(editor.takeOutput());
            continue;
        }
        resizedFlag = 0;
        int width = terminalColumns();
        if (!stale && width != editor.columns()) editor.resize(width);
        bool silent = keyStart >= unechoedEnd && keyStart < waiting;
        auto press = [&](const Key& pressed) {
            detail::ScreenMark mark = editor.mark();
            editor.press(pressed);
            if (silent) {
                editor.takeOutput();
                if (!editor.finished()) editor.setMark(mark);
                stale = !editor.finished();
            } else {
                writeAll(editor.takeOutput());
            }
        };
        if (detail::takeEscape(key)) press({Action::Escape});
        if (control(VINTR, key)) {
            signalFromKey(editor, SIGINT, "^C");
            // SIGINT ignored: the line is dropped, as shells do.
            writeAll("\n");
            editor = freshEditor();
            writeAll(editor.takeOutput());
            continue;
        }
        if (control(VQUIT, key)) {
            signalFromKey(editor, SIGQUIT, "^\\");
            editor.redraw();
            writeAll(editor.takeOutput());
            continue;
        }
        if (control(VSUSP, key)) {
            signalFromKey(editor, SIGTSTP, "^Z");
            if (continuedFlag) {
                continuedFlag = 0;
                editor.repaint();  // on a fresh row, below what the user's shell printed
            } else {
                editor.redraw();
            }
            writeAll(editor.takeOutput());
            continue;
        }
        press(detail::editingKey(key));
    }
    unechoedAhead = bytesWaiting();
    guard.close();
    if (editor.ended() || !editor.finished()) return std::nullopt;
    return editor.line();
}

// Longer lines are no command anyone types: reading one whole could take all memory (a file
// with no line break, /dev/zero).
constexpr std::size_t MAX_LINE = std::size_t{1} << 20;

// One line as std::getline reads it, but past MAX_LINE bytes the rest of it is passed over
// (the line then holds one byte more than MAX_LINE); none at end of input.
std::optional<std::string> readPlainLine() {
    std::string line;
    bool extracted = false;
    for (char byte; std::cin.get(byte);) {
        extracted = true;
        if (byte == '\n') return line;
        if (line.size() <= MAX_LINE) line += byte;
    }
    if (!extracted) return std::nullopt;
    std::cin.clear(std::ios::eofbit);  // as std::getline leaves a last line without a break
    return line;
}

}  // namespace

bool available() {
    termios attributes{};
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 &&
           tcgetattr(STDIN_FILENO, &attributes) == 0 && (attributes.c_lflag & ECHO) != 0;
}

std::optional<std::string> readLine(std::string_view prompt, const History& history,
                                    const Completion& completion) {
    // End of input is for good, also when a built-in's own read met it.
    if (available() && std::cin.good()) {
        std::optional<std::string> line = TerminalReader(prompt, history, completion).read();
        if (!line) std::cin.setstate(std::ios::eofbit | std::ios::failbit);
        return line;
    }
    for (;;) {
        std::cout << prompt << std::flush;
        std::optional<std::string> line = readPlainLine();
        if (!line || line->size() <= MAX_LINE) return line;
        std::cout << "That line is too long for me, Captain: I skipped it." << std::endl;
    }
}

}  // namespace ondrix::line_editor
