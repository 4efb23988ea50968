// Tetris rules as state changes, and the game as seen in a terminal.
#include "games/tetris.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/screen_io.hpp"
#include "support/game_screen.hpp"
#include "support/random_source.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::tetris::detail;
using namespace testing_support;
namespace screen_io = ondrix::screen_io;

namespace {

// Sharing one source among the tests is harmless: its queue starts empty, so a draw changes
// nothing and gives 0, which makes the drawn piece type 0, the I.
const auto ZEROS = scriptedRandom();

// A board drawn as rows of text, top row first, padded with empty rows above.
Board boardOf(std::vector<std::string> bottomRows) {
    // Each text needs BOARD_W characters, because the copy below indexes it without a length
    // check, and there can be at most BOARD_H texts, or the first row index would be negative.
    Board board = emptyBoard();
    // The last text lands on the floor: on the 20-row board two texts start at row 18 and fill
    // rows 18 and 19.
    int row = BOARD_H - static_cast<int>(bottomRows.size());
    for (const std::string& text : bottomRows) {
        for (int column = 0; column < BOARD_W; ++column) board[row][column] = text[column];
        ++row;
    }
    return board;
}

std::string rowText(const Board& board, int row) {
    return std::string(board[row].begin(), board[row].end());
}

// Puts both pieces where a spawn would, as type, rotation, x, y: unrotated, box column 3, box row
// 0. Tests that need another position overwrite `current` afterwards.
Game gameWith(int current, int next = 0) {
    Game game;
    game.current = {current, 0, 3, 0};
    game.next = {next, 0, 3, 0};
    return game;
}

// Splits at "\r\n" and drops the terminators. The last line must be terminated too, since the loop
// moves on by stepping over the terminator it found; for the same reason no empty line is added at
// the end.
std::vector<std::string> screenLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace

// Each picture is the 4x4 box from the top row down, rows parted by '/'. The outer index is the
// piece type and the inner one the rotation, where one step up is a clockwise quarter turn: the T
// points up in rotation 0 and right in rotation 1.
TEST(TetrisShapes, EveryTypeAndRotation) {
    const char* pictures[7][4] = {
        {"..../####/..../....", "..#./..#./..#./..#.", "..../..../####/....",
         ".#../.#../.#../.#.."},
        {"..../.##./.##./....", "..../.##./.##./....", "..../.##./.##./....",
         "..../.##./.##./...."},
        {"..../.#../###./....", ".#../.##./.#../....", "..../.###/..#./....",
         "..../..#./.##./..#."},
        {"..../.##./##../....", ".#../.##./..#./....", "..../..##/.##./....",
         "..../.#../.##./..#."},
        {"..../##../.##./....", "..#./.##./.#../....", "..../.##./..##/....",
         "..../..#./.##./.#.."},
        {"..../#.../###./....", ".##./.#../.#../....", "..../.###/...#/....",
         "..../..#./..#./.##."},
        {"..../..#./###./....", ".#../.#../.##./....", "..../.###/.#../....",
         "..../.##./..#./..#."},
    };
    // Ties the type numbers used throughout these tests to letters: 0 is I, 1 is O, 2 is T, 6 is
    // L. The explicit length of 7 means the array needs no terminating zero.
    EXPECT_EQ(std::string(PIECE_LETTERS, 7), "IOTSZJL");
    for (int type = 0; type < 7; ++type) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            std::string drawn;
            for (int row = 0; row < 4; ++row) {
                if (row > 0) drawn += '/';
                for (int column = 0; column < 4; ++column)
                    drawn += SHAPES[type][rotation][row][column] == 1 ? '#' : '.';
            }
            EXPECT_EQ(drawn, pictures[type][rotation])
                << "type " << type << " rotation " << rotation;
        }
    }
}

TEST(TetrisPlacement, SpawnPlaceAndFirstShownRow) {
    // A draw may exceed the seven types: 13 comes out as type 6, the remainder of 13 divided by 7.
    Piece piece = spawnPiece(scriptedRandom({13}));
    EXPECT_EQ(piece.type, 6);
    EXPECT_EQ(piece.rotation, 0);
    EXPECT_EQ(piece.x, 3);
    EXPECT_EQ(piece.y, 0);
    // The top box row is empty in rotation 0 for all seven types, so a piece spawned at y 0 first
    // shows on board row 1. The topping-out and screen tests rely on this offset.
    for (int type = 0; type < 7; ++type)
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(cellFilled({type, 0, 3, 0}, 0, column)) << type;
}

TEST(TetrisPlacement, FitsAgainstWallsFloorStackAndAboveTheBoard) {
    const Board board = boardOf({"          ", "    Z     "});
    const Piece o{1, 0, 0, 0};  // O fills box columns 1-2, rows 1-2
    struct Case {
        int x, y;
        bool fits;
    };
    // Each pair straddles a limit. With x -1 the O covers columns 0-1, and one step further left
    // leaves the board; with y 17 it covers rows 18-19, the last two. At (2, 16) it covers columns
    // 3-4 and rows 17-18, resting right on the Z, while (3, 17) would cover the Z itself. Negative
    // rows count as free, but a negative column does not.
    const Case cases[] = {
        {-1, 0, true}, {-2, 0, false},                   // left wall
        {7, 0, true},  {8, 0, false},                    // right wall
        {0, 17, true}, {0, 18, false},                   // floor
        {2, 16, true}, {3, 17, false},                   // the locked Z at row 19, column 4
        {0, -2, true}, {0, -3, true},  {-2, -3, false},  // above the board, walls still count
    };
    for (const Case& c : cases) EXPECT_EQ(fits(board, o, c.x, c.y, 0), c.fits) << c.x << "," << c.y;
}

// A turn that does not fit leaves the piece exactly as it was, with no sideways nudge to make
// room. The three passes here stay below the level 1 gravity delay of 8, so y cannot change by
// falling.
TEST(TetrisPlacement, RotationRefusedWithoutAnyShift) {
    Game game = gameWith(0);
    game.current = {0, 1, 7, 5};  // upright I in column 9
    pass(game, screen_io::KEY_UP, ZEROS);
    EXPECT_EQ(game.current.rotation, 1);
    EXPECT_EQ(game.current.x, 7);

    game.board = boardOf({"       S  ", "          ", "          ", "          ", "          ",
                          "          ", "          ", "          ", "          ", "          ",
                          "          ", "          "});  // S at row 8, column 7
    game.current = {0, 1, 4, 5};  // upright I in column 6; flat in rotation 2 on row 7
    pass(game, screen_io::KEY_UP, ZEROS);
    EXPECT_EQ(game.current.rotation, 2);
    game.current = {0, 1, 4, 6};  // flat would cover row 8, column 7
    pass(game, screen_io::KEY_UP, ZEROS);
    EXPECT_EQ(game.current.rotation, 1);
    EXPECT_EQ(game.current.x, 4);
    EXPECT_EQ(game.current.y, 6);
}

TEST(TetrisBoard, LockDropsCellsAboveAndRemoveRowsLetsTheRestFall) {
    Board board = emptyBoard();
    // Box row 1 falls on board row -1 and is dropped without an error; box row 2 falls on row 0
    // and is kept.
    lockPiece(board, {2, 0, 0, -2});  // T: its top cell is above the board
    EXPECT_EQ(rowText(board, 0), "TTT       ");
    EXPECT_EQ(std::ranges::count(board[1], ' '), BOARD_W);

    // The five texts fill rows 15 to 19, so the full ones are 16 and 18. They are not adjacent,
    // which makes the rows above fall by different amounts: B has one removed row below it and
    // moves from 17 to 18, A has two and moves from 15 to 17, and C stays.
    board = boardOf({"A         ", "IIIIIIIIII", "B         ", "OOOOOOOOOO", "C         "});
    // A marker in the very top row shows that the fall reaches the whole board: it ends in row 2,
    // and the two rows opened above it must be blank.
    board[0][9] = 'T';
    EXPECT_EQ(findFullRows(board), (std::vector<int>{16, 18}));
    removeRows(board, {16, 18});
    EXPECT_EQ(rowText(board, 19), "C         ");
    EXPECT_EQ(rowText(board, 18), "B         ");
    EXPECT_EQ(rowText(board, 17), "A         ");
    EXPECT_EQ(rowText(board, 2), "         T");
    EXPECT_EQ(rowText(board, 1), "          ");
    EXPECT_EQ(rowText(board, 0), "          ");
}

TEST(TetrisGravity, DelayByLevelAndEveryPassCounts) {
    // The listed delays follow 9 minus the level, but never drop below 2, which level 7 reaches
    // first.
    for (auto [level, delay] : {std::pair{1, 8}, {2, 7}, {3, 6}, {6, 3}, {7, 2}, {8, 2}, {30, 2}})
        EXPECT_EQ(gravityDelay(level), delay) << level;

    // Seven passes leave the piece in place and the eighth moves it down and resets the count. Odd
    // passes send a key without a meaning and even ones no key, so both must advance the count
    // alike.
    Game game = gameWith(1);
    for (int pass_ = 1; pass_ < 8; ++pass_)
        pass(game, pass_ % 2 ? 'x' : screen_io::KEY_NONE, ZEROS);
    EXPECT_EQ(game.current.y, 0);
    pass(game, screen_io::KEY_NONE, ZEROS);
    EXPECT_EQ(game.current.y, 1);
    EXPECT_EQ(game.tick, 0);

    // Five passes are already counted when the soft drop comes. Had the count been kept, gravity
    // would act within the next three passes; instead seven more leave y at 2 and the eighth
    // brings it to 3.
    for (int pass_ = 0; pass_ < 5; ++pass_) pass(game, screen_io::KEY_NONE, ZEROS);
    pass(game, screen_io::KEY_DOWN, ZEROS);  // a soft drop restarts the count
    EXPECT_EQ(game.current.y, 2);
    for (int pass_ = 0; pass_ < 7; ++pass_) pass(game, screen_io::KEY_NONE, ZEROS);
    EXPECT_EQ(game.current.y, 2);
    pass(game, screen_io::KEY_NONE, ZEROS);
    EXPECT_EQ(game.current.y, 3);
}

TEST(TetrisGravity, HardDropLocksAndBringsTheNextPieceInTheSamePass) {
    // The O at x 3 fills columns 4-5 and drops to rows 18-19. In that same pass the waiting type 4
    // becomes current, and the single draw, 5, refills `next`.
    Game game = gameWith(1, 4);
    pass(game, ' ', scriptedRandom({5}));
    EXPECT_EQ(rowText(game.board, 18), "    OO    ");
    EXPECT_EQ(rowText(game.board, 19), "    OO    ");
    EXPECT_EQ(game.current.type, 4);
    EXPECT_EQ(game.current.y, 0);
    EXPECT_EQ(game.next.type, 5);
    EXPECT_EQ(game.tick, 0);
    EXPECT_FALSE(game.toppedOut);
}

// The score is the value for the number of rows times the level reached after adding them. Four
// rows after 27 lines make 31, so level 4, and 800 times 4 gives 3200; two rows after 8 make 10,
// so level 2 and 600.
TEST(TetrisScoring, RowsAtOnceAndTheLevelRaisedBeforeItsOwnScore) {
    struct Case {
        int rows, linesBefore;
        std::int64_t score;
        int level;
    };
    const Case cases[] = {{1, 0, 100, 1}, {2, 0, 300, 1}, {3, 0, 500, 1},
                          {4, 0, 800, 1}, {2, 8, 600, 2}, {4, 27, 3200, 4}};
    for (const Case& c : cases) {
        Game game = gameWith(0);
        game.lines = c.linesBefore;
        // The starting level has to agree with the line count, one level for every ten lines, or
        // the case would begin in a state that play does not reach.
        game.level = c.linesBefore / 10 + 1;
        std::vector<std::string> rows(c.rows, "IIIIIIIII ");
        game.board = boardOf(rows);
        game.current = {0, 1, 7, 0};  // upright I into the gap at column 9
        std::vector<int> flashed;
        // The callback is handed the list of full rows, copied here so that its length can be
        // checked after the pass.
        pass(game, ' ', ZEROS, [&](Game&, const std::vector<int>& full) { flashed = full; });
        EXPECT_EQ(game.score, c.score) << c.rows << " rows after " << c.linesBefore;
        EXPECT_EQ(game.level, c.level);
        EXPECT_EQ(game.lines, c.linesBefore + c.rows);
        EXPECT_EQ(static_cast<int>(flashed.size()), c.rows);
    }
    // Five rows at once score the same as four.
    EXPECT_EQ(lineScore(5, 1), 800);
}

TEST(TetrisGame, ToppingOutPauseAndQuitKeys) {
    Game game = gameWith(1, 1);
    game.board[1][4] = 'Z';  // the next O's place is taken
    game.current = {0, 0, 3, 15};
    pass(game, ' ', ZEROS);
    EXPECT_TRUE(game.toppedOut);

    Game escaped = gameWith(1);
    pass(escaped, screen_io::KEY_ESCAPE, ZEROS);  // a lone Escape only counts as a pass
    EXPECT_EQ(escaped.current.x, 3);
    EXPECT_EQ(escaped.current.rotation, 0);
    EXPECT_EQ(escaped.tick, 1);

    Game paused = gameWith(1);
    // Neither the pausing pass nor any pass while paused counts towards gravity: the tick stays 0
    // through fifty passes, far more than the eight that would cause a fall. The pass that resumes
    // does count, hence the tick of 1 below.
    pass(paused, 'p', ZEROS);
    for (int key : {screen_io::KEY_LEFT, int(' '), screen_io::KEY_DOWN, screen_io::KEY_NONE, 27})
        for (int i = 0; i < 10; ++i) pass(paused, key, ZEROS);
    EXPECT_EQ(paused.current.x, 3);
    EXPECT_EQ(paused.current.y, 0);
    EXPECT_EQ(paused.tick, 0);
    EXPECT_NE(drawScreen(paused).find("|  *** PAUSED ***\x1b[K"), std::string::npos);
    pass(paused, 'P', ZEROS);
    EXPECT_FALSE(paused.paused);
    EXPECT_EQ(paused.tick, 1);

    for (int key : {int('q'), int('Q'), 3, screen_io::KEY_ENDED}) {
        Game playing = gameWith(1);
        // One of the keys is tried on a paused game, since quitting has to work there too.
        playing.paused = key == 'Q';
        pass(playing, key, ZEROS);
        EXPECT_TRUE(playing.quit) << key;
    }
}

TEST(TetrisScreen, BoardPieceAndSidePanel) {
    Game game = gameWith(2, 0);  // T falling, I next
    game.board = boardOf({"S         "});
    game.score = 1200;
    game.level = 3;
    game.lines = 21;
    std::vector<std::string> shown = screenLines(drawScreen(game));
    ASSERT_EQ(shown.size(), 22u);
    const std::string rule = "+" + std::string(20, '-') + "+";
    const std::string blank = "|" + std::string(20, ' ') + "|";
    EXPECT_EQ(shown[0], "\x1b[H" + rule + "  TETRIS\x1b[K");
    EXPECT_EQ(shown[1], blank + "  (ondrix edition)\x1b[K");
    EXPECT_EQ(shown[2], "|" + std::string(8, ' ') + "TT" + std::string(10, ' ') + "|\x1b[K");
    EXPECT_EQ(shown[3],
              "|" + std::string(6, ' ') + "TTTTTT" + std::string(8, ' ') + "|  score: 1200\x1b[K");
    EXPECT_EQ(shown[4], blank + "  level: 3\x1b[K");
    EXPECT_EQ(shown[5], blank + "  lines: 21\x1b[K");
    EXPECT_EQ(shown[6], blank + "\x1b[K");
    EXPECT_EQ(shown[7], blank + "  next:\x1b[K");
    EXPECT_EQ(shown[8], blank + "          \x1b[K");
    EXPECT_EQ(shown[9], blank + "  IIIIIIII\x1b[K");
    EXPECT_EQ(shown[10], blank + "          \x1b[K");
    EXPECT_EQ(shown[13], blank + "  controls:\x1b[K");
    EXPECT_EQ(shown[14], blank + "  arrows - move/spin\x1b[K");
    EXPECT_EQ(shown[15], blank + "  down - soft drop\x1b[K");
    EXPECT_EQ(shown[16], blank + "  space - hard drop\x1b[K");
    EXPECT_EQ(shown[17], blank + "  q - quit\x1b[K");
    EXPECT_EQ(shown[18], blank + "  p - pause\x1b[K");
    EXPECT_EQ(shown[19], blank + "\x1b[K");
    EXPECT_EQ(shown[20], "|SS" + std::string(18, ' ') + "|\x1b[K");
    EXPECT_EQ(shown[21], rule + "\x1b[K");
}

TEST(TetrisTerminal, PauseMoveDropAndQuit) {
    TmuxScreen screen;
    // The terminal settings are taken before the game starts and compared after game mode is left,
    // to show that they were restored.
    std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "Play Tetris"));
    ASSERT_TRUE(screen.waitFor("  (ondrix edition)"));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "0");  // no cursor blinking under the board
    EXPECT_EQ(screen.row(0), "+" + std::string(20, '-') + "+  TETRIS");
    const std::string blank = "|" + std::string(20, ' ') + "|";
    // The falling piece may cover the board's first rows; the panel sits right of it.
    EXPECT_EQ(screen.row(3).substr(21), "|  score: 0");
    EXPECT_EQ(screen.row(4).substr(21), "|  level: 1");
    EXPECT_EQ(screen.row(5).substr(21), "|  lines: 0");
    // This compares the whole line, so it needs the piece to be still above board row 6. From its
    // spawn place that takes at least four falls, or 32 passes at level 1.
    EXPECT_EQ(screen.row(7), blank + "  next:");
    EXPECT_EQ(screen.row(21), "+" + std::string(20, '-') + "+");
    // If the last byte of the F1 sequence were read as a P, it would pause the game and the real p
    // would resume it, so the wait below would fail.
    screen.keys({"F1", "F2", "p"});  // ESC O P and ESC O Q neither pause nor quit
    ASSERT_TRUE(screen.waitFor("  *** PAUSED ***"));
    screen.keys({"p", "Left", "Left", "Left", "Space"});
    ASSERT_TRUE(screen.waitFor("  (ondrix edition)"));
    // The dropped piece lands on the floor, left of the middle.
    auto landed = [&] {
        // Screen row 20 is the board's bottom row. Three steps left bring x from 3 to 0, so the
        // piece stays within columns 0-3; text position 11 is where column 5 begins, and from
        // there on the row must be blank.
        std::string floor = screen.row(20);
        return floor != blank && floor.substr(11) == std::string(10, ' ') + "|";
    };
    // The screen updates some time after the keys are sent, so this polls up to 100 times at 50 ms
    // intervals before the check below reports the final state.
    for (int poll = 0; poll < 100 && !landed(); ++poll) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(landed()) << screen.screen();
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("quit tetris. final score: 0"));
    ASSERT_TRUE(screen.waitFor("GAME> "));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
    ASSERT_TRUE(leaveGameMode(screen, "GAME> games"));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(TetrisTerminal, ToppingOutShowsTheLevelAndTheDropsLeftOverAreDiscarded) {
    TmuxScreen screen;
    ASSERT_TRUE(startGame(screen, "PLAY TETRIS"));
    ASSERT_TRUE(screen.waitFor("  TETRIS"));
    // Unmoved pieces all cover column 4, so each drop raises the pile there and at most 20 can
    // lock; 60 spaces are therefore enough, with many left over. The pile stays within columns
    // 3-6, so no row fills and the result is score 0 at level 1.
    screen.type(std::string(60, ' '));
    ASSERT_TRUE(screen.waitFor("topped out. final score: 0 (made it to level 1)"));
    ASSERT_TRUE(screen.waitFor("GAME> "));
    screen.typeLine("games");
    EXPECT_TRUE(screen.waitFor("GAME> games\n"));  // no spaces were left in front of it
    EXPECT_TRUE(screen.waitFor("coming soon..."));
}
