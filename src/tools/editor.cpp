#include "tools/editor.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

namespace ondrix {
namespace editor::detail {
namespace {

// What a signal leaves behind: plain colours, a clear screen, the cursor shown.
constexpr std::string_view RESET_SEQUENCE = "\x1b[27m\x1b[2J\x1b[H\x1b[?25h";
constexpr std::size_t READ_BLOCK = 1 << 20;
constexpr std::size_t WRITE_BLOCK = 1 << 20;

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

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

int lineLength(const Editor& editor) {
    return static_cast<int>(editor.lines[editor.cursorY].size());
}

int lastLine(const Editor& editor) {
    return static_cast<int>(editor.lines.size()) - 1;
}

// Control bytes from a file would steer the terminal; they show as one inverse letter each,
// so columns still match bytes (a carriage return shows as an inverse M).
void appendVisible(std::string& frame, std::string_view text, int width) {
    if (text.size() > static_cast<std::size_t>(width)) text = text.substr(0, width);
    auto isControl = [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; };
    while (!text.empty()) {
        std::size_t plain = std::find_if(text.begin(), text.end(), isControl) - text.begin();
        frame.append(text.substr(0, plain));
        if (plain == text.size()) break;
        frame += "\x1b[7m";
        frame += text[plain] == 127 ? '?' : static_cast<char>('@' + text[plain]);
        frame += "\x1b[27m";
        text.remove_prefix(plain + 1);
    }
}

std::string statusText(const Editor& editor) {
    if (editor.quitConfirm) return "unsaved changes! press ctrl+Q again to quit without saving";
    if (!editor.saveError.empty())
        return "could not save " + editor.fileName + ": " + editor.saveError;
    return editor.fileName + (editor.dirty ? " [modified]" : "") + "   ^S save   ^Q quit";
}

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

std::vector<std::string> readRegularFile(const std::string& fileName) {
    // Not blocking on open, so a named pipe cannot hang the editor before it is rejected.
    int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    LineSplitter splitter;
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto block = std::make_unique_for_overwrite<char[]>(READ_BLOCK);
        for (bool first = true; (got = read(fd, block.get(), READ_BLOCK)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            splitter.feed(block.get(), block.get() + got);
            // Room reserved but never filled costs no memory, so the guess can be generous.
            if (first && info.st_size > got) {
                double blocks = static_cast<double>(info.st_size) / static_cast<double>(got);
                splitter.expect(static_cast<std::size_t>(1.25 * blocks * splitter.count()));
            }
            first = false;
        }
    }
    close(fd);
    // Half a file is worse than none: saving it would silently drop the rest.
    if (got != 0) return {};
    return splitter.finish();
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

std::string reason() {
    return std::strerror(errno);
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

void saveFile(Editor& editor) {
    editor.saveError = saveLines(editor.fileName, editor.lines);
    if (editor.saveError.empty()) editor.dirty = false;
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

namespace {

void moveCursor(Editor& editor, int key) {
    switch (key) {
        case ARROW_UP:
            if (editor.cursorY > 0) --editor.cursorY;
            editor.cursorX = std::min(editor.cursorX, lineLength(editor));
            break;
        case ARROW_DOWN:
            if (editor.cursorY < lastLine(editor)) ++editor.cursorY;
            editor.cursorX = std::min(editor.cursorX, lineLength(editor));
            break;
        case ARROW_LEFT:
            if (editor.cursorX > 0) {
                --editor.cursorX;
            } else if (editor.cursorY > 0) {
                --editor.cursorY;
                editor.cursorX = lineLength(editor);
            }
            break;
        case ARROW_RIGHT:
            if (editor.cursorX < lineLength(editor)) {
                ++editor.cursorX;
            } else if (editor.cursorY < lastLine(editor)) {
                ++editor.cursorY;
                editor.cursorX = 0;
            }
            break;
    }
}

void insertChar(Editor& editor, char c) {
    editor.lines[editor.cursorY].insert(editor.cursorX, 1, c);
    ++editor.cursorX;
    editor.dirty = true;
}

void splitLine(Editor& editor) {
    std::string& line = editor.lines[editor.cursorY];
    std::string tail = line.substr(editor.cursorX);
    line.erase(editor.cursorX);
    editor.lines.insert(editor.cursorY + 1, std::move(tail));
    ++editor.cursorY;
    editor.cursorX = 0;
    editor.dirty = true;
}

void backspace(Editor& editor) {
    if (editor.cursorX > 0) {
        editor.lines[editor.cursorY].erase(editor.cursorX - 1, 1);
        --editor.cursorX;
    } else if (editor.cursorY > 0) {
        std::string& previous = editor.lines[editor.cursorY - 1];
        editor.cursorX = static_cast<int>(previous.size());
        previous += editor.lines[editor.cursorY];
        editor.lines.erase(editor.cursorY);
        --editor.cursorY;
    } else {
        return;
    }
    editor.dirty = true;
}

void scroll(Editor& editor) {
    if (editor.cursorY < editor.rowOffset) editor.rowOffset = editor.cursorY;
    if (editor.cursorY >= editor.rowOffset + editor.screenRows)
        editor.rowOffset = editor.cursorY - editor.screenRows + 1;
}

}  // namespace

Outcome handleKey(Editor& editor, int key) {
    if (key != CTRL_Q) editor.quitConfirm = false;
    editor.saveError.clear();
    switch (key) {
        case CTRL_S:
            return Outcome::Save;
        case CTRL_Q:
            if (!editor.dirty || editor.quitConfirm) return Outcome::Leave;
            editor.quitConfirm = true;
            return Outcome::Stay;
        case INPUT_ENDED:
            return Outcome::Leave;
        case ARROW_UP:
        case ARROW_DOWN:
        case ARROW_LEFT:
        case ARROW_RIGHT:
            moveCursor(editor, key);
            return Outcome::Stay;
        case '\r':
        case '\n':
            splitLine(editor);
            return Outcome::Stay;
        case 127:
        case 8:
            backspace(editor);
            return Outcome::Stay;
        default:
            if (key >= 32 && key <= 126) insertChar(editor, static_cast<char>(key));
            return Outcome::Stay;
    }
}

std::string buildFrame(Editor& editor) {
    scroll(editor);
    std::string frame;
    frame.reserve(static_cast<std::size_t>(std::max(editor.screenRows + 1, 1)) *
                      (std::max(editor.screenCols, 0) + 8) +
                  64);
    frame += "\x1b[?25l\x1b[H";
    for (int i = 0; i < editor.screenRows; ++i) {
        std::size_t at = static_cast<std::size_t>(editor.rowOffset + i);
        if (at < editor.lines.size()) appendVisible(frame, editor.lines[at], editor.screenCols);
        frame += "\x1b[K\r\n";
    }
    appendVisible(frame, statusText(editor), editor.screenCols);
    frame += "\x1b[K";
    char position[32];
    std::snprintf(position, sizeof position, "\x1b[%d;%dH", editor.cursorY - editor.rowOffset + 1,
                  editor.cursorX + 1);
    frame += position;
    frame += "\x1b[?25h";
    return frame;
}

int readKey(const ByteReader& read) {
    for (;;) {
        int key = screen_io::readKey(read, screen_io::EscapeTail::TwoBytes);
        if (key == screen_io::KEY_ENDED) return INPUT_ENDED;
        if (key != screen_io::KEY_NONE) return key;
    }
}

std::vector<std::string> loadLines(const std::string& fileName) {
    std::vector<std::string> lines = readRegularFile(fileName);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string saveLines(const std::string& fileName, const Lines& lines) {
    std::string target = resolveLink(fileName);
    struct stat old {};
    bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return reason();
    if (exists && !S_ISREG(old.st_mode)) return "not a regular file";
    // Replacing the file must not get round its own write protection.
    if (exists && access(target.c_str(), W_OK) != 0) return reason();

    std::size_t slash = target.rfind('/');
    std::string temp =
        (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".ondrix-save-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return reason();
    std::string failure = writeLines(fd, lines);
    if (failure.empty()) {
        // Set-id bits only travel with the owner they were given for.
        bool ownerKept = exists && fchown(fd, old.st_uid, old.st_gid) == 0;
        mode_t mode = !exists ? 0666 & ~currentUmask() : old.st_mode & (ownerKept ? 07777 : 0777);
        if (fchmod(fd, mode) != 0 || fsync(fd) != 0) failure = reason();
    }
    if (close(fd) != 0 && failure.empty()) failure = reason();
    if (failure.empty() && rename(temp.c_str(), target.c_str()) != 0) failure = reason();
    if (!failure.empty()) unlink(temp.c_str());
    return failure;
}

}  // namespace editor::detail

void handleWriteCommand(std::string arg) {
    using namespace editor::detail;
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
    editor.lines = Lines(loadLines(fileName));
    int rows = 0;
    getScreenSize(rows, editor.screenCols);
    editor.screenRows = rows - 1;

    std::cout.flush();
    TerminalGuard guard(RESET_SEQUENCE);
    // Keys typed ahead at the prompt were not meant for the file.
    discardTypedAhead();
    guard.apply(screen_io::RAW_KEY_MODE);
    writeAll(STDOUT_FILENO, "\x1b[2J");
    for (;;) {
        writeAll(STDOUT_FILENO, buildFrame(editor));
        Outcome outcome = handleKey(editor, readKey(readByte));
        if (outcome == Outcome::Save) saveFile(editor);
        if (outcome == Outcome::Leave) break;
    }
    guard.close();
    std::cout << "closed " << fileName << (editor.dirty ? " without saving." : ".") << std::endl;
}

}  // namespace ondrix
