/*
 * Checks how the shell's text colour is set, used for printing and given back. The colour in force
 * is a global string holding a terminal escape sequence, which setColor replaces and printText
 * writes again after its text. The first tests call these two directly and compare the captured
 * output and the global. The last one runs a whole shell on a pseudo-terminal and ends it by
 * signals, to see what it writes on its way out.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <vector>

#include "shell/color.hpp"
#include "shell/shell.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"

using testing_support::CoutCapture;
using testing_support::PtySession;
using namespace std::chrono_literals;

namespace {

const std::string RESET = "\x1b[0m";
const std::string RED = "\x1b[38;2;255;0;0m";

// The colour is global state, so it is reset on both sides of each test; otherwise a colour left
// by one test would change the output expected in the next.
struct ColorFixture : ::testing::Test {
    void SetUp() override { ondrix::currentOsColor = RESET; }
    void TearDown() override { ondrix::currentOsColor = RESET; }
};

}  // namespace

using SetColor = ColorFixture;
using PrintText = ColorFixture;

TEST_F(SetColor, NamesRgbAndErrors) {
    struct Case {
        const char* text;
        std::string printed;
        std::string inForce;  // afterwards, starting from a blue colour
    };
    const std::string blue = "\x1b[38;2;0;120;255m";
    const std::string unknown = "Unknown color.\n";
    const std::string range = "RGB values must be between 0 and 255, you noob!\n";
    // On success the sequence printed is also the one stored; on an error the blue set beforehand
    // must survive. Numbers are decimal even with leading zeros, so "010" is 10, and text after
    // the third one is ignored. 256 and -1 are read and fail the range check, while 99999999999
    // fits no int and is reported as an unknown colour.
    const Case cases[] = {
        {"red", RED, RED},
        {"dark_lime", "\x1b[38;2;0;140;0m", "\x1b[38;2;0;140;0m"},
        {"reset", RESET, RESET},
        {"255;128;0", "\x1b[38;2;255;128;0m", "\x1b[38;2;255;128;0m"},
        {"255 ; 128 ; 0", "\x1b[38;2;255;128;0m", "\x1b[38;2;255;128;0m"},
        {"010;002;003", "\x1b[38;2;10;2;3m", "\x1b[38;2;10;2;3m"},
        {"+1;2;3 trailing", "\x1b[38;2;1;2;3m", "\x1b[38;2;1;2;3m"},
        {"255,128,0", unknown, blue},
        {"Red", unknown, blue},
        {"1;2", unknown, blue},
        {"1;2:3", unknown, blue},
        {"", unknown, blue},
        {"256;0;0", range, blue},
        {"-1;0;0", range, blue},
        {"0;0;99999999999", unknown, blue},
    };
    for (const Case& c : cases) {
        ondrix::currentOsColor = blue;
        CoutCapture out;
        ondrix::setColor(c.text);
        EXPECT_EQ(out.text(), c.printed) << c.text;
        EXPECT_EQ(ondrix::currentOsColor, c.inForce) << c.text;
    }
}

TEST_F(PrintText, CountsColoursAndRestoresTheColourInForce) {
    struct Case {
        const char* line;
        std::string printed;
    };
    const std::string quotes = "Invalid syntax, put your text in quotes! Skill issue \n";
    // Counts and colours may come in either order, and the last count wins, so "-3 -2" prints
    // twice. A count of 0 prints no text but still restores the colour. "--3" is taken as a colour
    // name and fails, leaving one plain copy. Missing quotes stop the command before anything is
    // restored.
    const Case cases[] = {
        {"print \"hi\"", "hi\n" + RESET},
        {"print \"hi\" -red -3", RED + "hi\nhi\nhi\n" + RESET},
        {"print \"hi\" -3 -2", "hi\nhi\n" + RESET},
        {"print \"hi\" -0", RESET},
        {"print \"hi\" --3", "Unknown color.\nhi\n" + RESET},
        {"print \"a b\" c -2", "a b\na b\n" + RESET},
        {"print \"\" -2", "\n\n" + RESET},
        {"print \"x\" -2abc", "x\nx\n" + RESET},
        {"print hi", quotes},
        {"print \"hi", quotes},
        {"print \"hi\" -99999999999",
         "That count is too big for me, Captain. Printing it once.\nhi\n" + RESET},
    };
    for (const Case& c : cases) {
        CoutCapture out;
        ondrix::printText(c.line);
        EXPECT_EQ(out.text(), c.printed) << c.line;
        EXPECT_EQ(ondrix::currentOsColor, RESET) << c.line;
    }
}

TEST_F(PrintText, PutsBackAColourSetBefore) {
    // Set before the capture starts, so the sequence it prints is not part of the output compared
    // below.
    ondrix::setColor("green");
    const std::string green = ondrix::currentOsColor;
    CoutCapture out;
    ondrix::printText("print \"go\" -red");
    EXPECT_EQ(out.text(), RED + "go\n" + green);
    EXPECT_EQ(ondrix::currentOsColor, green);
}

// A signal ends the shell as ever, and the terminal it leaves shows its own colour again, both
// at the prompt and while a built-in without a terminal guard runs.
TEST(ColorTerminal, EndingBySignalGivesTheTerminalItsColourBack) {
    const struct {
        std::vector<const char*> lines;
        const char* running;  // shown by the last line while it still runs; "" for a prompt
        int signal;
        std::string after;  // what the shell writes once signalled
    } cases[] = {
        {{"color red"}, "", SIGINT, RESET},
        {{"color 1;2;3", "timer 100"}, "\r00:01:40", SIGTERM, RESET},
        {{"print \"hi\" -red"}, "", SIGHUP, ""},
        {{"color red", "color reset"}, "", SIGQUIT, ""},
        {{}, "", SIGINT, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines.back());
        PtySession shell;
        shell.expect("Captain> ");
        // Runs all lines but the last and waits for each. Written as i + 1 < size because size - 1
        // would wrap around to a huge number for the case without lines.
        for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) shell.command(c.lines[i]);
        if (!c.lines.empty()) {
            shell.sendLine(c.lines.back());
            shell.expect(*c.running ? c.running : "Captain> ");
        }
        // Takes away output that is still pending, so that what is read after the exit was written
        // after this point.
        shell.drain(50ms);
        shell.signal(c.signal);
        int status = shell.waitExit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        std::string after = shell.drain(50ms);
        if (*c.running) {
            EXPECT_TRUE(after.ends_with(c.after)) << after;  // after the display it was drawing
        } else {
            EXPECT_EQ(after, c.after);
        }
    }
}
