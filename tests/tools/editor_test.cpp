// The editor's buffer, keys, frame and file handling, driven on its state record.
#include "tools/editor.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/terminal.hpp"
#include "base/utf8.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

using namespace ondrix::editor::detail;
using ondrix::KeyRead;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Tests the editor's parts inside the test process, without a terminal: keys change a state
// record, a frame is built from it as a string, and files are loaded and saved through plain
// functions. Helpers carry most of the work: one builds a record, one feeds it raw bytes through
// the real key reader, and one cuts a frame into rows and a cursor place. Cursor x values in the
// record are byte offsets in a line, while positions in a frame are screen columns counted from 1.
// File tests run in temporary folders, often counting the entries afterwards to show that no
// temporary file stayed behind.
std::vector<std::string> contents(const Lines& lines) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < lines.size(); ++at) all.push_back(lines[at]);
    return all;
}

// Leaves the other fields at their defaults, so a test that depends on the screen size sets
// `screenRows` or `screenCols` itself. `x` is a byte offset and should fall on the start of a
// character.
Editor editorWith(std::vector<std::string> lines, int x = 0, int y = 0) {
    Editor editor;
    editor.fileName = "notes.txt";
    editor.lines = Lines(std::move(lines));
    editor.cursorX = x;
    editor.cursorY = y;
    return editor;
}

// Presses the keys that `bytes` make, as a terminal sends them, saving on ctrl+S.
void press(Editor& editor, const std::string& bytes) {
    std::size_t next = 0;
    ondrix::keys::KeyReader reader([&](char& byte) {
        // Running out of bytes looks like a pause in typing, which lets the reader settle an
        // escape byte it was holding as the Escape key.
        if (next == bytes.size()) return KeyRead::Nothing;
        byte = bytes[next++];
        // The bar is used up but reported as silence, so `\x1b|` means Escape followed by a pause.
        // A bar therefore cannot be typed as text through this helper.
        return byte == '|' ? KeyRead::Nothing : KeyRead::Byte;  // "|": a pause
    });
    // `holding` keeps the loop going after the last byte; without it a final `\x1b`, as in the
    // "escape goes back" case, would never be delivered. Outcomes other than Save are dropped, so
    // keys after a ctrl+Q still reach the editor.
    while (next < bytes.size() || reader.holding())
        if (handleKey(editor, reader.next()) == Outcome::Save) saveFile(editor);
}

// Writes the lines without changing the editor, so the `dirty` flag can still be checked
// afterwards. A failed save gives "not saved", which matches none of the expected bytes.
std::string saved(const Editor& editor) {
    return saveLines(editor.fileName, editor.lines) == "" ? readFileText(editor.fileName)
                                                          : "not saved";
}

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
// Ctrl with a letter sends the letter's place in the alphabet: Z is the 26th, so undo is `\x1a`,
// and S is the 19th, so save is `\x13`.
const std::string DEL = "\x1b[3~", HOME = "\x1b[H", END = "\x1b[F", BS = "\x7f", UNDO = "\x1a",
                  REDO = "\x19", SAVE = "\x13", FIND = "\x06";
const std::string E_ACUTE = "\xc3\xa9", CJK = "\xe4\xb8\xad", EMOJI = "\xf0\x9f\x98\x80";

// One editing scenario: lines and cursor at the start, bytes typed, then the expected file, cursor
// and modified flag.
struct EditCase {
    const char* name;
    std::vector<std::string> before;
    // `x` counts bytes, not characters or columns: the cursor after é is at 2.
    int x, y;
    std::string typed;
    std::string bytes;  // as saved afterwards
    // Also bytes: typing é, a CJK character and an emoji ends at 2 + 3 + 4 = 9.
    int afterX, afterY;
    // Says whether the text differs in history from the last save, or from the start if there was
    // none. Typing two characters and erasing them again still counts as modified, while undoing
    // them does not.
    bool dirty;
};

// Grouped as plain editing, whole characters and columns, undo and redo, then search. Moving down
// keeps the screen column, not the byte: from x 3 in "abcd", column 3 falls in the second wide
// character below, which starts at byte 3. In the last undo case "a" is saved, undone and replaced
// by "b"; undoing that gives an empty text, but the saved state is no longer reachable, so the
// buffer stays modified.
const EditCase EDIT_CASES[] = {
    {"type inserts at the cursor", {"ac"}, 1, 0, "b!", "ab!c\n", 3, 0, true},
    {"enter splits the line", {"abcd"}, 2, 0, "\r", "ab\ncd\n", 0, 1, true},
    {"line feed splits too", {"ab"}, 1, 0, "\n", "a\nb\n", 0, 1, true},
    {"enter at the end adds an empty line", {"ab", "z"}, 2, 0, "\r", "ab\n\nz\n", 0, 1, true},
    {"enter at column 0 moves the line down", {"ab"}, 0, 0, "\r", "\nab\n", 0, 1, true},
    {"backspace deletes before the cursor", {"abc"}, 2, 0, BS, "ac\n", 1, 0, true},
    {"ctrl+H is backspace", {"abc"}, 3, 0, "\x08", "ab\n", 2, 0, true},
    {"backspace at column 0 joins", {"ab", "cd"}, 0, 1, BS, "abcd\n", 2, 0, true},
    {"backspace at the very start does nothing", {"ab", "cd"}, 0, 0, BS, "ab\ncd\n", 0, 0, false},
    {"up clamps to a shorter line", {"ab", "abcdef"}, 5, 1, UP, "ab\nabcdef\n", 2, 0, false},
    {"down clamps to a shorter line", {"abcdef", "a"}, 4, 0, DOWN, "abcdef\na\n", 1, 1, false},
    {"up on the first line stays", {"abc"}, 2, 0, UP, "abc\n", 2, 0, false},
    {"down on the last line stays", {"a", "bcd"}, 3, 1, DOWN, "a\nbcd\n", 3, 1, false},
    {"left at column 0 goes to the end above", {"abc", "d"}, 0, 1, LEFT, "abc\nd\n", 3, 0, false},
    {"left at the very start stays", {"abc"}, 0, 0, LEFT, "abc\n", 0, 0, false},
    {"right at the end goes to the next line", {"ab", "c"}, 2, 0, RIGHT, "ab\nc\n", 0, 1, false},
    {"right at the very end stays", {"ab"}, 2, 0, RIGHT, "ab\n", 2, 0, false},
    {"control bytes and other keys are ignored",
     {"a"},
     1,
     0,
     "\x1b|\x03\x1f\x1bx\x1b[15~\x1bOP",
     "a\n",
     1,
     0,
     false},
    {"alt with a character or a control key is ignored",
     {"a"},
     1,
     0,
     "\x1b\xc3\xa9\x1b\x7f\x1b\r\x1b\t\x1b\x13",
     "a\n",
     1,
     0,
     false},
    {"alt or ctrl with an arrow still moves",
     {"abc"},
     0,
     0,
     "\x1b[1;3C\x1b[1;5C",
     "abc\n",
     2,
     0,
     false},
    {"printable edges", {""}, 0, 0, " ~" + BS + BS + BS, "\n", 0, 0, true},

    {"right steps over a whole character",
     {E_ACUTE},
     0,
     0,
     RIGHT + "X",
     E_ACUTE + "X\n",
     3,
     0,
     true},
    {"backspace takes a whole character", {"a" + E_ACUTE}, 3, 0, BS, "a\n", 1, 0, true},
    {"left over a wide character", {CJK + "a"}, 3, 0, LEFT + "X", "X" + CJK + "a\n", 1, 0, true},
    {"an emoji is one step", {EMOJI}, 0, 0, RIGHT + BS, "\n", 0, 0, true},
    {"typed characters go in whole",
     {""},
     0,
     0,
     E_ACUTE + CJK + EMOJI,
     E_ACUTE + CJK + EMOJI + "\n",
     9,
     0,
     true},
    {"an invalid byte is one step and kept",
     {"a\xff"
      "b"},
     0,
     0,
     RIGHT + RIGHT + "X",
     "a\xffXb\n",
     3,
     0,
     true},
    {"a cut-short lead byte is kept",
     {""},
     0,
     0,
     "\xc3"
     "A",
     "\xc3"
     "A\n",
     2,
     0,
     true},
    {"bytes that join into one character are stepped over whole",
     {"\xe2X\x82\xac"},
     2,
     0,
     BS,
     "\xe2\x82\xac\n",
     0,
     0,
     true},
    {"delete takes the character under the cursor", {E_ACUTE + "z"}, 0, 0, DEL, "z\n", 0, 0, true},
    {"delete at a line's end joins", {"ab", "cd"}, 2, 0, DEL, "abcd\n", 2, 0, true},
    {"delete at the very end does nothing", {"ab"}, 2, 0, DEL, "ab\n", 2, 0, false},
    {"editing keys leave no bytes behind",
     {""},
     0,
     0,
     "abc" + LEFT + DEL + "\x1b[5~\x1b[15~" + HOME + END,
     "ab\n",
     2,
     0,
     true},
    {"home and end", {"abc"}, 1, 0, END + "X" + HOME + "Y", "YabcX\n", 1, 0, true},
    {"down keeps the screen column past wide characters",
     {"abcd", CJK + CJK},
     3,
     0,
     DOWN,
     "abcd\n" + CJK + CJK + "\n",
     3,
     1,
     false},
    {"down lands on the start of a wide character",
     {CJK + CJK, "abcd"},
     3,
     0,
     DOWN,
     CJK + CJK + "\nabcd\n",
     2,
     1,
     false},
    {"tab inserts a tab", {"ab"}, 1, 0, "\t", "a\tb\n", 2, 0, true},
    {"down keeps the column after a tab",
     {"\tx", "0123456789"},
     1,
     0,
     DOWN,
     "\tx\n0123456789\n",
     8,
     1,
     false},
    {"pasted code keeps its tabs and accents",
     {""},
     0,
     0,
     "def f():\r\treturn \"caf" + E_ACUTE + "\"",
     "def f():\n\treturn \"caf" + E_ACUTE + "\"\n",
     15,
     1,
     true},

    {"a typing run is one undo step", {""}, 0, 0, "hello\rworld" + UNDO, "\n", 0, 0, false},
    {"redo puts it back", {""}, 0, 0, "hi" + UNDO + REDO, "hi\n", 2, 0, true},
    {"moving ends a run", {""}, 0, 0, "ab" + LEFT + "X" + UNDO, "ab\n", 1, 0, true},
    {"a backspace run is one step", {"hello"}, 5, 0, BS + BS + BS + UNDO, "hello\n", 5, 0, false},
    {"a delete run is one step", {"abcd"}, 0, 0, DEL + DEL + UNDO, "abcd\n", 0, 0, false},
    {"undoing a join splits again", {"ab", "cd"}, 0, 1, BS + UNDO, "ab\ncd\n", 0, 1, false},
    {"undoing a paste of lines", {"xy"}, 1, 0, "1\r2\r3" + UNDO, "xy\n", 1, 0, false},
    {"redo of a paste", {"xy"}, 1, 0, "1\r2\r3" + UNDO + REDO, "x1\n2\n3y\n", 1, 2, true},
    {"an edit after undo drops the redo", {""}, 0, 0, "ab" + UNDO + "c" + REDO, "c\n", 1, 0, true},
    {"undo and redo with nothing to do", {"a"}, 0, 0, UNDO + REDO, "a\n", 0, 0, false},
    {"undo back to the saved state is clean",
     {""},
     0,
     0,
     "a" + SAVE + "b" + UNDO,
     "a\n",
     1,
     0,
     false},
    {"undo past the saved state is modified", {""}, 0, 0, "a" + SAVE + UNDO, "\n", 0, 0, true},
    {"a save ends a run", {""}, 0, 0, "a" + SAVE + "b" + UNDO + UNDO, "\n", 0, 0, true},
    {"a saved state undone and replaced is gone",
     {""},
     0,
     0,
     "a" + SAVE + UNDO + "b" + UNDO,
     "\n",
     0,
     0,
     true},

    {"search moves to the match",
     {"one two", "three two"},
     0,
     0,
     FIND + "two\r",
     "one two\nthree two\n",
     4,
     0,
     false},
    {"ctrl+F again goes to the next",
     {"one two", "three two"},
     0,
     0,
     FIND + "two" + FIND + "\r",
     "one two\nthree two\n",
     6,
     1,
     false},
    {"search wraps at the end",
     {"one two", "three two"},
     0,
     0,
     FIND + "two" + FIND + FIND + "\r",
     "one two\nthree two\n",
     4,
     0,
     false},
    {"escape goes back",
     {"one two", "three two"},
     1,
     0,
     FIND + "two" + FIND + "\x1b",
     "one two\nthree two\n",
     1,
     0,
     false},
    {"a text not there keeps the cursor",
     {"one two"},
     1,
     0,
     FIND + "zzz\r",
     "one two\n",
     1,
     0,
     false},
    {"backspace shortens the search",
     {"ab", "abc"},
     0,
     0,
     FIND + "abx" + BS + "c\r",
     "ab\nabc\n",
     0,
     1,
     false},
    {"a match before the cursor after wrapping",
     {"ab ab"},
     4,
     0,
     FIND + "ab\r",
     "ab ab\n",
     0,
     0,
     false},
    {"typing after a search edits there",
     {"one two"},
     0,
     0,
     FIND + "tw\rX",
     "one Xtwo\n",
     5,
     0,
     true},
};

TEST(EditorKeys, BytesInTextAndCursorOut) {
    TempDir dir;
    for (const EditCase& c : EDIT_CASES) {
        Editor editor = editorWith(c.before, c.x, c.y);
        // The path lies in the temporary folder because a case may contain ctrl+S, which saves
        // during `press`, before the final save below.
        editor.fileName = (dir / "out.txt").string();
        press(editor, c.typed);
        // The save comes before the flag is compared, which works only because `saved` takes the
        // editor as const and cannot mark it unmodified.
        EXPECT_EQ(saved(editor), c.bytes) << c.name;
        EXPECT_EQ(editor.cursorX, c.afterX) << c.name;
        EXPECT_EQ(editor.cursorY, c.afterY) << c.name;
        EXPECT_EQ(editor.dirty, c.dirty) << c.name;
    }
}

// Runs the same random edits on `Lines` and on a plain vector, which serves as the model of
// correct behaviour.
TEST(EditorLines, InsertAndEraseAnywhereMatchAPlainVector) {
    std::vector<std::string> model = {"a", "b", "c"};
    Lines lines(model);
    unsigned seed = 7;
    // A small generator with a fixed seed, so a failing sequence repeats exactly. The unsigned
    // multiplication wraps by definition, and the higher bits are used because the low ones of
    // such a generator vary poorly.
    auto next = [&seed](std::size_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    for (int step = 0; step < 3000; ++step) {
        // Inserts about two times in three, so the list grows. With one line left it always
        // inserts, because the append below needs a last line to exist.
        if (next(3) > 0 || model.size() == 1) {
            // One more than the size, so inserting after the last line is covered too; the erase
            // branch must stay below the size.
            std::size_t at = next(model.size() + 1);
            std::string line = "line " + std::to_string(step);
            model.insert(model.begin() + static_cast<long>(at), line);
            lines.insert(at, line);
        } else {
            std::size_t at = next(model.size());
            model.erase(model.begin() + static_cast<long>(at));
            lines.erase(at);
        }
        // Writes through the index right after each change. A wrong idea of which line is last
        // would put the mark on another line, where the final comparison can find it.
        lines[lines.size() - 1] += "!";
        model.back() += "!";
    }
    EXPECT_EQ(contents(lines), model);
}

// Any mix of keys keeps the cursor on a character's start, and undo takes the text all the way
// back while redo brings every step again.
TEST(EditorKeys, RandomKeysKeepTheCursorWholeAndUndoExact) {
    // Includes broken pieces on purpose: `\xe2` followed by `\x82\xac` forms one three-byte
    // character, so an edit can create or split a character around the cursor.
    const std::string pieces[] = {"a",        "\t", E_ACUTE, CJK,  EMOJI, "\xff",   "\xe2",
                                  "\x82\xac", "\r", BS,      DEL,  UP,    DOWN,     LEFT,
                                  RIGHT,      HOME, END,     UNDO, REDO,  "\x1b[6~"};
    unsigned seed = 12345;
    auto next = [&seed](std::size_t below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 200; ++round) {
        // The first line ends in a lead byte and the second begins with its continuation bytes, so
        // joining the lines also makes a new character.
        const std::vector<std::string> start = {"x" + E_ACUTE + "\xe2", "\x82\xac" + CJK, ""};
        Editor editor = editorWith(start);
        // Two rows make Page Down a short move, so it does not jump straight past these few lines.
        editor.screenRows = 2;
        std::string typed;
        for (int i = 0; i < 40; ++i) typed += pieces[next(std::size(pieces))];
        press(editor, typed);
        const std::string& line = editor.lines[editor.cursorY];
        ASSERT_LE(editor.cursorX, static_cast<int>(line.size())) << round;
        // The start of the character at the cursor must be the cursor itself; a cursor inside é
        // would give the byte before it.
        ASSERT_EQ(ondrix::utf8::characterStart(line, editor.cursorX), std::size_t(editor.cursorX))
            << round;
        // Sixty is more than the 40 pieces typed, so the end of the history is surely reached, and
        // the surplus presses must do nothing.
        press(editor, std::string(60, '\x19'));  // what was undone last comes back first
        std::vector<std::string> end = contents(editor.lines);
        press(editor, std::string(60, '\x1a'));
        EXPECT_EQ(contents(editor.lines), start) << round;
        // Back at the starting text, the history is also at its unmodified state, so the flag has
        // to agree with the contents.
        EXPECT_FALSE(editor.dirty) << round;
        press(editor, std::string(60, '\x19'));
        EXPECT_EQ(contents(editor.lines), end) << round;
    }
}

// Makes a key from its code alone, for tests that need the outcome of `handleKey`, which `press`
// does not return.
ondrix::keys::Key control(int code) {
    return {code, {}};
}

TEST(EditorKeys, QuitAsksOnceForUnsavedChanges) {
    Editor clean = editorWith({"a"});
    // With nothing changed, the first ctrl+Q leaves without a question.
    EXPECT_EQ(handleKey(clean, control(CTRL_Q)), Outcome::Leave);

    Editor editor = editorWith({"a"});
    // The x makes the buffer modified, so this ctrl+Q only raises the question.
    press(editor, "x\x11");
    EXPECT_TRUE(editor.quitConfirm);
    // Any other key withdraws the question; the next ctrl+Q asks again.
    press(editor, LEFT);
    EXPECT_FALSE(editor.quitConfirm);
    EXPECT_EQ(handleKey(editor, control(CTRL_Q)), Outcome::Stay);
    EXPECT_EQ(handleKey(editor, control(CTRL_Q)), Outcome::Leave);

    // Ctrl+S merely asks for a save; writing the file is up to the caller, as `press` does with
    // `saveFile`.
    EXPECT_EQ(handleKey(editor, control(CTRL_S)), Outcome::Save);
    // The end of input leaves at once although the x was never written here, since no further key
    // could answer a question.
    EXPECT_EQ(handleKey(editor, control(ondrix::keys::ENDED)), Outcome::Leave);
}

TEST(EditorFrame, ScrollsByExactlyTheNeededLinesAndPagesByAScreen) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back("line " + std::to_string(i));
    Editor editor = editorWith(lines);
    editor.screenRows = 5;
    for (int i = 0; i < 7; ++i) press(editor, DOWN);
    // Building the frame is also what scrolls: `rowOffset` is brought up to date here and not by
    // the key presses.
    std::string frame = buildFrame(editor);
    EXPECT_EQ(editor.rowOffset, 3);
    EXPECT_NE(frame.find("line 3\x1b[K"), std::string::npos);
    EXPECT_EQ(frame.find("line 2\x1b[K"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[5;1H"), std::string::npos);  // still on the last text row

    for (int i = 0; i < 5; ++i) press(editor, UP);
    buildFrame(editor);
    EXPECT_EQ(editor.rowOffset, 2);

    press(editor, "\x1b[6~");
    // A page is five lines: 2 becomes 7. Three more would give 22, which stops at the last line,
    // 19, and Page Up then gives 14.
    EXPECT_EQ(editor.cursorY, 7);
    press(editor, "\x1b[6~\x1b[6~\x1b[6~");
    EXPECT_EQ(editor.cursorY, 19);
    press(editor, "\x1b[5~");
    EXPECT_EQ(editor.cursorY, 14);
}

TEST(EditorFrame, FrameIsOneHiddenCursorDrawOfTheVisibleRows) {
    Editor editor = editorWith({"0123456789abc", "x"}, 12, 0);
    editor.screenRows = 3;
    editor.screenCols = 10;
    // Compared whole, so the order is fixed: hide the cursor, go home, draw each row and clear its
    // rest, then place and show the cursor. The status line is cut to ten columns as well and has
    // no line break after it, since one on the bottom row would scroll the screen. Offset 12
    // becomes column 13.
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
    press(editor, "a");
    EXPECT_NE(buildFrame(editor).find("notes.txt [modified]   ^S save   ^Q quit\x1b[K"),
              std::string::npos);
    // The question takes the place of the whole status line, file name included.
    press(editor, "\x11");
    EXPECT_NE(
        buildFrame(editor).find("unsaved changes! press ctrl+Q again to quit without saving\x1b[K"),
        std::string::npos);
}

// The text rows of a frame, and the cursor's place in it.
struct Drawn {
    // One entry for each text row of the screen, with empty ones below the last line; the status
    // line is left out.
    std::vector<std::string> rows;
    std::string cursor;
};

// Cuts a frame apart by its escape sequences, relying on every text row ending in clear-to-end and
// a line break. It calls `buildFrame`, so it scrolls the editor as a real draw would.
Drawn draw(Editor& editor) {
    std::string frame = buildFrame(editor);
    Drawn drawn;
    // Skips the three bytes of the home sequence to reach the first row.
    std::size_t at = frame.find("\x1b[H") + 3;
    for (int row = 0; row < editor.screenRows; ++row) {
        std::size_t end = frame.find("\x1b[K\r\n", at);
        drawn.rows.push_back(frame.substr(at, end - at));
        // Five bytes: three for clear-to-end and two for the line break.
        at = end + 5;
    }
    // The last sequence in a frame shows the cursor and the one before it places the cursor. For
    // `\x1b[1;13H` the two starts are 7 apart, so 7 - 3 = 4 characters after the bracket give
    // "1;13".
    std::size_t cursor = frame.rfind("\x1b[");
    std::size_t place = frame.rfind("\x1b[", cursor - 1);
    drawn.cursor = frame.substr(place + 2, cursor - place - 3);
    return drawn;
}

TEST(EditorFrame, CharactersTakeTheirColumns) {
    const std::string INV = "\x1b[7m", PLAIN = "\x1b[27m";
    // The screen is 16 columns wide. In "a\tb\tc" the first tab runs to column 8 and the second to
    // 16, which fills the row, so the c is not shown. A wide character starting at column 15 would
    // need 16 as well and is left out whole, yet the cursor behind it still counts both columns:
    // 15 + 2, or 18 counted from 1.
    const struct {
        const char* name;
        std::string line;
        // A byte offset: 4 in the control character case is past three cells, because `\xc2\x9b`
        // is two bytes but one placeholder.
        int x;
        std::string shown;
        std::string cursor;  // row;column
    } cases[] = {
        {"plain text", "abc", 2, "abc", "1;3"},
        {"a tab reaches the next multiple of 8", "a\tb\tc", 3, "a       b       ", "1;10"},
        {"a tab up to the width", "0123456789ab\tz", 13, "0123456789ab    ", "1;17"},
        {"accents take one column", "caf" + E_ACUTE, 5, "caf" + E_ACUTE, "1;5"},
        {"wide characters take two", CJK + "x" + EMOJI, 8, CJK + "x" + EMOJI, "1;6"},
        {"a wide character that does not fit is cut", "0123456789abcde" + CJK, 18,
         "0123456789abcde", "1;18"},
        {"a combining mark takes none", "e\xcc\x81z", 3, "e\xcc\x81z", "1;2"},
        {"an invalid byte is one placeholder",
         "a\xff"
         "b",
         2, "a" + INV + "?" + PLAIN + "b", "1;3"},
        {"control characters too",
         "\r\x7f"
         "\xc2\x9b",
         4, INV + "M" + PLAIN + INV + "?" + PLAIN + INV + "?" + PLAIN, "1;4"},
    };
    for (const auto& c : cases) {
        Editor editor = editorWith({c.line}, c.x, 0);
        editor.screenRows = 1;
        editor.screenCols = 16;
        Drawn drawn = draw(editor);
        EXPECT_EQ(drawn.rows[0], c.shown) << c.name;
        EXPECT_EQ(drawn.cursor, c.cursor) << c.name;
    }
}

TEST(EditorFrame, SearchShowsTheMatchAndItsText) {
    Editor editor = editorWith({"one", "a two b"});
    editor.screenRows = 2;
    // No Enter is sent, so the search is still open and the frame shows its prompt and highlights
    // the match.
    press(editor, FIND + "two");
    Drawn drawn = draw(editor);
    EXPECT_EQ(drawn.rows[1], "a \x1b[7mtwo\x1b[27m b");
    EXPECT_EQ(drawn.cursor, "2;3");
    EXPECT_NE(buildFrame(editor).find("search: two   ^F next   Enter keep   Esc back\x1b[K"),
              std::string::npos);
    // The letter extends the query to "twox", which is nowhere in the text.
    press(editor, "x");
    EXPECT_NE(buildFrame(editor).find("search: twox   (not found)"), std::string::npos);
    press(editor, "\r");
    EXPECT_NE(buildFrame(editor).find("notes.txt   ^S save   ^Q quit"), std::string::npos);
    // Leaving the search must also take the highlight away.
    EXPECT_EQ(draw(editor).rows[1], "a two b");
}

TEST(EditorSearch, FindsAcrossLinesAndWraps) {
    Lines lines({"abc", "", "xbcx", "bc"});
    const struct {
        std::string query;
        Position from;
        std::optional<Position> found;
    } cases[] = {
        {"bc", {0, 0}, Position{0, 1}}, {"bc", {0, 2}, Position{2, 1}},
        {"bc", {3, 1}, Position{0, 1}}, {"bc", {3, 0}, Position{3, 0}},
        {"x", {2, 1}, Position{2, 3}},  {"x", {2, 4}, Position{2, 0}},
        {"zz", {0, 0}, std::nullopt},   {"", {0, 0}, std::nullopt},
    };
    // Starting at byte 4 of "xbcx" is the end of that line; the search goes round all the others
    // and comes back to its first x. An empty query finds nothing instead of matching everywhere.
    for (const auto& c : cases)
        EXPECT_EQ(findText(lines, c.query, c.from), c.found) << c.query << c.from.y << c.from.x;
}

TEST(EditorFile, LoadsLinesAsTheyAre) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> lines;
    };
    // An empty file and a lone line break both load as one empty line, so the buffer always has a
    // line for the cursor in these cases. The case with a nul byte passes explicit lengths,
    // because a plain literal would end at the nul.
    const Case cases[] = {
        {"empty file", "", {""}},
        {"one line break", "\n", {""}},
        {"no final line break", "a\nb", {"a", "b"}},
        {"final line break adds nothing", "a\nb\n", {"a", "b"}},
        {"empty last line", "a\n\n", {"a", ""}},
        {"carriage returns stay", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"nul bytes stay", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"invalid bytes stay", "\xff\xc3\n\t" + E_ACUTE, {"\xff\xc3", "\t" + E_ACUTE}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadFile(dir.write("f.txt", c.contents).string());
        EXPECT_EQ(loaded.lines, c.lines) << c.name;
        EXPECT_EQ(loaded.problem, "") << c.name;
    }

    Loaded missing = loadFile((dir / "missing.txt").string());
    // A file that does not exist is no problem to report: it loads as one empty line, and loading
    // must not create it.
    EXPECT_EQ(missing.lines, std::vector<std::string>{""});
    EXPECT_EQ(missing.problem, "");
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
    // A folder, a FIFO without a writer (opening it must not wait for one) and an endless device.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const fs::path& special : {dir.path(), dir / "fifo", fs::path("/dev/zero")}) {
        Loaded loaded = loadFile(special.string());
        EXPECT_EQ(loaded.lines, std::vector<std::string>{""}) << special;
        EXPECT_EQ(loaded.problem, "not a regular file") << special;
    }
    // Saving refuses the FIFO too, and must do so without waiting for a reader.
    EXPECT_EQ(saveLines((dir / "fifo").string(), Lines({"x"})), "not a regular file");
}

TEST(EditorFile, LinesAcrossReadBlocksSurvive) {
    TempDir dir;
    std::string contents;
    std::vector<std::string> expected;
    // Builds just over 3 MiB. Line lengths run from 0 to 996 and then repeat, so line breaks fall
    // at shifting places and block boundaries cut lines at different points.
    for (int i = 0; contents.size() < (3u << 20); ++i) {
        expected.push_back(std::string(static_cast<std::size_t>(i % 997), 'a' + i % 26));
        contents += expected.back() + "\n";
    }
    // Ends without a line break, so the last line must be kept when the file runs out rather than
    // when a break is found.
    contents += "tail";
    expected.push_back("tail");
    EXPECT_EQ(loadFile(dir.write("big.txt", contents).string()).lines, expected);
}

TEST(EditorFile, SaveWritesEveryLineWithItsBreak) {
    TempDir dir;
    std::string file = (dir / "new.txt").string();
    // The first round creates the file and the second saves over it, so both paths are covered.
    // The `\r` belongs to the line and comes out before the break.
    for (const auto& [lines, bytes] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{""}, "\n"}, {{"a", "", "b\r"}, "a\n\nb\r\n"}}) {
        EXPECT_EQ(saveLines(file, Lines(lines)), "");
        EXPECT_EQ(readFileText(file), bytes);
    }
    // Exactly one entry: neither save left a temporary file beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(EditorFile, SaveKeepsPermissionsAndLinks) {
    TempDir dir;
    fs::path file = dir.write("script.sh", "old\n");
    fs::permissions(file, fs::perms(0750));
    fs::create_symlink("script.sh", dir / "link.sh");

    // Saving through the link must change the file it points to; replacing the path given would
    // turn the link into an ordinary file and leave the old script as it was.
    EXPECT_EQ(saveLines((dir / "link.sh").string(), Lines({"new"})), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.sh"));
    EXPECT_EQ(readFileText(file), "new\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0750));

    // A link to a file not made yet gets it made; a cycle of links is left as it was.
    fs::create_directory(dir / "sub");
    // The target is relative to the link's folder, so the new file must appear in `sub`, not in
    // the working directory.
    fs::create_symlink("later.txt", dir / "sub/pending.txt");
    EXPECT_EQ(saveLines((dir / "sub/pending.txt").string(), Lines({"made"})), "");
    EXPECT_TRUE(fs::is_symlink(dir / "sub/pending.txt"));
    EXPECT_EQ(readFileText(dir / "sub/later.txt"), "made\n");
    fs::create_symlink("loop.b", dir / "loop.a");
    fs::create_symlink("loop.a", dir / "loop.b");
    EXPECT_EQ(saveLines((dir / "loop.a").string(), Lines({"x"})),
              "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "loop.a"));

    // The mask belongs to the whole process, so it is set for a known result and then put back. A
    // new file gets 0666 without the bits of 022, which is 0644.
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
    // The old limit is kept because it applies to the whole test process, not only to this save.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered; an ordinary process may raise it again up to the hard limit,
    // which the restoring call needs.
    small.rlim_cur = 4096;
    // Passing the limit raises SIGXFSZ, which would end the process by default. Ignored, it lets
    // the write fail with "File too large", the error the save must report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string failure = saveLines(file.string(), Lines({std::string(10000, 'x')}));
    // In place, too: the room is claimed before the old text is touched.
    fs::create_hard_link(file, dir / "other-name.txt");
    std::string inPlace = saveLines(file.string(), Lines({std::string(10000, 'x')}));
    // Limit and handler are restored before the expectations, so the test program's own output is
    // not held to 4096 bytes.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(failure, "File too large");
    EXPECT_EQ(inPlace, "File too large");
    EXPECT_EQ(readFileText(file), "precious\n");
    // The two names of the one file, and no temporary file from either attempt.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A signal that ends the process in the middle of a save takes the temporary file with it.
TEST(EditorFile, SignalMidSaveLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path file = dir.write("keep.txt", "precious\n");
    // The save runs in a child process, since it is meant to die and takes its handler and size
    // limit with it.
    pid_t child = fork();
    if (child == 0) {
        // With the editor's terminal guard in force, as a save always is.
        ondrix::TerminalGuard guard;
        // The write that passes the size limit stands in for the signal arriving mid-save.
        std::signal(SIGXFSZ, [](int) { raise(SIGTERM); });
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        saveLines(file.string(), Lines({std::string(1 << 20, 'x')}));
        // Reached only if the save outlives the signal. `_exit` keeps the child from running the
        // rest of the tests, and the normal exit then fails the WIFSIGNALED check.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readFileText(file), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Cases that only an ordinary user meets: root may read and write everything.
class EditorAsUser : public ::testing::Test {
  protected:
    // Lets the unprivileged user create files here even when the folder belongs to root.
    void SetUp() override { fs::permissions(dir.path(), fs::perms(0777)); }
    // Makes a file with an exact mode. Run as root, it hands the file to user 65534 unless told
    // not to; run as anyone else, the file already belongs to the user.
    fs::path write(const std::string& name, const std::string& contents, fs::perms mode,
                   bool ownedByUser = true) {
        fs::path file = dir.write(name, contents);
        fs::permissions(file, mode);
        if (ownedByUser && geteuid() == 0 && chown(file.c_str(), 65534, 65534) != 0)
            ADD_FAILURE() << "chown";
        return file;
    }
    // Follows symbolic links, and gives zeros if the file cannot be examined.
    static struct stat info(const fs::path& file) {
        struct stat got {};
        stat(file.c_str(), &got);
        return got;
    }
    TempDir dir;
};

// The mode allows writing but not reading, so the permissions alone would not stop a save. What
// stops it is the load problem carried over into `unread`.
TEST_F(EditorAsUser, AFileThatCannotBeReadIsNeverReplaced) {
    fs::path file = write("secret.txt", "keep\n", fs::perms(0200));
    std::string seen = runUnprivileged([&] {
        Loaded loaded = loadFile(file.string());
        Editor editor = editorWith(loaded.lines);
        editor.fileName = file.string();
        editor.unread = loaded.problem;
        press(editor, "new" + SAVE);
        // Everything to be checked is packed into one string, the value that the unprivileged run
        // hands back.
        return loaded.problem + "|" + editor.message + "|" + (editor.dirty ? "modified" : "clean");
    });
    EXPECT_EQ(seen, "Permission denied|could not save " + file.string() +
                        ": its contents could not be read (Permission denied)|modified");
    EXPECT_EQ(readFileText(file), "keep\n");
}

// Replacing the file with a new one would leave the other name on the old text. The same inode and
// a link count of 2 show that it was written in place.
TEST_F(EditorAsUser, HardLinksKeepSharingTheFile) {
    fs::path file = write("a.txt", "old text\n", fs::perms(0640));
    fs::create_hard_link(file, dir / "b.txt");
    ino_t inode = info(file).st_ino;
    EXPECT_EQ(runUnprivileged([&] { return saveLines(file.string(), Lines({"new", "é"})); }), "");
    EXPECT_EQ(readFileText(dir / "b.txt"), "new\n\xc3\xa9\n");
    EXPECT_EQ(info(file).st_ino, inode);
    EXPECT_EQ(info(file).st_nlink, 2u);
    EXPECT_EQ(info(file).st_mode & 07777, 0640u);
}

TEST_F(EditorAsUser, AFolderThatCannotBeWrittenStillSavesItsWritableFile) {
    // When the test runs as root this folder stays root's, and mode 0755 keeps the user from
    // creating a temporary file in it. The save then has to write into the existing file.
    fs::create_directory(dir / "locked");
    fs::path file = write("locked/notes.txt", "a much longer old text\n", fs::perms(0644));
    fs::permissions(dir / "locked", fs::perms(0755));
    EXPECT_EQ(runUnprivileged([&] { return saveLines(file.string(), Lines({"short"})); }), "");
    // The new text is much shorter than the old, so this also shows that the old tail was cut off.
    EXPECT_EQ(readFileText(file), "short\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
}

TEST_F(EditorAsUser, OwnerAndGroupStayWhenTheUserIsNotTheOwner) {
    // Not handed over: run as root, the file stays root's but anyone may write it. A replacement
    // created by the user would belong to the user, which the owner and group checks below would
    // catch.
    fs::path file = write("shared.txt", "old\n", fs::perms(0666), false);
    struct stat before = info(file);
    EXPECT_EQ(runUnprivileged([&] { return saveLines(file.string(), Lines({"new"})); }), "");
    struct stat after = info(file);
    EXPECT_EQ(readFileText(file), "new\n");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    // The temporary file must not stay behind on this path either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
