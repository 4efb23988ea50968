// Every row of the command table, typed at a real terminal, does what its handler does: one
// case per row, each checked by what only that handler prints or leaves on disk. The shell runs
// with stub programs first on PATH and with internet sockets refused, so no row reaches the
// network or a real player.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>

#include "shell/shell.hpp"
#include "support/launch.hpp"
#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"

using namespace testing_support;
using ondrix::shell::detail::matchCommand;
using ondrix::shell::detail::tableActions;
namespace fs = std::filesystem;

namespace {

// What is sent, and the text that shows it has been handled (the next prompt, mostly). A key
// step waits until the built-in reads single keys.
struct Step {
    // Must not be empty: run() and the first-step checks cut off the last character without
    // looking at it.
    std::string send;
    std::string until;
    bool keys = false;
};

// The added newline stands for Enter. The default wait is for the main prompt; rows that change
// mode or ask a question name another text, as "talk" waits for "YOU> ".
Step line(const std::string& text, const std::string& until = "Captain> ") {
    return {text + "\n", until};
}
Step keys(const std::string& bytes, const std::string& until = "Captain> ") {
    return {bytes, until, true};
}

// "{dir}" in `shows` stands for the shell's folder.
struct RowEffect {
    int row;
    std::vector<Step> steps;                  // the first one is the row's line
    std::vector<std::string> shows = {};      // every one of these, in what the steps printed
    std::vector<std::string> oneOf = {};      // at least one of these, when the machine decides
    std::string made = "";                    // a path that must exist afterwards
    // Unset means the content is not checked, while "" demands an empty file, as rows 15 and 16
    // do. The file is the one named by `made`, so that must be set as well.
    std::optional<std::string> holding = {};  // what that file holds
    std::string removed = "";                 // a path that must be gone
    std::optional<std::size_t> plays = {};    // runs of the stub audio player
};

// GoogleTest finds this overload by its name when it describes a parameter. The final newline is
// dropped to keep "row 6: read notes.txt" on one line; `steps` must not be empty.
void PrintTo(const RowEffect& effect, std::ostream* out) {
    const std::string& typed = effect.steps[0].send;
    *out << "row " << effect.row << ": " << typed.substr(0, typed.size() - 1);
}

// Defined ahead of ROWS because row 44 joins it into an expected text while ROWS is being built,
// and objects in one file are initialised in order of definition.
const std::string WOMP = "No connection / Firewalled (Womp womp :P)";

// Expected values depend on the files the test writes before the first command: docs/inside.txt,
// notes.txt, hello.py and a.zip give row 21 its 1 directory and 4 files, and "hello notes\n" gives
// row 35 its 12 bytes.
const RowEffect ROWS[] = {
    {1, {line("talk", "YOU> ")}, {"Entering Talk Mode...\n"}},
    {2, {line("game", "GAME> ")}, {"Entering Gaming Mode....\n"}},
    {3, {line("help")}, {" ONDRIX HELP ", "*talk       - Enter Talk Mode"}},
    {4, {line("version")}, {"Ondrix v0.04 very skibidi sigma omega epsilon\n"}},
    {5, {line("read from docs inside.txt")}, {"inside docs\n"}},
    {6, {line("read notes.txt")}, {"hello notes\n"}},
    {7, {line("color red")}, {"\x1b[38;2;255;0;0m"}},
    {.row = 8, .steps = {line("song short")}, .shows = {"Composing...\n"}, .plays = 28},
    {.row = 9, .steps = {line("song")}, .shows = {"Composing...\n"}, .plays = 56},
    {.row = 10, .steps = {line("song long")}, .shows = {"Composing...\n"}, .plays = 124},
    {11, {line("time")}, {"Time: "}},
    {12, {line("date")}, {"Date: "}},
    {13, {line("date & time")}, {"Date: ", "\nTime: "}},
    {.row = 14, .steps = {line("mkdir projects")}, .made = "projects"},
    {.row = 15, .steps = {line("create to docs a.txt")}, .made = "docs/a.txt", .holding = ""},
    {.row = 16, .steps = {line("create a.txt")}, .made = "a.txt", .holding = ""},
    {17, {line("print \"hi\" -2")}, {"hi\nhi\n"}},
    {18, {line("stopwatch", "\r00:00:0"), line("\n")}, {"Press ENTER to stop.\n\r00:00:0"}},
    {.row = 19,
     .steps = {line("timer 0 tea")},
     .shows = {"Timer started for 0 seconds.\n\ntea\n"},
     .plays = 1},
    {20,
     {line("hack nasa")},
     {"Connecting...\n", "you don't know how to hack NASA? Womp womp :P\n"}},
    {21, {line("tree")}, {"[{dir}/.]\n", "1 directories and 4 files\n"}},
    {22, {line("tree docs")}, {"[{dir}/docs]\n", "0 directories and 1 files\n"}},
    {23, {line("location")}, {"You are in: \"{dir}\"\n"}},
    {24, {line("cd docs")}, {"Directory changed to:\n\"{dir}/docs\"\n"}},
    {25, {line("change directory docs")}, {"Directory changed to:\n\"{dir}/docs\"\n"}},
    {.row = 26,
     .steps = {line("rename notes.txt to kept.txt")},
     .made = "kept.txt",
     .holding = "hello notes\n",
     .removed = "notes.txt"},
    {.row = 27, .steps = {line("delete notes.txt", "(y/n): "), line("y")}, .removed = "notes.txt"},
    {.row = 28,
     .steps = {line("move notes.txt to docs")},
     .made = "docs/notes.txt",
     .holding = "hello notes\n",
     .removed = "notes.txt"},
    {.row = 29,
     .steps = {line("copy to docs notes.txt")},
     .made = "docs/notes.txt",
     .holding = "hello notes\n"},
    {.row = 30,
     .steps = {line("copy notes.txt")},
     .made = "notes_copy.txt",
     .holding = "hello notes\n"},
    {31, {line("ls")}, {"notes.txt ", "docs "}},
    {32, {line("find inside.txt")}, {"\"{dir}/docs/inside.txt\"\n"}},
    {33, {line("specs")}, {"========== ONDRIX SPECS =========="}},
    {34, {line("uptime")}, {"Ondrix uptime: 00:00:"}},
    {35, {line("info notes.txt")}, {"Name        : notes.txt\n", "Size        : 12 bytes\n"}},
    {.row = 36,
     .steps = {line("battery")},
     .oneOf = {"No battery detected.\n", "========== BATTERY REPORT ==========\n",
               "Couldn't read battery information.\n"}},
    {37, {line("history")}, {"0 commands rendered. (History is empty!)\n"}},
    {38, {line("clear")}, {"\x1b[2J\x1b[3J\x1b[H"}},
    {39, {line("findtext hello notes.txt")}, {"  Line 1: hello notes\n"}},
    {40, {line("matrix", "\x1b[?25l"), line("x")}, {"System restored. Welcome back"}},
    {41,
     {line("piano", "q to quit\r\n"), keys("q")},
     {"ONDRIX PIANO - skibidi edition", "back to the shell\n"}},
    {42, {line("code hello.py")}, {"--- running hello.py ---\n"}},
    {.row = 43,
     .steps = {line("write new.txt", "new.txt"), keys("hi", "[modified]"), keys("\x13\x11")},
     .made = "new.txt",
     .holding = "hi\n"},
    {44,
     {line("ip")},
     {"==== ONDRIX NETWORK DOXER 67000 ====\n", "Public IPv4:  " + WOMP + "\n",
      "Status:     Offline\n"}},
    {45, {line("calculator", "calc> "), line("6*7", "calc> "), line("exit")}, {"42\n"}},
    {46, {line("wifi")}, {"scanning for wifi networks...\n"}},
    {47, {line("wifi connect Home")}, {"connecting to \"Home\"...\n"}},
    {48, {line("extract a.zip")}, {"Successfully extracted to: a\n"}},
    {.row = 49, .steps = {line("compress docs")}, .made = "docs.tar"},
    {50, {line("tasklist 3")}, {"ONDRIX TASK MANAGER", " | Showing top 3"}},
};

class CommandRow : public testing::TestWithParam<RowEffect> {};

// What `step` printed until its text showed, without the terminal's echo of a typed line.
std::string run(PtySession& shell, const Step& step) {
    // Keys carry no newline, so a terminal still reading whole lines would hold them back. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    if (step.keys) {
        EXPECT_TRUE(shell.waitForKeyMode());
    }
    shell.send(step.send);
    // The result includes `until` itself, which is why row 18 can look for the "\r00:00:0" it
    // waited for.
    std::string seen = shell.expect(step.until);
    // A typed "ls\n" is echoed as "ls\r\n". That is removed so an expected text cannot be met by
    // the command line itself; the comparison comes before unixLines() because it needs the
    // carriage return. With no echo, nothing is erased.
    std::string echo = step.send.substr(0, step.send.size() - 1) + "\r\n";
    if (!step.keys && seen.starts_with(echo)) seen.erase(0, echo.size());
    return unixLines(seen);
}

// Each search starts again at the front, so `folder` must not contain "{dir}" itself or the loop
// would not end.
std::string withFolder(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
        text.replace(at, 5, folder);
    return text;
}

}  // namespace

TEST_P(CommandRow, HandlerEffectThroughTheTable) {
    const RowEffect& effect = GetParam();
    std::string first = effect.steps[0].send;
    // Checks the match in this process first, without the newline; a line that reaches another row
    // stops the test before a shell is started.
    ASSERT_EQ(matchCommand(first.substr(0, first.size() - 1)).row, effect.row);

    StubBin bin;
    for (const char* program :
         {"play", "nmcli", "unzip", "nano", "python3", "aplay", "paplay", "lscpu", "lspci"})
        bin.add(program);
    bin.add("sudo", 1);
    PtySession shell({.path = bin.pathFirst(), .offline = true});
    shell.folder().write("notes.txt", "hello notes\n");
    shell.folder().write("docs/inside.txt", "inside docs\n");
    shell.folder().write("hello.py", "print('hi')\n");
    shell.folder().write("a.zip", "PK");
    // Takes the opening prompt out of the output. Otherwise the first step's wait for "Captain> "
    // would end on it, before the command had printed anything.
    shell.expect("Captain> ");

    std::string seen;
    // All steps share one session, so a later one can answer an earlier one: in row 27 "y" replies
    // to the "(y/n): " that the delete left waiting.
    for (const Step& step : effect.steps) seen += run(shell, step);
    for (const std::string& text : effect.shows)
        EXPECT_NE(seen.find(withFolder(text, shell.dir().string())), std::string::npos)
            << "no \"" << text << "\" in:\n"
            << seen;
    if (!effect.oneOf.empty()) {
        bool any = false;
        for (const std::string& text : effect.oneOf) any = any || seen.find(text) != seen.npos;
        EXPECT_TRUE(any) << seen;
    }
    if (!effect.made.empty()) {
        EXPECT_TRUE(fs::exists(shell.dir() / effect.made)) << seen;
    }
    if (effect.holding) {
        EXPECT_EQ(readFileText(shell.dir() / effect.made), *effect.holding);
    }
    if (!effect.removed.empty()) {
        EXPECT_FALSE(fs::exists(shell.dir() / effect.removed)) << seen;
    }
    if (effect.plays) {
        EXPECT_EQ(bin.calls("play").size(), *effect.plays);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, CommandRow, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<RowEffect>& info) {
                             // The number is the unique part of the test name, such as Row27, so
                             // two cases for one row would clash.
                             return "Row" + std::to_string(info.param.row);
                         });

TEST(CommandRows, EveryRowHasItsEffectCase) {
    // Guards against a table row added without a case: its number is missing from `covered` and is
    // printed.
    std::set<int> covered;
    for (const RowEffect& effect : ROWS) covered.insert(effect.row);
    for (const auto& row : tableActions()) EXPECT_TRUE(covered.count(row.row)) << row.row;
}

// The rows above rely on it: an offline shell cannot open an internet socket, a local one it can.
TEST(CommandRows, OfflineChildrenOpenNoInternetSocket) {
    // The refusal is set up in a child so that it stays out of the test process. GoogleTest
    // failures there would not reach the parent, so the result travels as the exit status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        refuseInternetSockets();
        // errno is read only after the first call failed and before another call can change it.
        // The local socket must still open, so refusing everything fails too.
        bool refused = socket(AF_INET, SOCK_STREAM, 0) < 0 && errno == EACCES &&
                       socket(AF_INET6, SOCK_DGRAM, 0) < 0 && socket(AF_UNIX, SOCK_STREAM, 0) >= 0;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
