// The prompt's line as a terminal shows it: wrapped, after a resize, with a completion listing,
// and after a stop.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "support/tmux_screen.hpp"

using namespace testing_support;

namespace {

// `text` cut into rows of `width`, one line break between them, as the pane shows it.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string rows;
    for (std::size_t at = 0; at < text.size(); at += width) {
        if (at > 0) rows += "\n";
        rows += text.substr(at, width);
    }
    return rows;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TmuxScreen& started(TmuxScreen& screen) {
    screen.startOndrix();
    EXPECT_TRUE(screen.waitFor("Captain> "));
    return screen;
}

}  // namespace

TEST(PromptScreen, ALongLineWrapsAndStaysEditable) {
    TmuxScreen screen({.cols = 40, .rows = 12});
    started(screen);
    const std::string tail(50, 'b');
    screen.type("print \"" + tail + "\"");
    // Into the middle of the first row: everything after it moves on, over the row's end.
    screen.keys({"C-a"});
    for (int i = 0; i < 7; ++i) screen.keys({"Right"});
    screen.type("xyz");
    const std::string shown = "Captain> print \"xyz" + tail + "\"";
    ASSERT_TRUE(screen.waitFor(wrapped(shown, 40))) << screen.screen();
    EXPECT_EQ(screen.paneFormat("#{cursor_x}"), "19");
    // Up a row and back down: the cursor goes where the characters are.
    screen.keys({"End"});
    ASSERT_TRUE(screen.waitFor(wrapped(shown, 40)));
    for (int tries = 0; tries < 100 && screen.paneFormat("#{cursor_x}") != "30"; ++tries)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(screen.paneFormat("#{cursor_x}"), "30");  // 70 columns: 30 into the second row
    screen.keys({"Enter"});
    EXPECT_TRUE(
        screen.waitFor(wrapped(shown, 40) + "\n" + wrapped("xyz" + tail, 40) + "\nCaptain> "));
}

TEST(PromptScreen, AResizeRewrapsTheLineOnce) {
    TmuxScreen screen({.cols = 50, .rows = 12});
    started(screen);
    const std::string text = "print \"" + std::string(60, 'c') + "\"";
    screen.type(text);
    ASSERT_TRUE(screen.waitFor(wrapped("Captain> " + text, 50)));
    screen.resize(30, 12);
    ASSERT_TRUE(screen.waitFor(wrapped("Captain> " + text, 30))) << screen.screen();
    std::string now = screen.screen();
    EXPECT_EQ(count(now, "Captain> "), 1u) << now;
    EXPECT_EQ(count(now.substr(now.find("Captain> ")), "c"), 60u) << now;
    // Still editable at the new width.
    screen.keys({"BSpace", "BSpace"});
    screen.type("d\"");
    ASSERT_TRUE(screen.waitFor(wrapped("Captain> print \"" + std::string(59, 'c') + "d\"", 30)))
        << screen.screen();
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.waitFor(wrapped(std::string(59, 'c') + "d", 30) + "\nCaptain> "));
}

TEST(PromptScreen, ASecondTabListsTheNamesBelowTheLine) {
    TmuxScreen screen;
    std::ofstream(screen.dir() / "alpha1.txt") << "one\n";
    std::ofstream(screen.dir() / "alpha2.txt") << "two\n";
    std::ofstream(screen.dir() / "beta.txt") << "three\n";
    started(screen);
    screen.type("read a");
    screen.keys({"Tab"});
    ASSERT_TRUE(screen.waitFor("Captain> read alpha"));
    screen.keys({"Tab"});
    ASSERT_TRUE(screen.waitFor("Captain> read alpha\nalpha1.txt  alpha2.txt\nCaptain> read alpha"))
        << screen.screen();
    screen.type("2");
    screen.keys({"Tab", "Enter"});
    EXPECT_TRUE(screen.waitFor("Captain> read alpha2.txt\ntwo\n"));
}

TEST(PromptScreen, CtrlZResetsTheColourAndFgBringsItAndTheLineBack) {
    TmuxScreen screen;
    const std::string userMode = screen.outerStty();
    started(screen);
    screen.typeLine("color red");
    ASSERT_TRUE(screen.waitFor("Captain> color red\nCaptain> "));
    screen.type("vers");
    ASSERT_TRUE(screen.waitFor("Captain> vers"));
    screen.keys({"C-z"});
    ASSERT_TRUE(screen.waitFor("$ "));
    EXPECT_EQ(screen.outerStty(), userMode);
    std::string styled = screen.styledScreen();
    std::string lastRow = styled.substr(styled.rfind("\n$ ") + 1);
    EXPECT_EQ(lastRow.find("38;2;255;0;0"), std::string::npos) << styled;

    screen.typeLine("fg");
    ASSERT_TRUE(screen.waitFor("\nCaptain> vers"));
    screen.type("ion");
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("Captain> version\nOndrix v0.04"));
    styled = screen.styledScreen();
    std::size_t red = styled.rfind("38;2;255;0;0mCaptain> version");
    ASSERT_NE(red, std::string::npos) << styled;
    EXPECT_EQ(styled.find("\x1b[39m", red), std::string::npos) << styled;
}

// The same while a command runs in the user's own mode: the stopped shell leaves no colour
// behind, and continued it takes its colour back.
TEST(PromptScreen, CtrlZDuringACommandResetsTheColourAndFgBringsItBack) {
    TmuxScreen screen;
    started(screen);
    screen.typeLine("color red");
    ASSERT_TRUE(screen.waitFor("Captain> color red\nCaptain> "));
    screen.typeLine("timer 3");
    ASSERT_TRUE(screen.waitFor("Timer started for 3 seconds."));
    screen.keys({"C-z"});
    ASSERT_TRUE(screen.waitFor("$ "));
    std::string styled = screen.styledScreen();
    std::string lastRow = styled.substr(styled.rfind("\n$ ") + 1);
    EXPECT_EQ(lastRow.find("38;2;255;0;0"), std::string::npos) << styled;

    screen.typeLine("fg");
    ASSERT_TRUE(screen.waitFor("fg\n"));
    screen.typeLine("version");  // read at the prompt after the timer
    ASSERT_TRUE(screen.waitFor("Ondrix v0.04"));
    styled = screen.styledScreen();
    EXPECT_NE(styled.find("38;2;255;0;0", styled.rfind("fg")), std::string::npos) << styled;
}
