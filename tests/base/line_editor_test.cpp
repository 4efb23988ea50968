/*
 * Feeds raw terminal bytes to the line editor and checks the decoded editing keys, the resulting
 * line and cursor, and the exact bytes sent back to the screen. Typed text goes through a
 * KeyReader in keysOf, and Session presses the resulting keys on an Editor whose prompt "P> "
 * takes three columns. Taking the output also drains it, so successive calls on one session build
 * on each other and each sees only its own output. Expected cursor movements follow from prompt
 * width plus text width, divided into rows by the session's column count. The last test skips the
 * editor and asks for completion candidates directly, against a temporary folder.
 */
#include "base/line_editor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/typed_bytes.hpp"

namespace {

using namespace ondrix::line_editor;
using namespace ondrix::line_editor::detail;
using testing_support::typedBytes;

// Every key in `typed`, read and turned into editing keys as the terminal reader does.
std::vector<Key> keysOf(const std::string& typed) {
    ondrix::keys::KeyReader reader(typedBytes(typed));
    std::vector<Key> keys;
    // Stops at NONE, not at ENDED, so the byte source has to report that nothing is waiting once
    // the text is used up; a source that only reported the end of input would keep this loop
    // going.
    for (ondrix::keys::Key key = reader.next(); key.code != ondrix::keys::NONE;
         key = reader.next()) {
        // One read key can become two editing keys: the reader gives Esc followed by Ctrl+E as a
        // single key with Alt held, and here it turns into Escape and then End. The Escape has to
        // be added first to keep the typed order.
        if (takeEscape(key)) keys.emplace_back(Action::Escape);
        keys.push_back(editingKey(key));
    }
    return keys;
}

// An editor together with the history it is given. `history` must stay declared before `editor`:
// members are initialised in declaration order, and the editor's initialiser uses the member,
// since the parameter of the same name has already been moved from.
struct Session {
    explicit Session(History history = {}, int columns = 80, Completer completer = nullptr)
        : history(std::move(history)),
          editor("P> ", columns, this->history, std::move(completer)) {}
    // Returns what the keys sent to the terminal.
    std::string type(const std::string& typed) {
        for (const Key& key : keysOf(typed)) editor.press(key);
        // The first output of a session also contains the prompt, which is why tests that compare
        // later output exactly take and drop it beforehand.
        return editor.takeOutput();
    }
    History history;
    Editor editor;
};

TEST(LineEditorKeys, SequencesDecodeWholeAndUnknownOnesAreIgnored) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    // Some literals are split after \x1b because a hex escape swallows every hex digit that
    // follows: "\x1bb" would be one escape, not Esc and then b.
    const Case cases[] = {
        {"a\xc3\xa9", {{Action::Insert, "a"}, {Action::Insert, "\xc3\xa9"}}},
        {"\x1b[A\x1b[B\x1bOC\x1bOD", {Action::Up, Action::Down, Action::Right, Action::Left}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[3~",
         {Action::Home, Action::End, Action::Home, Action::End, Action::Delete}},
        {"\x1b[1;5C\x1b[1;5D\x1b"
         "b\x1b"
         "f",
         {Action::WordRight, Action::WordLeft, Action::WordLeft, Action::WordRight}},
        // Alt (3) and Ctrl+Alt (7) move by words too; Shift (2) and Ctrl+Shift (6) do not.
        {"\x1b[1;3D\x1b[1;7C\x1b[1;2D\x1b[1;6C",
         {Action::WordLeft, Action::WordRight, Action::Left, Action::Right}},
        // Function keys, unknown sequences and other Alt keys leave nothing to insert.
        {"\x1b[15~\x1bOP\x1b[200~\x1b[[A\x1bx\x1b\xc3\xa9\x1b[5~x",
         {Action::Ignored,
          Action::Ignored,
          Action::Ignored,
          Action::Ignored,
          Action::Ignored,
          Action::Ignored,
          Action::Ignored,
          {Action::Insert, "x"}}},
        {"\x1b", {Action::Escape}},
        // Esc with a control key at once is both keys; Alt+Backspace cuts a word.
        {"\x1b\x05\x1b\r\x1b\x1b[A\x1b\x7f",
         {Action::Escape, Action::End, Action::Escape, Action::Enter, Action::Escape, Action::Up,
          Action::CutWord}},
        {"\x01\x05\x02\x06\x04\x7f\x08\t\r\n",
         {Action::Home, Action::End, Action::Left, Action::Right, Action::DeleteOrEnd,
          Action::Backspace, Action::Backspace, Action::Tab, Action::Enter, Action::Enter}},
        {"\x0b\x15\x17\x19\x14\x0c\x12\x07\x10\x0e\x03\x1f",
         {Action::CutToEnd, Action::CutToStart, Action::CutWord, Action::Paste, Action::Transpose,
          Action::ClearScreen, Action::Search, Action::Cancel, Action::Up, Action::Down,
          Action::Ignored, Action::Ignored}},
        // A lead byte cut short by a plain byte: every byte is kept, in order.
        {"\xe4\xb8z", {{Action::Insert, "\xe4"}, {Action::Insert, "\xb8"}, {Action::Insert, "z"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.bytes;
}

// Cuts do not add up: after "cd docs", two word cuts remove "docs" and then "cd ", and two pastes
// insert "cd " twice. Transposing at the end of the line swaps the last two characters ("ab" to
// "ba"); elsewhere it swaps those around the cursor and steps past them ("abc" at 2 becomes "acb"
// at 3). Moving right by words stops at a word's end, so two steps from the start of "one two
// three" give 3 and then 7.
TEST(LineEditor, EditingKeysChangeTheLineAndCursor) {
    struct Case {
        std::string typed;
        std::string line;
        std::size_t cursor;
    };
    const Case cases[] = {
        {"helpp\x02\x7f", "help", 3},
        {"world\x01hello \x05!", "hello world!", 12},
        {"abc\x1b[D\x1b[D\x1b[3~", "ac", 1},
        {"abc\x01\x04", "bc", 0},
        {"one two three\x1b"
         "b\x1b"
         "b",
         "one two three", 4},
        {"one two three\x01\x1b"
         "f\x1b[1;5C",
         "one two three", 7},
        {"cd docs\x17", "cd ", 3},
        {"cd docs\x17\x17\x19\x19", "cd cd ", 6},
        {"hello world\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x0b\x01\x19", "worldhello ", 5},
        {"abc\x15", "", 0},
        {"ab\x14", "ba", 2},
        {"abc\x02\x14", "acb", 3},
        // A character of several bytes is one step; an emoji too.
        {"\xc3\xa9t\xc3\xa9\x02\x02\x7f", "t\xc3\xa9", 0},
        {"a\xf0\x9f\x98\x80"
         "b\x02\x02x",
         "ax\xf0\x9f\x98\x80"
         "b",
         2},
        {"a\x1b[15~b", "ab", 2},
    };
    for (const Case& c : cases) {
        Session session;
        session.type(c.typed);
        EXPECT_EQ(session.editor.line(), c.line) << c.typed;
        EXPECT_EQ(session.editor.cursor(), c.cursor) << c.typed;
        EXPECT_FALSE(session.editor.finished()) << c.typed;
    }
}

// At 5 columns the text wraps, and 14 columns precede the wide last character, leaving one free
// column where it needs two. The output must still be the bare text: the terminal wraps by itself
// while typing goes on at the end.
TEST(LineEditor, PlainTypingSendsWhatTheTerminalsEchoWould) {
    for (int columns : {80, 5}) {
        Session session({}, columns);
        std::string typed = "ls -l caf\xc3\xa9 \xe4\xb8\xad";
        EXPECT_EQ(session.type(typed + "\r"), "P> " + typed + "\n") << columns;
        EXPECT_TRUE(session.editor.finished());
        EXPECT_EQ(session.editor.line(), typed);
    }
}

// An insert before existing text cannot simply be echoed, so the line is redrawn from the prompt.
// The cursor then goes to column 7, which is 3 for the prompt and 4 for "hell".
TEST(LineEditor, EnterAfterEditingLeavesPromptLineAndNewline) {
    Session session;
    session.type("helo\x02");
    EXPECT_EQ(session.type("l\r"),
              "\r\x1b[JP> hello\r\x1b[7C"  // redrawn, cursor after the insert
              "\r\x1b[8C\n");              // to the end, then the newline
    EXPECT_EQ(session.editor.line(), "hello");
}

TEST(LineEditor, LongLinesWrapAndTheCursorFindsItsRow) {
    Session session({}, 10);
    session.editor.takeOutput();
    // 3 prompt columns + 12 characters: two rows.
    EXPECT_EQ(session.type("abcdefghijkl"), "abcdefghijkl");
    // The cursor sits at column 5 of the second row (15 = 10 + 5), so Home goes up one row and
    // then right past the prompt.
    EXPECT_EQ(session.type("\x01"), "\r\x1b[1A\x1b[3C");
    EXPECT_EQ(session.type("\x05"), "\r\x1b[1B\x1b[5C");
    // Two outputs in a row: the step left to column 4, then the redraw after the deletion. The
    // redraw must climb to the prompt's row before clearing, or the old first row would stay above
    // the new one.
    EXPECT_EQ(session.type("\x02\x7f"), "\r\x1b[4C\r\x1b[1A\x1b[JP> abcdefghijl\r\x1b[3C");
    EXPECT_EQ(session.type("\r"), "\r\x1b[4C\n");
    EXPECT_EQ(session.editor.line(), "abcdefghijl");
}

TEST(LineEditor, ALineFillingItsLastRowPutsTheCursorOnARowOfItsOwn) {
    Session session({}, 10);
    session.editor.takeOutput();
    // The terminal holds the cursor at the last column until the next character.
    EXPECT_EQ(session.type("abcdefg"), "abcdefg");
    // The prompt and seven letters fill exactly 10 columns. No row is climbed here, because the
    // terminal's cursor is still on the first row.
    EXPECT_EQ(session.type("\x02"), "\r\x1b[9C");
    // Going back to the end needs an explicit new row, since position 10 is column 0 of the row
    // below.
    EXPECT_EQ(session.type("\x05"), "\r\n");
    EXPECT_EQ(session.type("h\x7f"), "h\r\x1b[1A\x1b[JP> abcdefg\r\n");
    EXPECT_EQ(session.type("\r"), "");  // on its fresh row already
    EXPECT_EQ(session.editor.line(), "abcdefg");
}

TEST(LineEditor, AWideCharacterThatDoesNotFitStartsTheNextRow) {
    Session session({}, 6);
    session.type("ab\xe4\xb8\xad");  // P> ab leaves one column: the wide one wraps
    // The wide character begins at column 0 of the second row, not in the column left free on the
    // first, so a bare carriage return reaches it.
    EXPECT_EQ(session.type("\x02"), "\r");
    EXPECT_EQ(session.editor.cursor(), 2u);
    EXPECT_EQ(session.type("\x01"), "\r\x1b[1A\x1b[3C");
}

// Sent raw, the recalled escape sequence would change the terminal's colour and upset the column
// count. Only the display changes; the line keeps its real bytes.
TEST(LineEditor, ControlBytesInARecalledLineShowAsCaretForms) {
    Session session({"a\x1b[31mb"});
    session.editor.takeOutput();
    EXPECT_EQ(session.type("\x10"), "\r\x1b[JP> a^[[31mb");
    EXPECT_EQ(session.editor.line(), "a\x1b[31mb");
}

// History is given oldest first. Going down past the newest entry brings the draft back, and
// further presses leave it there.
TEST(LineEditor, UpAndDownWalkTheHistoryAndKeepTheTypedLine) {
    Session session({"first", "second"});
    session.type("draft");
    session.type("\x1b[A");
    EXPECT_EQ(session.editor.line(), "second");
    session.type("\x10\x10");  // past the oldest stays there
    EXPECT_EQ(session.editor.line(), "first");
    session.type("\x0e");
    EXPECT_EQ(session.editor.line(), "second");
    session.type("\x1b[B");
    EXPECT_EQ(session.editor.line(), "draft");
    session.type("\x1b[B");
    EXPECT_EQ(session.editor.line(), "draft");
    session.type("\x1b[A!\r");
    EXPECT_EQ(session.editor.line(), "second!");
}

TEST(LineEditor, CtrlRSearchesBackwardsIncrementally) {
    const History history = {"ls docs", "cd docs", "ls", "print \"hi\""};
    {
        Session session(history);
        std::string shown = session.type(
            "\x12"
            "do");
        // The search runs from the newest entry: neither the print line nor "ls" contains "do", so
        // "cd docs" comes first and "ls docs" is the next older match.
        EXPECT_NE(shown.find("(reverse-i-search)`do': cd docs"), std::string::npos) << shown;
        session.type("\x12");  // next older match
        EXPECT_TRUE(session.editor.searching());
        session.type("\r");
        EXPECT_TRUE(session.editor.finished());
        EXPECT_EQ(session.editor.line(), "ls docs");
    }
    {
        Session session(history);
        std::string shown = session.type("\x12zz");
        EXPECT_NE(shown.find("(failed reverse-i-search)`zz': "), std::string::npos) << shown;
        session.type(
            "\x7f\x7f"
            "cd\x1b");  // Esc keeps the match for editing
        EXPECT_FALSE(session.editor.searching());
        EXPECT_EQ(session.editor.line(), "cd docs");
        EXPECT_EQ(session.editor.cursor(), 0u);
        session.type("\x05/x");
        EXPECT_EQ(session.editor.line(), "cd docs/x");
    }
    {
        Session session(history);
        session.type("typed\x12ls\x07");  // Ctrl+G puts back what was typed
        EXPECT_FALSE(session.editor.searching());
        EXPECT_EQ(session.editor.line(), "typed");
        session.type("\x12ls\x1b[D");  // an arrow keeps the match and moves
        EXPECT_EQ(session.editor.line(), "ls");
        EXPECT_EQ(session.editor.cursor(), 0u);
    }
}

TEST(LineEditor, CtrlLClearsTheScreenAndDrawsThePromptAndLineAtTheTop) {
    Session session;
    session.type("abc\x02");
    EXPECT_EQ(session.type("\x0c"), "\x1b[H\x1b[2J\r\x1b[JP> abc\r\x1b[5C");
    EXPECT_EQ(session.editor.line(), "abc");
}

TEST(LineEditor, CtrlDEndsOnlyAnEmptyLine) {
    Session session;
    session.type("x\x04");
    // With the cursor behind the x there is nothing to delete, and the line is not empty, so
    // Ctrl+D has no effect.
    EXPECT_FALSE(session.editor.ended());
    session.type("\x7f");
    EXPECT_EQ(session.type("\x04"), "");
    EXPECT_TRUE(session.editor.ended());
}

TEST(LineEditor, TabCompletesACommonStartAndListsOnTheSecondTab) {
    // Must outlive the session, because the completer holds it by reference.
    Completion completion{.keywords = {"help", "history", "hack nasa"}, .files = false};
    auto completer = [&](std::string_view before) { return candidates(before, completion, "."); };
    Session session({}, 80, completer);
    session.type("h");
    EXPECT_EQ(session.type("\t"), "");  // no longer start to offer
    // Names are padded to the longest plus two, here 7 + 2 = 9 columns, and the prompt is drawn
    // again below the list.
    EXPECT_EQ(session.type("\t"), "\r\nhack     help     history\r\n\r\x1b[JP> h");
    session.type("i\t");
    EXPECT_EQ(session.editor.line(), "history");
    session.type("\x15ha\t");
    // The trailing space shows that another word can follow; "history", complete in itself, got
    // none.
    EXPECT_EQ(session.editor.line(), "hack ");
    session.type("\t");
    EXPECT_EQ(session.editor.line(), "hack nasa");
}

TEST(LineEditorCompletion, KeywordsWordByWordAndFileNamesAfterTheFirstWord) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "docs");
    std::filesystem::create_directory(dir.path() / "docs" / "old");
    std::ofstream(dir.path() / "docs" / "notes.txt") << "x";
    std::ofstream(dir.path() / "my file.txt") << "x";
    std::ofstream(dir.path() / ".hidden") << "x";
    Completion completion{
        .keywords = {"ls", "ls ", "list", "cd ", "read ", "read from ", "date & time", "Read "},
        .files = true};
    auto texts = [&](std::string_view before) {
        std::vector<std::string> found;
        for (const Candidate& c : candidates(before, completion, dir.path()))
            found.push_back(c.text);
        return found;
    };
    using Texts = std::vector<std::string>;
    // A word that is a command on its own gets no space; one that needs more does.
    EXPECT_EQ(texts("l"), (Texts{"list", "ls"}));
    EXPECT_EQ(texts("c"), (Texts{"cd "}));
    EXPECT_EQ(texts("re"), (Texts{"read "}));
    EXPECT_EQ(texts("da"), (Texts{"date "}));
    // Completion goes word by word, so only "& " is offered from "date & time". File names join in
    // after the first word, and .hidden stays out until a dot is typed.
    EXPECT_EQ(texts("date "), (Texts{"date & ", "date docs/", "date my file.txt"}));
    // Later words: the table's next words and the names in the folder.
    EXPECT_EQ(texts("read f"), (Texts{"read from "}));
    EXPECT_EQ(texts("read d"), (Texts{"read docs/"}));
    EXPECT_EQ(texts("cd docs/"), (Texts{"cd docs/notes.txt", "cd docs/old/"}));
    // A name containing spaces is matched across words: "my f" finds "my file.txt".
    EXPECT_EQ(texts("read my f"), (Texts{"read my file.txt"}));
    EXPECT_EQ(texts("cd ."), (Texts{"cd .hidden"}));
    EXPECT_EQ(texts("cd "), (Texts{"cd docs/", "cd my file.txt"}));
    // A folder that does not exist gives no candidates instead of an error.
    EXPECT_EQ(texts("cd nothing/x"), Texts{});
    // The text holds everything typed up to the completed word, while the label is just that word,
    // as shown in the list.
    EXPECT_EQ(candidates("cd d", completion, dir.path()).front().label, "docs/");
}

}  // namespace
