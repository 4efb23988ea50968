// Which row a line reaches, and with which arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "shell/shell.hpp"

using ondrix::shell::detail::Action;
using ondrix::shell::detail::actionName;
using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;
using ondrix::shell::detail::tableActions;

namespace {

struct Case {
    const char* line;
    Call expected;
};

// Row 0 lies outside the table, whose rows count from 1, so this can never equal a real match.
const Call UNKNOWN = {0, Action::Say, {"Unknown command."}};

}  // namespace

// Spellings differ from row to row: "HELP" is accepted and "hElp" is not, while even "Hack nasa"
// is refused. Spaces are not trimmed, so " help" and "help " are unknown. Arguments differ too:
// row 7 passes on just "red", rows 17 and 19 the whole line.
TEST(CommandTable, ShellRowsMatchOnlyTheirForms) {
    const Case cases[] = {
        {"talk", {1, Action::EnterTalkMode, {}}},
        {"TALK", {1, Action::EnterTalkMode, {}}},
        {"tAlk", UNKNOWN},
        {"game", {2, Action::EnterGameMode, {}}},
        {"Help", {3, Action::ShowHelp, {}}},
        {"HELP", {3, Action::ShowHelp, {}}},
        {"hElp", UNKNOWN},
        {" help", UNKNOWN},
        {"help ", UNKNOWN},
        {"", UNKNOWN},
        {"Version", {4, Action::ShowVersion, {}}},
        {"color red", {7, Action::SetColor, {"red"}}},
        {"COLOR 1;2;3", {7, Action::SetColor, {"1;2;3"}}},
        {"color", UNKNOWN},
        {"song short", {8, Action::PlaySongShort, {}}},
        {"Song SHORT", {8, Action::PlaySongShort, {}}},
        {"song", {9, Action::PlaySong, {}}},
        {"SONG Long", {10, Action::PlaySongLong, {}}},
        {"SONG LONG", UNKNOWN},
        {"time", {11, Action::ShowTime, {}}},
        {"Date", {12, Action::ShowDate, {}}},
        {"time and date", {13, Action::ShowDateAndTime, {}}},
        {"Date And Time", {13, Action::ShowDateAndTime, {}}},
        {"TIME & DATE", {13, Action::ShowDateAndTime, {}}},
        {"date and Time", UNKNOWN},
        {"print \"hi\" -3", {17, Action::PrintText, {"print \"hi\" -3"}}},
        {"Stopwatch", {18, Action::Stopwatch, {}}},
        {"timer 5 tea", {19, Action::StartTimer, {"timer 5 tea"}}},
        {"timer", UNKNOWN},
        {"hack nasa", {20, Action::HackNasa, {}}},
        {"Hack nasa", UNKNOWN},
        {"UPTIME", {34, Action::ShowUptime, {}}},
        {"clear", {38, Action::ClearScreen, {}}},
        {"cls", {38, Action::ClearScreen, {}}},
        {"CLS", UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(matchCommand(c.line), c.expected) << c.line;
}

TEST(CommandTable, HistoryRule) {
    // Chosen when no number can be read or it does not fit 32 signed bits: 2147483647 is accepted
    // and 2147483648 ends here.
    const Call usage = {
        37, Action::Say, {"Invalid syntax. Usage: 'history' or 'history <number>'"}};
    // The number was read but is below 1. -2147483648 still fits, so it ends here and not at the
    // usage text.
    const Call notPositive = {37, Action::Say, {"Please provide a valid number greater than 0."}};
    // Covers the word followed by something that is no separate argument: a lone trailing space,
    // or characters joined on as in "history5".
    const Call silent = {37, Action::Nothing, {}};
    // Reading stops at the first character after the digits, so "3x" counts as 3; extra spaces and
    // a plus sign before the number are accepted.
    const Case cases[] = {
        {"history", {37, Action::ShowHistory, {"15"}}},
        {"history 3", {37, Action::ShowHistory, {"3"}}},
        {"history 3x", {37, Action::ShowHistory, {"3"}}},
        {"history   7", {37, Action::ShowHistory, {"7"}}},
        {"history +2", {37, Action::ShowHistory, {"2"}}},
        {"history 2147483647", {37, Action::ShowHistory, {"2147483647"}}},
        {"history 0", notPositive},
        {"history -3", notPositive},
        {"history -2147483648", notPositive},
        {"history abc", usage},
        {"history -", usage},
        {"history 2147483648", usage},
        {"history 99999999999999999999", usage},
        {"history ", silent},
        {"historyx", silent},
        {"history5", silent},
        {"histor", UNKNOWN},
        {"History", UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(matchCommand(c.line), c.expected) << c.line;
}

// toSplit needs the word with spaces around it, so "tomato" and "to b" are not split, and
// mixed-case "To" does not count. lastSpaceSplit cuts at the final space, which lets the left part
// hold spaces: "my docs a.txt" gives "my docs" and "a.txt".
TEST(CommandTable, Splits) {
    using ondrix::shell::detail::lastSpaceSplit;
    using ondrix::shell::detail::toSplit;
    struct SplitCase {
        bool (*split)(const std::string&, std::string&, std::string&);
        const char* text;
        bool found;
        const char* left;
        const char* right;
    };
    const SplitCase cases[] = {
        // " to " wins even where " TO " comes first.
        {toSplit, "a TO b to c", true, "a TO b", "c"},
        {toSplit, "a To b TO c", true, "a", "b TO c"},
        {toSplit, "tomato", false, "", ""},
        {toSplit, "to b", false, "", ""},
        {lastSpaceSplit, "my docs a.txt", true, "my docs", "a.txt"},
        {lastSpaceSplit, "trailing ", true, "trailing", ""},
        {lastSpaceSplit, "none", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        std::string left, right;
        ASSERT_EQ(c.split(c.text, left, right), c.found) << c.text;
        if (!c.found) continue;
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(right, c.right) << c.text;
    }
}

// A handler without a row fails here: the names come from the same exhaustive switch as the
// handlers, and every one must be among the actions some row may call.
TEST(CommandTable, EveryActionIsCalledBySomeRow) {
    std::set<Action> called;
    for (const auto& row : tableActions()) called.insert(row.actions.begin(), row.actions.end());
    // Counts up from 0 until actionName() returns an empty name, so it relies on Action values
    // without gaps; a gap would end the loop early.
    int actions = 0;
    for (; !actionName(static_cast<Action>(actions)).empty(); ++actions)
        EXPECT_TRUE(called.count(static_cast<Action>(actions)))
            << actionName(static_cast<Action>(actions)) << " has no row";
    // The loop looks for each counted action in `called`; equal sizes also rule out a called one
    // beyond the counted range.
    EXPECT_EQ(called.size(), static_cast<std::size_t>(actions));
}

// Row n must sit at index n - 1, which the lookup further down uses. The lines then probe rows
// where one word leads to different actions depending on the form, such as "create a" and "create
// to x y".
TEST(CommandTable, RowsAreNumberedInOrderAndCallOnlyWhatTheyDeclare) {
    const auto rows = tableActions();
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].row, static_cast<int>(i + 1));
    for (const char* line : {"mkdir to projects",
                             "mkdir a",
                             "mkdir a to b",
                             "create to x",
                             "create to x y",
                             "create a to b",
                             "create a",
                             "rename a",
                             "rename a to b",
                             "rename a from b to c",
                             "delete from x",
                             "delete a",
                             "move a",
                             "move a to b",
                             "copy to x",
                             "copy to x y",
                             "copy a to b",
                             "copy a",
                             "history",
                             "history x",
                             "historyx",
                             "read from a b"}) {
        Call call = matchCommand(line);
        // Row 0 would turn into a huge index after the cast, so an unmatched line has to stop the
        // test here.
        ASSERT_GE(call.row, 1) << line;
        const auto& declared = rows[static_cast<std::size_t>(call.row - 1)].actions;
        EXPECT_NE(std::find(declared.begin(), declared.end(), call.action), declared.end()) << call;
    }
}

// The printed form is row, action name and quoted arguments in call order. For "rename a from b to
// c" the part after "from" comes first: "b", "a", "c".
TEST(CommandTable, CallsPrintTheirActionByName) {
    std::ostringstream shown;
    shown << matchCommand("rename a from b to c") << " / " << matchCommand("nope");
    EXPECT_EQ(shown.str(),
              "row 26: RenameFileFrom(\"b\", \"a\", \"c\") / row 0: Say(\"Unknown command.\")");
}
