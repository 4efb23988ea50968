/*
 * Checks, through captured console output, how the command history lists its entries and what it
 * says when it has none.
 */
#include <gtest/gtest.h>

#include "shell/history.hpp"
#include "support/capture.hpp"

using ondrix::CommandHistory;
using testing_support::CoutCapture;

TEST(History, EmptyHistorySaysSo) {
    CommandHistory history;
    history.addCommand("");
    CoutCapture out;
    history.showHistory(15);
    EXPECT_EQ(out.text(), "0 commands rendered. (History is empty!)\n");
}

// The empty line is not stored but the one of spaces is, so five calls leave four entries and the
// last two are numbered 3 and 4.
TEST(History, ListsTheMostRecentWithTheirPlaceInTheWholeHistory) {
    CommandHistory history;
    for (const char* line : {"ls", "", "cd docs", "   ", "ls"}) history.addCommand(line);
    CoutCapture out;
    history.showHistory(2);
    EXPECT_EQ(out.take(), "2 commands rendered\n------------------------\n  3     \n  4  ls\n");
    history.showHistory(100);
    EXPECT_EQ(out.take(),
              "4 commands rendered\n------------------------\n"
              "  1  ls\n  2  cd docs\n  3     \n  4  ls\n");
}
