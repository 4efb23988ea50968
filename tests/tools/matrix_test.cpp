// The digital rain: its rows from a fixed random source, and the effect at a terminal.
#include "tools/matrix.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "support/piped.hpp"
#include "support/pty_session.hpp"
#include "support/random_source.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;
namespace detail = ondrix::matrix::detail;

namespace {

const std::string WHITE = "\x1b[97m", GREEN = "\x1b[32m";
const std::string RESTORED =
    "\n[Ondrix] System restored. Welcome back to the real world, Captain!\n\n";

struct Cell {
    std::string colour;  // empty for a space
    char shown;
};

// Splits a row into its cells; fails on anything but coloured characters and bare spaces.
std::vector<Cell> cells(const std::string& row) {
    std::vector<Cell> result;
    EXPECT_EQ(row.back(), '\n');
    for (std::size_t at = 0; at + 1 < row.size();) {
        if (row[at] == ' ') {
            result.push_back({"", ' '});
            ++at;
            continue;
        }
        std::string colour = row.substr(at, 5);
        EXPECT_TRUE(colour == WHITE || colour == GREEN) << row;
        char shown = row[at + 5];
        EXPECT_TRUE(shown >= '!' && shown <= '~') << static_cast<int>(shown);
        result.push_back({colour, shown});
        at += 6;
    }
    return result;
}

}  // namespace

TEST(MatrixRows, OneColumnFromScriptedDraws) {
    struct Case {
        int left;
        std::vector<int> draws;
        std::string row;
        int leftAfter;
    };
    const Case cases[] = {
        {0, {5}, " \n", 0},               // 5 % 100 > 4: stays idle
        {0, {4, 29}, " \n", 39},          // a stream starts, shown from the next row
        {0, {104, 30}, " \n", 10},        // both draws taken modulo
        {5, {0, 0}, WHITE + "!\n", 4},    // colour draw 0 or 1 is white
        {5, {1, 93}, WHITE + "~\n", 4},   // characters run from '!' to '~'
        {1, {2, 94}, GREEN + "!\n", 0},   // 2 to 9 is green; the last character of a stream
        {7, {19, 50}, GREEN + "S\n", 6},  // 19 % 10 = 9
        {7, {10, 1}, WHITE + "\"\n", 6},
    };
    for (const Case& c : cases) {
        std::vector<int> streams = {c.left};
        EXPECT_EQ(detail::nextRow(streams, scriptedRandom(c.draws, AfterScript::Fail)), c.row)
            << c.left;
        EXPECT_EQ(streams[0], c.leftAfter) << c.left;
    }
}

// Over many rows of an 80-column screen: 80 cells and one line break per row, the first row
// blank, streams of 10 to 39 characters, about one character in five white.
TEST(MatrixRows, EightyColumnRainOverManyRows) {
    auto random = seededRandom(7);
    std::vector<int> streams(80, 0);
    std::vector<int> run(80, 0);
    int white = 0, shown = 0, finishedStreams = 0;
    for (int r = 0; r < 600; ++r) {
        std::string row = detail::nextRow(streams, random);
        std::vector<Cell> parsed = cells(row);
        ASSERT_EQ(parsed.size(), 80u) << r;
        if (r == 0) {
            EXPECT_EQ(row, std::string(80, ' ') + "\n");
        }
        for (int c = 0; c < 80; ++c) {
            if (parsed[c].shown != ' ') {
                ++run[c], ++shown;
                white += parsed[c].colour == WHITE;
            } else if (run[c] > 0) {
                EXPECT_GE(run[c], 10);
                EXPECT_LE(run[c], 39);
                run[c] = 0;
                ++finishedStreams;
            }
        }
    }
    EXPECT_GT(finishedStreams, 500);
    EXPECT_NEAR(static_cast<double>(white) / shown, 0.2, 0.02);
}

TEST(MatrixRows, EffectClearsAndRainsARowAPollUntilAKey) {
    for (int rows : {0, 3}) {
        std::ostringstream out;
        int polls = 0;
        detail::rain(
            out,
            [] {
                return detail::View{5, false};
            },
            seededRandom(1), [&] { return polls++ == rows; }, 0);
        std::string text = out.str();
        const std::string start = "\x1b[2J\x1b[H\x1b[?25l";
        ASSERT_EQ(text.rfind(start, 0), 0u);
        std::string body = text.substr(start.size());
        EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), rows);
        if (rows > 0) {
            EXPECT_EQ(body.substr(0, 6), "     \n");
        }
    }
}

// A resize takes effect from the next row on, with the streams of the columns that stay; a
// continue after a stop starts on a cleared screen.
TEST(MatrixRows, EachRowTakesTheWidthAndWipeOfItsMoment) {
    const detail::View views[] = {{6, false}, {3, false}, {8, true}, {8, false}};
    std::ostringstream out;
    int row = 0;
    detail::rain(
        out, [&] { return views[row++]; }, seededRandom(3), [&] { return row == 4; }, 0);
    std::string text = out.str();
    const std::string start = "\x1b[2J\x1b[H\x1b[?25l";
    ASSERT_EQ(text.rfind(start, 0), 0u);
    std::istringstream body(text.substr(start.size()));
    std::vector<std::string> rows;
    for (std::string line; std::getline(body, line);) rows.push_back(line + "\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(cells(rows[0]).size(), 6u);
    EXPECT_EQ(cells(rows[1]).size(), 3u);
    const std::string wipe = "\x1b[2J\x1b[H";
    ASSERT_EQ(rows[2].rfind(wipe, 0), 0u) << rows[2];
    EXPECT_EQ(cells(rows[2].substr(wipe.size())).size(), 8u);
    EXPECT_EQ(cells(rows[3]).size(), 8u);
    EXPECT_EQ(rows[3].find("\x1b[2J"), std::string::npos);
}

TEST(MatrixRows, WidthOfATerminalOrEightyWithoutOne) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(detail::frameWidth(ends[1]), 80);
    close(ends[0]);
    close(ends[1]);
    for (unsigned short cols : {132, 0}) {
        int master, slave;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = cols;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        EXPECT_EQ(detail::frameWidth(slave), cols ? cols : 80);
        close(master);
        close(slave);
    }
}

TEST(MatrixTerminal, KeyEndsTheRainAndTheTerminalIsAsBefore) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.command("color 0;255;0");
    std::string before = shell.sttyState();
    shell.sendLine("matrix");
    shell.expect("\x1b[2J\x1b[H\x1b[?25l");
    EXPECT_EQ(shell.expect("\r\n"), std::string(80, ' ') + "\r\n");
    for (int r = 0; r < 20; ++r) {
        std::string row = unixLines(shell.expect("\r\n"));
        EXPECT_EQ(cells(row).size(), 80u) << row;
    }
    // Between polls the terminal is as the user had it: a state caught mid-poll is rare.
    bool normalBetweenPolls = false;
    for (int i = 0; i < 5 && !normalBetweenPolls; ++i)
        normalBetweenPolls = shell.sttyState() == before && !shell.inputNonBlocking();
    EXPECT_TRUE(normalBetweenPolls);

    // One key ends it; the rest of what was typed is dropped, never run as a command. (Typed
    // between polls it is echoed, during one it is not: the test cannot choose which.)
    shell.sendLine("version");
    shell.expect(
        "\x1b[?25h\x1b[38;2;0;255;0m\r\n[Ondrix] System restored. Welcome back to the real "
        "world, Captain!\r\n\r\nCaptain> ");
    EXPECT_EQ(shell.sttyState(), before);
    EXPECT_FALSE(shell.inputNonBlocking());
    // Echo is off at this terminal: nothing but the answer comes before it.
    shell.sendLine("uptime");
    EXPECT_EQ(shell.expect("Ondrix uptime: "), "Ondrix uptime: ");
}

TEST(MatrixPipe, EndOfInputEndsTheEffectAtOnce) {
    PipedRun run = runPiped("MATRIX\n");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    std::size_t prompt = run.output.find("Captain> ");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(run.output.substr(prompt),
              "Captain> \x1b[2J\x1b[H\x1b[?25l\x1b[?25h\x1b[0m" + RESTORED + "Captain> \n");
}

namespace {

// At least `count` rain characters on screen.
bool waitForRain(const TmuxScreen& screen, int count) {
    for (int i = 0; i < 300; ++i) {
        std::string shown = screen.screen();
        if (std::count_if(shown.begin(), shown.end(), [](char c) { return c > ' '; }) >= count)
            return true;
        std::this_thread::sleep_for(30ms);
    }
    return false;
}

// The last colour sequence before the last prompt on screen: the colour the prompt is in.
std::string promptColour(const TmuxScreen& screen) {
    std::string styled = screen.styledScreen();
    std::size_t prompt = styled.rfind("Captain> ");
    std::size_t sequence = styled.rfind("\x1b[", prompt);
    if (prompt == std::string::npos || sequence == std::string::npos) return "";
    return styled.substr(sequence, styled.find('m', sequence) - sequence + 1);
}

}  // namespace

TEST(MatrixScreen, EveryWayOutLeavesTheTerminalWorking) {
    const char* waysOut[] = {"x", "Enter", "C-c", "SIGTERM", "SIGHUP"};
    for (std::string way : waysOut) {
        SCOPED_TRACE(way);
        TmuxScreen screen;
        std::string before = screen.outerStty();
        screen.startOndrix();
        ASSERT_TRUE(screen.waitFor("Captain> "));
        pid_t ondrix = screen.paneChild();
        ASSERT_GT(ondrix, 1);  // never kill(-1, ...) or our own group
        screen.typeLine("color 255;0;0");
        screen.typeLine("matrix");
        ASSERT_TRUE(screen.waitForGone("Captain> "));
        ASSERT_TRUE(waitForRain(screen, 60));
        EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "0");

        if (way == "SIGTERM" || way == "SIGHUP") {
            kill(ondrix, way == "SIGTERM" ? SIGTERM : SIGHUP);
        } else {
            screen.keys({way});
        }
        if (way == "x" || way == "Enter") {
            ASSERT_TRUE(screen.waitFor(
                "[Ondrix] System restored. Welcome back to the real world, Captain!"));
            ASSERT_TRUE(screen.waitFor("Captain> "));
            EXPECT_EQ(promptColour(screen), "\x1b[38;2;255;0;0m");
            EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
            screen.keys({"C-d"});
        }
        ASSERT_TRUE(waitUntilGone(ondrix));
        EXPECT_EQ(screen.outerStty(), before);
        EXPECT_FALSE(screen.outerInputNonBlocking());
        EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
        EXPECT_EQ(screen.paneFormat("#{alternate_on}"), "0");
    }
}

TEST(MatrixScreen, CtrlZHandsBackTheCursorAndFgClearsAndHidesItAgain) {
    TmuxScreen screen({.rows = 160});
    std::string before = screen.outerStty();
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("matrix");
    ASSERT_TRUE(screen.waitForGone("Captain> "));
    ASSERT_TRUE(waitForRain(screen, 60));
    screen.keys({"C-z"});
    ASSERT_TRUE(screen.waitFor("$ "));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
    EXPECT_EQ(screen.outerStty(), before);

    screen.typeLine("fg");
    // The rain goes on from the top of a cleared screen: the shell's lines are gone while the
    // lower rows are still empty (left as they were, they would scroll away only once the
    // screen is full of rain).
    auto freshRain = [&screen] {
        std::string shown = screen.screen();
        if (shown.find("$ fg") != std::string::npos) return false;
        std::istringstream rows(shown);
        std::string row;
        for (int at = 0; std::getline(rows, row); ++at)
            if (at >= 60 && row.find_first_not_of(' ') != std::string::npos) return false;
        return true;
    };
    bool fresh = false;
    for (int poll = 0; poll < 300 && !(fresh = freshRain()); ++poll)
        std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(fresh) << screen.screen();
    ASSERT_TRUE(waitForRain(screen, 60));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "0");
    screen.keys({"x"});
    ASSERT_TRUE(screen.waitFor("Welcome back to the real world, Captain!"));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
}
