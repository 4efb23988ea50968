// Which row a line reaches, and with which arguments.
#include <gtest/gtest.h>

#include "shell/shell.hpp"

using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;

namespace {

struct Case {
    const char* line;
    Call expected;
};

const Call UNKNOWN = {0, "", {"Unknown command."}};

}  // namespace

TEST(CommandTable, ShellRowsMatchOnlyTheirForms) {
    const Case cases[] = {
        {"talk", {1, "talkMode", {}}},
        {"TALK", {1, "talkMode", {}}},
        {"tAlk", UNKNOWN},
        {"game", {2, "gameMode", {}}},
        {"Help", {3, "showHelp", {}}},
        {"HELP", {3, "showHelp", {}}},
        {"hElp", UNKNOWN},
        {" help", UNKNOWN},
        {"help ", UNKNOWN},
        {"", UNKNOWN},
        {"Version", {4, "showVersion", {}}},
        {"color red", {7, "setColor", {"red"}}},
        {"COLOR 1;2;3", {7, "setColor", {"1;2;3"}}},
        {"color", UNKNOWN},
        {"song short", {8, "playSong short", {}}},
        {"Song SHORT", {8, "playSong short", {}}},
        {"song", {9, "playSong", {}}},
        {"SONG Long", {10, "playSong long", {}}},
        {"SONG LONG", UNKNOWN},
        {"time", {11, "showTime", {}}},
        {"Date", {12, "showDate", {}}},
        {"time and date", {13, "showDate showTime", {}}},
        {"Date And Time", {13, "showDate showTime", {}}},
        {"TIME & DATE", {13, "showDate showTime", {}}},
        {"date and Time", UNKNOWN},
        {"print \"hi\" -3", {17, "printText", {"print \"hi\" -3"}}},
        {"Stopwatch", {18, "stopwatch", {}}},
        {"timer 5 tea", {19, "startTimer", {"timer 5 tea"}}},
        {"timer", UNKNOWN},
        {"hack nasa", {20, "hackNasa", {}}},
        {"Hack nasa", UNKNOWN},
        {"UPTIME", {34, "showUptime", {}}},
        {"clear", {38, "clear", {}}},
        {"cls", {38, "clear", {}}},
        {"CLS", UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(matchCommand(c.line), c.expected) << c.line;
}

TEST(CommandTable, HistoryRule) {
    const Call usage = {37, "", {"Invalid syntax. Usage: 'history' or 'history <number>'"}};
    const Call notPositive = {37, "", {"Please provide a valid number greater than 0."}};
    const Call silent = {37, "nothing", {}};
    const Case cases[] = {
        {"history", {37, "showHistory", {"15"}}},
        {"history 3", {37, "showHistory", {"3"}}},
        {"history 3x", {37, "showHistory", {"3"}}},
        {"history   7", {37, "showHistory", {"7"}}},
        {"history +2", {37, "showHistory", {"2"}}},
        {"history 2147483647", {37, "showHistory", {"2147483647"}}},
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
