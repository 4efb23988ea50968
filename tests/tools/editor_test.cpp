// The editor's buffer, keys, frame and file handling, driven on its state record.
#include "tools/editor.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <deque>
#include <filesystem>

#include "support/temp_dir.hpp"

using namespace ondrix::editor::detail;
using ondrix::KeyRead;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> contents(const Lines& lines) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < lines.size(); ++at) all.push_back(lines[at]);
    return all;
}

Editor editorWith(std::vector<std::string> lines, int x = 0, int y = 0) {
    Editor editor;
    editor.fileName = "notes.txt";
    editor.lines = Lines(std::move(lines));
    editor.cursorX = x;
    editor.cursorY = y;
    return editor;
}

struct EditCase {
    const char* name;
    std::vector<std::string> before;
    int x, y;
    std::vector<int> keys;
    std::vector<std::string> after;
    int afterX, afterY;
    bool dirty;
};

const EditCase EDIT_CASES[] = {
    {"type inserts at the cursor", {"ac"}, 1, 0, {'b', '!'}, {"ab!c"}, 3, 0, true},
    {"enter splits the line", {"abcd"}, 2, 0, {'\r'}, {"ab", "cd"}, 0, 1, true},
    {"line feed splits too", {"ab"}, 1, 0, {'\n'}, {"a", "b"}, 0, 1, true},
    {"enter at the end adds an empty line", {"ab", "z"}, 2, 0, {'\r'}, {"ab", "", "z"}, 0, 1, true},
    {"enter at column 0 moves the line down", {"ab"}, 0, 0, {'\r'}, {"", "ab"}, 0, 1, true},
    {"backspace deletes before the cursor", {"abc"}, 2, 0, {127}, {"ac"}, 1, 0, true},
    {"ctrl+H is backspace", {"abc"}, 3, 0, {8}, {"ab"}, 2, 0, true},
    {"backspace at column 0 joins", {"ab", "cd"}, 0, 1, {127}, {"abcd"}, 2, 0, true},
    {"backspace at the very start does nothing",
     {"ab", "cd"},
     0,
     0,
     {127},
     {"ab", "cd"},
     0,
     0,
     false},
    {"up clamps to a shorter line",
     {"ab", "abcdef"},
     5,
     1,
     {ARROW_UP},
     {"ab", "abcdef"},
     2,
     0,
     false},
    {"down clamps to a shorter line",
     {"abcdef", "a"},
     4,
     0,
     {ARROW_DOWN},
     {"abcdef", "a"},
     1,
     1,
     false},
    {"up on the first line stays", {"abc"}, 2, 0, {ARROW_UP}, {"abc"}, 2, 0, false},
    {"down on the last line stays", {"a", "bcd"}, 3, 1, {ARROW_DOWN}, {"a", "bcd"}, 3, 1, false},
    {"left at column 0 goes to the end above",
     {"abc", "d"},
     0,
     1,
     {ARROW_LEFT},
     {"abc", "d"},
     3,
     0,
     false},
    {"left at the very start stays", {"abc"}, 0, 0, {ARROW_LEFT}, {"abc"}, 0, 0, false},
    {"right at the end goes to the next line",
     {"ab", "c"},
     2,
     0,
     {ARROW_RIGHT},
     {"ab", "c"},
     0,
     1,
     false},
    {"right at the very end stays", {"ab"}, 2, 0, {ARROW_RIGHT}, {"ab"}, 2, 0, false},
    {"unprintable keys are ignored", {"a"}, 1, 0, {'\t', 27, 3, 200, 0, 31}, {"a"}, 1, 0, false},
    {"printable edges", {""}, 0, 0, {' ', '~', 127, 127, 127}, {""}, 0, 0, true},
};

TEST(EditorKeys, EditAndMoveTable) {
    for (const EditCase& c : EDIT_CASES) {
        Editor editor = editorWith(c.before, c.x, c.y);
        for (int key : c.keys) EXPECT_EQ(handleKey(editor, key), Outcome::Stay) << c.name;
        EXPECT_EQ(contents(editor.lines), c.after) << c.name;
        EXPECT_EQ(editor.cursorX, c.afterX) << c.name;
        EXPECT_EQ(editor.cursorY, c.afterY) << c.name;
        EXPECT_EQ(editor.dirty, c.dirty) << c.name;
    }
}

TEST(EditorLines, InsertAndEraseAnywhereMatchAPlainVector) {
    std::vector<std::string> model = {"a", "b", "c"};
    Lines lines(model);
    unsigned seed = 7;
    auto next = [&seed](std::size_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    for (int step = 0; step < 3000; ++step) {
        if (next(3) > 0 || model.size() == 1) {
            std::size_t at = next(model.size() + 1);
            std::string line = "line " + std::to_string(step);
            model.insert(model.begin() + static_cast<long>(at), line);
            lines.insert(at, line);
        } else {
            std::size_t at = next(model.size());
            model.erase(model.begin() + static_cast<long>(at));
            lines.erase(at);
        }
        lines[lines.size() - 1] += "!";
        model.back() += "!";
    }
    EXPECT_EQ(contents(lines), model);
}

TEST(EditorKeys, QuitAsksOnceForUnsavedChanges) {
    Editor clean = editorWith({"a"});
    EXPECT_EQ(handleKey(clean, CTRL_Q), Outcome::Leave);

    Editor editor = editorWith({"a"});
    handleKey(editor, 'x');
    EXPECT_EQ(handleKey(editor, CTRL_Q), Outcome::Stay);
    EXPECT_TRUE(editor.quitConfirm);
    // Any other key withdraws the question; the next ctrl+Q asks again.
    handleKey(editor, ARROW_LEFT);
    EXPECT_FALSE(editor.quitConfirm);
    EXPECT_EQ(handleKey(editor, CTRL_Q), Outcome::Stay);
    EXPECT_EQ(handleKey(editor, CTRL_Q), Outcome::Leave);

    EXPECT_EQ(handleKey(editor, CTRL_S), Outcome::Save);
    EXPECT_EQ(handleKey(editor, INPUT_ENDED), Outcome::Leave);
}

TEST(EditorFrame, ScrollsByExactlyTheNeededLines) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back("line " + std::to_string(i));
    Editor editor = editorWith(lines);
    editor.screenRows = 5;
    for (int i = 0; i < 7; ++i) handleKey(editor, ARROW_DOWN);
    std::string frame = buildFrame(editor);
    EXPECT_EQ(editor.rowOffset, 3);
    EXPECT_NE(frame.find("line 3\x1b[K"), std::string::npos);
    EXPECT_EQ(frame.find("line 2\x1b[K"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[5;1H"), std::string::npos);  // still on the last text row

    for (int i = 0; i < 5; ++i) handleKey(editor, ARROW_UP);
    buildFrame(editor);
    EXPECT_EQ(editor.rowOffset, 2);
}

TEST(EditorFrame, FrameIsOneHiddenCursorDrawOfTheVisibleRows) {
    Editor editor = editorWith({"0123456789abc", "x"}, 12, 0);
    editor.screenRows = 3;
    editor.screenCols = 10;
    EXPECT_EQ(buildFrame(editor),
              "\x1b[?25l\x1b[H"
              "0123456789\x1b[K\r\n"
              "x\x1b[K\r\n"
              "\x1b[K\r\n"
              "notes.txt \x1b[K"
              "\x1b[1;13H\x1b[?25h");  // the cursor stays beyond the cut text
}

TEST(EditorFrame, StatusLineStates) {
    Editor editor = editorWith({""});
    EXPECT_NE(buildFrame(editor).find("notes.txt   ^S save   ^Q quit\x1b[K"), std::string::npos);
    handleKey(editor, 'a');
    EXPECT_NE(buildFrame(editor).find("notes.txt [modified]   ^S save   ^Q quit\x1b[K"),
              std::string::npos);
    handleKey(editor, CTRL_Q);
    EXPECT_NE(
        buildFrame(editor).find("unsaved changes! press ctrl+Q again to quit without saving\x1b[K"),
        std::string::npos);
}

TEST(EditorFrame, ControlBytesShowAsInverseLettersOneColumnEach) {
    Editor editor = editorWith({"a\r", "\x1b[2Jz\x7f"});
    editor.screenRows = 2;
    editor.screenCols = 4;
    std::string frame = buildFrame(editor);
    EXPECT_NE(frame.find("a\x1b[7mM\x1b[27m\x1b[K\r\n"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[7m[\x1b[27m[2J\x1b[K"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b\x1b"), std::string::npos);
}

TEST(EditorKeys, ReadKeyTable) {
    struct Case {
        const char* name;
        std::vector<KeyRead> script;  // Byte entries take the next byte of `bytes`
        std::string bytes;
        std::vector<int> keys;
    };
    const KeyRead B = KeyRead::Byte, N = KeyRead::Nothing, E = KeyRead::Ended;
    const Case cases[] = {
        {"arrows",
         {B, B, B, B, B, B, B, B, B, B, B, B},
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {ARROW_UP, ARROW_DOWN, ARROW_RIGHT, ARROW_LEFT}},
        {"idle reads are retried", {N, N, B, E}, "q", {'q', INPUT_ENDED}},
        {"bytes above 127 keep their value", {B}, "\xff", {255}},
        {"lone escape", {B, N, E}, "\x1b", {ESCAPE, INPUT_ENDED}},
        {"escape and one more byte", {B, B, N}, "\x1b[", {ESCAPE}},
        {"only three bytes of a longer sequence", {B, B, B, B}, "\x1b[3~", {ESCAPE, '~'}},
        {"not a bracket sequence", {B, B, B}, "\x1bOA", {ESCAPE}},
        {"unknown final byte", {B, B, B}, "\x1b[H", {ESCAPE}},
    };
    for (const Case& c : cases) {
        std::deque<KeyRead> script(c.script.begin(), c.script.end());
        std::size_t next = 0;
        ByteReader reader = [&](char& byte) {
            if (script.empty()) return KeyRead::Ended;
            KeyRead got = script.front();
            script.pop_front();
            if (got == KeyRead::Byte) byte = c.bytes.at(next++);
            return got;
        };
        std::vector<int> keys;
        while (!script.empty()) keys.push_back(readKey(reader));
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST(EditorFile, LoadsLinesAsTheyAre) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {""}},
        {"one line break", "\n", {""}},
        {"no final line break", "a\nb", {"a", "b"}},
        {"final line break adds nothing", "a\nb\n", {"a", "b"}},
        {"empty last line", "a\n\n", {"a", ""}},
        {"carriage returns stay", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"nul bytes stay", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadLines(dir.write("f.txt", c.contents).string()), c.lines) << c.name;

    EXPECT_EQ(loadLines((dir / "missing.txt").string()), std::vector<std::string>{""});
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
    EXPECT_EQ(loadLines(dir.path().string()), std::vector<std::string>{""});
}

TEST(EditorFile, LinesAcrossReadBlocksSurvive) {
    TempDir dir;
    std::string contents;
    std::vector<std::string> expected;
    for (int i = 0; contents.size() < (3u << 20); ++i) {
        expected.push_back(std::string(static_cast<std::size_t>(i % 997), 'a' + i % 26));
        contents += expected.back() + "\n";
    }
    contents += "tail";
    expected.push_back("tail");
    EXPECT_EQ(loadLines(dir.write("big.txt", contents).string()), expected);
}

TEST(EditorFile, SaveWritesEveryLineWithItsBreak) {
    TempDir dir;
    std::string file = (dir / "new.txt").string();
    for (const auto& [lines, bytes] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{""}, "\n"}, {{"a", "", "b\r"}, "a\n\nb\r\n"}}) {
        EXPECT_EQ(saveLines(file, Lines(lines)), "");
        EXPECT_EQ(readFileText(file), bytes);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(EditorFile, SaveKeepsPermissionsAndLinks) {
    TempDir dir;
    fs::path file = dir.write("script.sh", "old\n");
    fs::permissions(file, fs::perms(0750));
    fs::create_symlink("script.sh", dir / "link.sh");

    EXPECT_EQ(saveLines((dir / "link.sh").string(), Lines({"new"})), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.sh"));
    EXPECT_EQ(readFileText(file), "new\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0750));

    // A link to a file not made yet gets it made; a cycle of links is left as it was.
    fs::create_directory(dir / "sub");
    fs::create_symlink("later.txt", dir / "sub/pending.txt");
    EXPECT_EQ(saveLines((dir / "sub/pending.txt").string(), Lines({"made"})), "");
    EXPECT_TRUE(fs::is_symlink(dir / "sub/pending.txt"));
    EXPECT_EQ(readFileText(dir / "sub/later.txt"), "made\n");
    fs::create_symlink("loop.b", dir / "loop.a");
    fs::create_symlink("loop.a", dir / "loop.b");
    EXPECT_EQ(saveLines((dir / "loop.a").string(), Lines({"x"})),
              "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "loop.a"));

    mode_t mask = umask(022);
    EXPECT_EQ(saveLines((dir / "fresh.txt").string(), Lines({"x"})), "");
    umask(mask);
    EXPECT_EQ(fs::status(dir / "fresh.txt").permissions(), fs::perms(0644));
}

TEST(EditorFile, FailedSaveSaysWhyAndLeavesTheOldFile) {
    TempDir dir;
    EXPECT_EQ(saveLines((dir / "nofolder/a.txt").string(), Lines({"x"})),
              "No such file or directory");
    EXPECT_EQ(saveLines(dir.path().string(), Lines({"x"})), "not a regular file");

    // A write that runs out of room half way must not cost the old contents.
    fs::path file = dir.write("keep.txt", "precious\n");
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string failure = saveLines(file.string(), Lines({std::string(10000, 'x')}));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(failure, "File too large");
    EXPECT_EQ(readFileText(file), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
