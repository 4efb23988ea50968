// Tic-tac-toe's rules, the computer's choices and whole matches on scripted input.
#include "games/tic_tac_toe.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "support/game_screen.hpp"
#include "support/pty_session.hpp"
#include "support/random_source.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::tic_tac_toe::detail;
using namespace testing_support;

namespace {

// A board from its nine cells, "." for a free one.
Board boardOf(std::string_view cells) {
    // The board is indexed by cell number, 1 to 9, while the text starts at 0, so cell 5 comes
    // from cells[4]. The text needs at least nine characters, because the index into it is not
    // checked.
    Board board = newBoard();
    for (int cell = 1; cell <= 9; ++cell)
        if (cells[cell - 1] != '.') board[cell] = cells[cell - 1];
    return board;
}

// Whether `fragments` appear in `text` in this order; reports the first one missing.
::testing::AssertionResult inOrder(const std::string& text, std::vector<std::string> fragments) {
    // The search resumes behind the fragment just found, so a fragment listed twice needs two
    // separate occurrences. That lets a test list the same prompt once per turn.
    std::size_t at = 0;
    for (const std::string& fragment : fragments) {
        at = text.find(fragment, at);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "missing, in order: \"" << fragment << "\"";
        at += fragment.size();
    }
    return ::testing::AssertionSuccess();
}

struct Played {
    std::string output;
    std::string rest;  // what the game left unread on the input line after it
};

// Runs one call of play() until it returns. The draws must follow the order in which the game asks
// for them: first one for the player's mark, where 0 gives X and 1 gives O, then one or two for
// each computer move.
Played playWith(const std::string& input, std::initializer_list<int> draws) {
    std::istringstream in(input);
    std::ostringstream out;
    play(in, out, scriptedRandom(draws));
    // A game that ran into the end of its input leaves the stream failed, and getline would then
    // extract nothing, so the state is cleared before reading what is left.
    in.clear();
    std::string rest;
    std::getline(in, rest);
    return {out.str(), rest};
}

// The search moves on by one character, not by the length of `part`, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(TicRules, LinesAndStatus) {
    for (const char* line : {"XXX......", "...XXX...", "......XXX", "X..X..X..", ".X..X..X.",
                             "..X..X..X", "X...X...X", "..X.X.X.."}) {
        EXPECT_TRUE(checkWin(boardOf(line), 'X')) << line;
        EXPECT_FALSE(checkWin(boardOf(line), 'O')) << line;
    }
    // Near misses: three X that share no line, an empty board, a full board without a line, and
    // the diagonal 3-5-7 cut off by an O at 7.
    for (const char* none : {"XX.X.....", ".........", "XOXOXOOXO", "X.X.X.O.."})
        EXPECT_FALSE(checkWin(boardOf(none), 'X')) << none;

    // Status 0 means the match goes on, 1 that X has a line, 2 that O has one, and -1 a full board
    // without a line. A line counts before fullness: "XOXOXOOXX" has no free cell, yet X holds
    // 1-5-9 and the result is 1.
    struct Case {
        const char* cells;
        int status;
    };
    const Case cases[] = {
        {".........", 0}, {"XOXOXOOX.", 0}, {"XOXXOOOXO", -1},  // full without a line
        {"XOXOXOOXX", 1},                                       // made with the last cell
        {"OOOXX.X..", 2}, {"XXXOOO...", 1},                     // "X" is tested first
    };
    for (const Case& c : cases) EXPECT_EQ(getGameStatus(boardOf(c.cells)), c.status) << c.cells;
}

// The order under test is random move, win, block, centre, then any free cell. The first draw,
// taken modulo 100, picks the random move when it is below 35, so 34 and 134 both do and 35 does
// not. Where a cell is drawn as well, the second draw modulo the number of free cells indexes them
// in ascending order.
TEST(TicComputer, DecisionOrder) {
    struct Case {
        const char* cells;
        char ai;
        std::vector<int> draws;
        int cell;
        const char* message;
    };
    const char* RANDOM = "AI tripped over its own code and made a random move ._. ";
    const char* WIN = "AI smells blood and goes for the throat!";
    const char* BLOCK = "AI panic-blocked your winning spot.";
    const char* CENTRE = "AI aggressively claims the center.";
    const char* STANDARD = "AI made a standard move.";
    // Several boards offer two choices at once so that the order shows. On "OO.XX...." O could win
    // at 3 or block at 6 and must take 3; on "XX.O....." the block at 3 goes before the free
    // centre; on "O.O.X.O.X" both 2 and 4 complete a line and the lower one is taken.
    const Case cases[] = {
        {".........", 'O', {34, 11}, 3, RANDOM},  // 35 chances in 100: free[11 mod 9]
        {"OO.XX....", 'O', {134, 0}, 3, RANDOM},  // even over a win
        {".........", 'O', {35}, 5, CENTRE},
        {"OO.XX....", 'O', {35}, 3, WIN},  // win before block
        {"XX.OO....", 'X', {99}, 3, WIN},
        {"O.O.X.O.X", 'O', {99}, 2, WIN},  // lowest of 2, 4 and 5
        {"XX.O.....", 'O', {99}, 3, BLOCK},
        {"X...O...X", 'O', {99, 5}, 8, STANDARD},  // free 2,3,4,6,7,8: index 5
        {"XOXXOOO.X", 'X', {99}, 8, BLOCK},
    };
    for (const Case& c : cases) {
        Board board = boardOf(c.cells);
        std::vector<int> draws = c.draws;
        // The remaining draws sit behind a shared pointer so that copies of the callable use up
        // one common queue. Once it is empty, further draws give 0.
        auto left = std::make_shared<std::vector<int>>(draws);
        auto random = [left] {
            int value = left->empty() ? 0 : left->front();
            if (!left->empty()) left->erase(left->begin());
            return value;
        };
        std::string message;
        EXPECT_EQ(getAIMove(board, c.ai, c.ai == 'X' ? 'O' : 'X', message, random), c.cell)
            << c.cells;
        EXPECT_EQ(message, c.message) << c.cells;
        // The board is handed over as a modifiable object, so a mark left behind by trying out a
        // cell would show up in this comparison.
        EXPECT_EQ(board, boardOf(c.cells)) << "trials undone";
    }
    // With no free cell the answer is 0, which is no cell number, and the message stays as the
    // caller set it. The draw of 0 matters: on a board with free cells it would select the random
    // move, which here has nothing to choose from.
    Board full = boardOf("XOXXOOOXO");
    std::string message = "kept";
    EXPECT_EQ(getAIMove(full, 'O', 'X', message, scriptedRandom({0})), 0);
    EXPECT_EQ(message, "kept");
}

// Leading digits with an optional sign are enough and what follows them is ignored. No value comes
// back if there are no digits or the number does not fit an int. Numbers such as 0, 10 and -3
// still parse, since refusing them as cells is left to the match.
TEST(TicInput, MoveWordsReadLikeStoi) {
    struct Case {
        const char* word;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"5", 5},
        {"5abc", 5},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"10", 10},
        {"007", 7},
        {"quit", std::nullopt},
        {"abc5", std::nullopt},
        {"-", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMove(c.word), c.number) << c.word;
}

// The whole screen is compared as one string, so a change to any space or line break fails here.
// It starts by clearing the terminal and moving the cursor home; free cells show their number, and
// the player's mark is passed before the computer's.
TEST(TicScreen, BoardLayout) {
    EXPECT_EQ(boardScreen(boardOf("X...O...."), 'O', 'X', "TITLE"),
              "\x1b[2J\x1b[1;1H========================================\nTITLE\n"
              "========================================\n You are: [O]  |  AI is: [X]\n\n"
              "       +-------+-------+-------+\n       |       |       |       |\n"
              "       |   X   |   2   |   3   |\n       |       |       |       |\n"
              "       +-------+-------+-------+\n       |       |       |       |\n"
              "       |   4   |   O   |   6   |\n       |       |       |       |\n"
              "       +-------+-------+-------+\n       |       |       |       |\n"
              "       |   7   |   8   |   9   |\n       |       |       |       |\n"
              "       +-------+-------+-------+\n\n");
}

TEST(TicMatch, ComplaintsRedrawAndKeepTheTurn) {
    // All words up to "q" come from one line and are read one by one. "quit" is not "q" and counts
    // as a bad number, as does 2147483648, which overflows int; 0, 10 and -3 are out of range;
    // "5abc" plays 5, so the later "5" finds its cell taken. The first draw makes the player X,
    // and the other two serve the single computer move.
    Played played = playWith("quit 0 10 -3 2147483648 5abc 5 q rest of line\nnext\n", {0, 99, 99});
    const std::string NAN_ = " [VIBE CHECK] That's not a number, bro. Try 1 through 9.\n\n";
    const std::string TAKEN = " [VIBE CHECK] Spot's already taken or out of bounds. Wake up\n\n";
    const std::string PROMPT = "Your turn (X) - Pick [1-9] or 'q' to bail: ";
    EXPECT_TRUE(
        inOrder(played.output, {" You are: [X]  |  AI is: [O]",
                                " [VIBE CHECK] Match started. Don't lose to a stupid script.\n\n",
                                PROMPT,
                                NAN_,
                                PROMPT,
                                TAKEN,
                                PROMPT,
                                TAKEN,
                                PROMPT,
                                TAKEN,
                                PROMPT,
                                NAN_,
                                PROMPT,
                                " [VIBE CHECK] Nice placement at 5.\n\n",
                                "AI is sweating over its keyboard...\n",
                                " [VIBE CHECK] AI made a standard move.\n\n",
                                PROMPT,
                                TAKEN,
                                PROMPT,
                                "\nFine, running away. Back to Ondrix...\n"}));
    // Eight prompts, one for each word from "quit" to "q", plus the screen shown while the
    // computer moves make nine.
    EXPECT_EQ(count(played.output, "\x1b[2J"), 9u);  // one screen per input and per AI move
    EXPECT_EQ(played.output.find("MATCH OVER"), std::string::npos);
    // Quitting discards the rest of its own line but must leave the next line for whoever reads
    // the input afterwards.
    EXPECT_EQ(played.rest, "next");
}

TEST(TicMatch, DrawThenReplayAsOWithTheComputerOpening) {
    // X: 1 2 7 6 9; the computer: centre, block 3, block 4, then 8 of the two left.
    Played played = playWith("1\n2\n7\n6\n9\nY\nq\n", {0, 99, 99, 99, 99, 0, 1, 50});
    EXPECT_TRUE(inOrder(
        played.output,
        {"AI aggressively claims the center.", "AI panic-blocked your winning spot.",
         "Nice placement at 9.", "              MATCH OVER                \n",
         " ==> Yawn, a draw. Nobody wins. <==\n\nRun it back? (y/n): ",
         " You are: [O]  |  AI is: [X]", "AI is sweating over its keyboard...",
         " [VIBE CHECK] AI aggressively claims the center.\n\n",
         "Your turn (O) - Pick [1-9] or 'q' to bail: ", "Fine, running away. Back to Ondrix..."}));
    EXPECT_EQ(count(played.output, "Run it back?"), 1u);
}

TEST(TicMatch, LossAndWinVerdicts) {
    // The computer takes 5 and then blocks at 3, so after the player's 4 it can finish 3-5-7. It
    // does so although the player threatens 7 as well. "nope" ends the game by its first letter,
    // and its whole line is consumed.
    Played lost = playWith("1 2 4\nnope\nafter\n", {0, 99, 99, 99});
    EXPECT_TRUE(inOrder(lost.output, {"AI smells blood and goes for the throat!",
                                      "              MATCH OVER                ",
                                      " ==> AI WON. Absolute bot behavior from you :/ <==\n\n"
                                      "Run it back? (y/n): "}));
    EXPECT_EQ(lost.rest, "after");

    // Draw 1 makes the player O. Each computer move then uses two zeros, one for the random move
    // and one for the first free cell, which gives 1, 2 and 4 while the player completes 3-5-7.
    Played won = playWith("5\n3\n7\nn\n", {1, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(inOrder(won.output,
                        {"AI tripped over its own code and made a random move ._. \n\n",
                         "Nice placement at 7.", "              MATCH OVER                ",
                         " ==> YOU WON. The machine has been humbled, humans yet again defeated "
                         "AI. <==\n\nRun it back? (y/n): "}));
    // The final screen must not repeat the message of the last move, so nothing tagged that way
    // may follow the verdict's heading.
    std::size_t over = won.output.find("MATCH OVER");
    EXPECT_EQ(won.output.find("[VIBE CHECK]", over), std::string::npos);
}

TEST(TicMatch, AnyAnswerButNStartsAnotherMatch) {
    for (const char* answer : {"y", "Y", "z", "yes"}) {
        // The first match uses four draws and is lost as above; the fifth gives the player X in
        // the second match, which "q" then ends.
        Played played = playWith(std::string("1 2 4\n") + answer + "\nq\n", {0, 99, 99, 99, 0});
        EXPECT_EQ(count(played.output, "Match started. Don't lose to a stupid script."), 2u)
            << answer;
        // The rest of the answer ("es") is not a move of the new match.
        EXPECT_EQ(played.output.find("That's not a number"), std::string::npos) << answer;
    }
}

TEST(TicMatch, EndOfInputEndsTheGame) {
    // The input runs out at the first prompt, after one move, at the replay question, and after a
    // line of blanks. The game has to return each time instead of asking forever, and without the
    // farewell that belongs to "q".
    for (const char* input : {"", "1\n", "1 2 4\n", "   \n"}) {
        Played played = playWith(input, {0, 99, 99, 99});
        EXPECT_EQ(played.output.find("Fine, running away"), std::string::npos) << input;
    }
}

TEST(TicTerminal, ComplaintThenQuitBackToGameMode) {
    TmuxScreen screen;
    std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "PLAY TIC"));
    // The mark is drawn at random in a real shell, so the wait is for the part of the prompt that
    // is the same for X and O.
    ASSERT_TRUE(screen.waitFor("Pick [1-9] or 'q' to bail: "));
    EXPECT_EQ(screen.row(0), std::string(40, '='));
    EXPECT_EQ(screen.row(1), "         3x3 TIC-TAC-TOE (vs AI)        ");
    EXPECT_EQ(screen.row(5), "       +-------+-------+-------+");
    screen.typeLine("abc");
    ASSERT_TRUE(screen.waitFor(" [VIBE CHECK] That's not a number, bro. Try 1 through 9."));
    EXPECT_EQ(screen.row(0), std::string(40, '='));  // a fresh screen
    screen.typeLine("q");
    ASSERT_TRUE(screen.waitFor("Fine, running away. Back to Ondrix..."));
    ASSERT_TRUE(screen.waitFor("GAME> "));
    ASSERT_TRUE(leaveGameMode(screen, "Ondrix...\nGAME> games\n"));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(TicTerminal, LinesTypedAheadOfTheQuitAreDropped) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.command("game", "GAME> ");
    shell.sendLine("play tic");
    shell.expect("Pick [1-9] or 'q' to bail: ");
    // Both lines go out in one write, so "games" is already waiting when the game handles the "q".
    shell.send("q\ngames\n");
    shell.expect("Back to Ondrix...");
    shell.expect("GAME> ");
    // A prompt alone would not prove the line was dropped, as its output could still follow, so
    // the test listens a little longer. The help command then shows that the shell still answers
    // in step; its heading is 29 characters long with both line breaks.
    EXPECT_EQ(shell.drain(300ms).find("GAMES"), std::string::npos);
    EXPECT_EQ(unixLines(shell.command("help", "GAME> ")).substr(0, 29),
              "\n======== GAME HELP ========\n");
}

TEST(TicTerminal, CtrlDAtTheMovePromptEndsTheShell) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.command("game", "GAME> ");
    shell.sendLine("play tic");
    shell.expect("Pick [1-9] or 'q' to bail: ");
    // On an empty line the terminal turns this byte into end of input. The shell must then exit
    // normally with status 0, not just leave the game.
    shell.send("\x04");
    int status = shell.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
