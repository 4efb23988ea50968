// Pong's screens as text: what a terminal shows after the bytes the renderer sends.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "games/pong.hpp"

using namespace ondrix;
using namespace ondrix::pong::detail;

namespace {

// Just enough of a terminal for these screens: cursor moves, clears and inverse video.
class Screen {
  public:
    // A test picks a fill that the renderer would not send, such as 'x', to tell cells written as
    // blanks from cells that no output touched.
    explicit Screen(char fill = ' ')
        : cells_(ROWS, std::string(COLS, fill)), inverse_(ROWS, std::vector<bool>(COLS)) {}

    // Walks the bytes once, storing plain characters at the cursor and handing each escape
    // sequence to command(). It understands sequences that start with ESC and "[" and end in H, J,
    // K or m. Another final letter would not stop the search below, which would run on into the
    // text that follows.
    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\x1b') {
                put(bytes[i]);
                continue;
            }
            // Starting at i + 2 skips ESC and "[". For "\x1b[5;10H" the final byte is H and params
            // becomes "5;10".
            std::size_t end = bytes.find_first_of("HJKm", i + 2);
            std::string params = bytes.substr(i + 2, end - i - 2);
            command(bytes[end], params);
            // Leaves i on the final byte, so the loop's own increment moves to the first byte
            // after the sequence.
            i = end;
        }
    }
    // Row and column from 1, as the terminal counts them.
    std::string text(int row, int col, int length) const {
        // substr cuts the result short at the right edge, while a row outside 1 to 40 is not
        // checked and must not be asked for.
        return cells_[row - 1].substr(col - 1, length);
    }
    bool inverse(int row, int col) const { return inverse_[row - 1][col - 1]; }

  private:
    // Must be larger than everything drawn, because put() neither wraps nor checks bounds. The
    // frame's right border is at column 74 and the lowest text tested is on row 33.
    static constexpr int ROWS = 40, COLS = 90;

    void put(char c) {
        cells_[row_][col_] = c;
        // Each cell keeps the mode that was on when it was written, so switching inverse video off
        // later does not change cells already drawn.
        inverse_[row_][col_] = inverseOn_;
        ++col_;
    }
    void command(char final, const std::string& params) {
        // Moves must carry both numbers, since std::stoi throws on empty text. The stored position
        // counts from 0, so "5;10" becomes row 4, column 9.
        if (final == 'H') {
            std::size_t semi = params.find(';');
            row_ = std::stoi(params.substr(0, semi)) - 1;
            col_ = std::stoi(params.substr(semi + 1)) - 1;
        } else if (final == 'J') {
            // Clears the whole screen whatever the parameter is, and leaves the cursor where it
            // was, so the output has to move it before writing.
            for (auto& row : cells_) row.assign(COLS, ' ');
        } else if (final == 'K') {
            // Erases from the cursor's own cell to the end of the row. The cursor does not move.
            cells_[row_].replace(col_, COLS - col_, COLS - col_, ' ');
        } else if (params == "7") {
            inverseOn_ = true;
        } else if (params == "27") {
            inverseOn_ = false;
        }
    }

    std::vector<std::string> cells_;
    std::vector<std::vector<bool>> inverse_;
    int row_ = 0, col_ = 0;
    bool inverseOn_ = false;
};

// Returns just what this one call sent. render() takes the game by mutable reference and compares
// against what it drew before, so a second call on an unchanged game gives an empty string. Tests
// rely on this by drawing once to set the baseline.
std::string draw(Game& game) {
    std::ostringstream out;
    render(game, out);
    return out.str();
}

// Playfield rows (from 0) that a piece of output rewrote.
std::set<int> rowsSent(const std::string& bytes) {
    std::set<int> rows;
    // Every playfield row starts at terminal column 4, so a move to that column marks a rewritten
    // row. Terminal row 11 is field row 0, hence the 11 taken off below: a move to "\x1b[20;4H"
    // counts as row 9.
    static const std::regex move("\x1b\\[(\\d+);4H");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), move), end; it != end; ++it)
        rows.insert(std::stoi((*it)[1]) - 11);
    return rows;
}

// A match in `state` with the ball still at the centre and nothing random on screen.
Game game(GameState state, Difficulty difficulty = Difficulty::Normal) {
    Game game([] { return 50; });
    // The state has to be set after this call, because resetMatch puts the match into Countdown.
    resetMatch(game, difficulty);
    game.state = state;
    return game;
}

// A glyph as the terminal shows it at scale 1.
std::vector<std::string> shown(char c) {
    // Glyph rows use '.' for an unlit cell, which reaches the terminal as a space. The conversion
    // lets tests compare with the font itself instead of repeating letter shapes.
    std::vector<std::string> rows;
    for (const char* row : findGlyph(c)) {
        std::string text = row;
        for (char& cell : text) cell = cell == '#' ? '#' : ' ';
        rows.push_back(text);
    }
    return rows;
}

// A field cell as the terminal shows it.
std::string cell(const Screen& screen, int row, int col) {
    // Field row 0, column 0 is terminal row 11, column 4, just inside the frame's top left corner.
    return screen.text(11 + row, 4 + col, 1);
}

}  // namespace

// A glyph is 5 columns wide with a 1 column gap, so n letters take (6n - 1) * scale columns.
// "PAUSED" takes 35, and (70 - 35) / 2 gives 17 after rounding down. "IMPOSSIBLE" at scale 2 takes
// 118, more than the 70 columns of the field, so its start is negative.
TEST(PongFont, MetricsCentreTextAndLines) {
    struct Case {
        std::string text;
        int scale, x;
    };
    for (Case c : {Case{"PAUSED", 1, 17}, Case{"GOAL!", 2, 6}, Case{"GO!", 3, 9}, Case{"7", 3, 27},
                   Case{"PONG", 2, 12}, Case{"YOU WIN!", 1, 11}, Case{"GAME OVER", 1, 8},
                   Case{"IMPOSSIBLE", 2, -24}}) {
        EXPECT_EQ(centeredX(c.text, c.scale), c.x) << c.text << " at " << c.scale;
    }
    // Text is 5 * scale rows high in a field of 20. Halves round up here, unlike the columns: 15
    // spare rows at scale 1 give 8, and 5 spare rows at scale 3 give 3.
    EXPECT_EQ(centeredY(1), 8);
    EXPECT_EQ(centeredY(2), 5);
    EXPECT_EQ(centeredY(3), 3);
}

TEST(PongFont, MissingCharacterIsTheBlankGlyph) {
    for (const char* row : findGlyph('a')) EXPECT_STREQ(row, ".....");
    EXPECT_EQ(findGlyph('a'), findGlyph(' '));
    EXPECT_STREQ(findGlyph('W')[4], ".#.#.");

    // The 'x' fill proves that spaces are really sent for all 5 by 5 cells, and that the row below
    // and the column to the right stay untouched.
    Screen screen('x');
    std::string out;
    drawTextToTerminal(out, "a", 10, 5, 1);
    screen.feed(out);
    for (int row = 5; row < 10; ++row) EXPECT_EQ(screen.text(row, 10, 5), "     ");
    EXPECT_EQ(screen.text(10, 10, 5), "xxxxx");
    EXPECT_EQ(screen.text(5, 15, 1), "x");

    Grid grid = makeBlankGrid();
    drawTextIntoGrid(grid, "a", 0, 0, 2);
    EXPECT_EQ(grid, makeBlankGrid());
}

TEST(PongFont, GridLettersScaleAndClipAtTheEdges) {
    Grid grid = makeBlankGrid();
    drawTextIntoGrid(grid, "GO!", centeredX("GO!", 3), centeredY(3), 3);
    // The bounds start outside the field on the wrong sides, so the first lit cell replaces all
    // four. If nothing were drawn, they would keep these values and the checks would fail.
    int left = 70, right = -1, top = 20, bottom = -1;
    for (int row = 0; row < 20; ++row) {
        for (int col = 0; col < 70; ++col) {
            if (grid[row][col] != '#') continue;
            left = std::min(left, col), right = std::max(right, col);
            top = std::min(top, row), bottom = std::max(bottom, row);
        }
    }
    // 51 columns from 9 to 59; the last glyph, "!" from 45, fills only its middle third.
    EXPECT_EQ(left, 9);
    EXPECT_EQ(right, 45 + 3 * 2 + 2);
    // Five glyph rows at scale 3 make 15 rows, from 3 to 17.
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, 17);

    Grid clipped = makeBlankGrid();
    // Starting at column -2 drops the glyph's first two columns, so its columns 2 to 4 land on
    // field columns 0 to 2. Starting at row 17 leaves room for three of its five rows. The fourth
    // column compared is the blank beside the glyph.
    drawTextIntoGrid(clipped, "8", -2, 17, 1);  // only its top right corner fits
    std::vector<std::string> eight = shown('8');
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(clipped[17 + row].substr(0, 4), eight[row].substr(2) + " ");
    Grid huge = makeBlankGrid();
    drawTextIntoGrid(huge, "IMPOSSIBLE", -24, 5, 2);  // wider than the field: no overrun
    // Writing past an edge must not lengthen the grid or a row, since the rest of the code counts
    // on 20 rows of 70.
    EXPECT_EQ(huge.size(), 20u);
    for (const std::string& row : huge) EXPECT_EQ(row.size(), 70u);
}

TEST(PongPlayfield, FrameHintAndScoreboardStandWhereTheyBelong) {
    struct Case {
        Difficulty difficulty;
        std::string label;
        int col;
    };
    // The label starts at column 3 + (70 - length) / 2. "- EASY -" has 8 characters and starts at
    // 34, "- IMPOSSIBLE -" has 14 and starts at 31.
    for (Case c :
         {Case{Difficulty::Easy, "- EASY -", 34}, Case{Difficulty::Normal, "- NORMAL -", 33},
          Case{Difficulty::Hard, "- HARD -", 34},
          Case{Difficulty::Impossible, "- IMPOSSIBLE -", 31}}) {
        Game match = game(GameState::Countdown, c.difficulty);
        Screen screen;
        screen.feed(draw(match));
        EXPECT_EQ(screen.text(3, c.col, c.label.size()), c.label);
        EXPECT_EQ(screen.text(3, 3, 3), "YOU");
        EXPECT_EQ(screen.text(3, 71, 2), "AI");
        std::string rule = "+" + std::string(70, '-') + "+";
        // The rule is 72 wide: 70 field columns plus a corner at columns 3 and 74, where the side
        // borders also stand.
        EXPECT_EQ(screen.text(10, 3, 72), rule);
        EXPECT_EQ(screen.text(31, 3, 72), rule);
        for (int row = 11; row <= 30; ++row) {
            EXPECT_EQ(screen.text(row, 3, 1), "|");
            EXPECT_EQ(screen.text(row, 74, 1), "|");
        }
        EXPECT_EQ(screen.text(33, 18, 39), "W/S move   P pause   R restart   Q quit");
    }
}

// Two 5 column digits and the gap between them make 11 columns, so "10" fills columns 26 to 36 and
// stays clear of the computer's score at column 45.
TEST(PongPlayfield, ScoreTenIsElevenColumnsWide) {
    Game match = game(GameState::Playing);
    match.player.score = 10;
    match.ai.score = 7;
    Screen screen('x');
    screen.feed(draw(match));
    std::vector<std::string> one = shown('1'), zero = shown('0'), seven = shown('7');
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(screen.text(4 + i, 26, 11), one[i] + " " + zero[i]) << i;
        EXPECT_EQ(screen.text(4 + i, 45, 5), seven[i]) << i;
    }
    // With the 'x' fill, blanks here show that the row under the digits was cleared too.
    EXPECT_EQ(screen.text(9, 26, 11), std::string(11, ' '));
}

// The digit at scale 3 covers field columns 27 to 41 and rows 3 to 17. The dotted centre line runs
// down column 35 on even rows, so it crosses the digit and shows wherever the glyph is unlit.
TEST(PongPlayfield, CountdownDigitCoversTheCentreLine) {
    Game match = game(GameState::Countdown);
    Screen screen;
    screen.feed(draw(match));
    std::vector<std::string> three = shown('3');
    for (int i = 0; i < 15; ++i) {
        std::string expected;
        // Scaling repeats each glyph cell three times across, and i / 3 repeats each glyph row
        // three times down. Field column 35 is then index 8, since 35 - 27 = 8.
        for (char c : three[i / 3]) expected += std::string(3, c);
        if (expected[8] == ' ' && (3 + i) % 2 == 0) expected[8] = ':';  // the line shows through
        EXPECT_EQ(screen.text(11 + 3 + i, 4 + 27, 15), expected) << i;
    }
    EXPECT_EQ(cell(screen, 4, 35), "#");   // the centre line's ":" is covered
    EXPECT_EQ(cell(screen, 18, 35), ":");  // below the digit it shows again
}

TEST(PongPlayfield, PausedAndGoalOverlays) {
    Game paused = game(GameState::Paused);
    Screen screen;
    screen.feed(draw(paused));
    // "PAUSED" starts at field column 17, so index 18 is the centre line at column 35. On row 8
    // the S is unlit there and ":" shows through, while on row 12 the S is lit and hides it.
    EXPECT_EQ(screen.text(11 + 8, 4 + 17, 35), "####   ###  #   # :#### ##### #### ");
    EXPECT_EQ(screen.text(11 + 12, 4 + 17, 35), "#     #   #  ###  ####  ##### #### ");

    Game goal = game(GameState::Goal);
    // Half a second is past the flash after a goal, so the text is drawn without inverse video.
    goal.stateTimer = 0.5f;
    Screen after;
    after.feed(draw(goal));
    EXPECT_EQ(after.text(11 + 5, 4 + 6, 10), "  ########");  // G's top row at scale 2
    EXPECT_EQ(after.text(11 + 6, 4 + 6, 10), "  ########");
}

TEST(PongPlayfield, OnlyChangedRowsAreSentInSteadyPlay) {
    Game match = game(GameState::Playing);
    // This first draw sends the whole screen and becomes the baseline for the comparisons that
    // follow.
    draw(match);
    EXPECT_EQ(draw(match), "");  // nothing moved, nothing sent
    match.ball.y += 1;
    std::string moved = draw(match);
    // The ball covers its own row and one on each side. Moving from row 10 to 11 changes the old
    // rows 9 to 11 and the new rows 10 to 12, four rows together.
    EXPECT_EQ(rowsSent(moved), (std::set<int>{9, 10, 11, 12}));
    EXPECT_EQ(moved.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(moved.find("YOU"), std::string::npos);

    match.ai.score = 1;  // a point redraws the header, not the frame
    std::string scored = draw(match);
    EXPECT_NE(scored.find("YOU"), std::string::npos);
    EXPECT_EQ(scored.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(draw(match), "");

    // Forces all 20 rows out although nothing has changed, which is needed when the terminal no
    // longer shows what was last sent.
    match.fullRedraw = true;
    EXPECT_EQ(rowsSent(draw(match)).size(), 20u);
}

// The cases fit phases of 0.06 s: 0.05 lies in the first, 0.06 in the second, 0.12 in the third
// and 0.2 in the fourth, with the first and third inverted. At 0.25 the flash is over.
TEST(PongPlayfield, FlashSendsEveryRowAndInvertsInAlternatePhases) {
    struct Case {
        float timer;
        bool invert;
        bool allRows;
    };
    for (Case c : {Case{0, true, true}, Case{0.05f, true, true}, Case{0.06f, false, true},
                   Case{0.12f, true, true}, Case{0.2f, false, true}, Case{0.25f, false, false}}) {
        Game goal = game(GameState::Goal);
        // The baseline is drawn after the flash has ended, with the same text on screen. Any row
        // in the next output is therefore sent because of the flash and not because its contents
        // changed.
        goal.stateTimer = 0.3f;
        draw(goal);
        goal.stateTimer = c.timer;
        std::string out = draw(goal);
        // rfind with position 0 tests whether the output starts with the inverse code, which has
        // to come before the first row to affect it.
        EXPECT_EQ(out.rfind("\x1b[7m", 0) == 0, c.invert) << c.timer;
        EXPECT_EQ(out.find("\x1b[27m") != std::string::npos, c.invert) << c.timer;
        EXPECT_EQ(rowsSent(out).size(), c.allRows ? 20u : 0u) << c.timer;
        Screen screen;
        screen.feed(out);
        if (c.allRows) {
            EXPECT_EQ(screen.inverse(11, 4), c.invert) << c.timer;
        }
    }
}

// Draws of 0, 1 and 2 shift the paddles and ball by -1, 0 and +1 columns. At rest the paddles
// stand in columns 2 and 67, which gives 1 and 66 for a shift of -1.
TEST(PongPlayfield, ShakeMovesPaddlesAndBallButNotParticles) {
    struct Case {
        int draw, player, ai;
    };
    for (Case c : {Case{0, 1, 66}, Case{1, 2, 67}, Case{2, 3, 68}}) {
        Game goal = game(GameState::Goal);
        // Replaced after game() has run, so the draws made while resetting the match are not
        // affected.
        goal.random = [&c] { return c.draw; };
        goal.shakeTimer = 0.1f;
        goal.stateTimer = 0.5f;
        // Ball, particle and the paddle row checked are placed so that the large "GOAL!", which
        // covers rows 5 to 14 from column 6 to 63, hides none of them.
        goal.ball = {20, 17, 0, 0, 24};
        goal.particles = {{50, 2, 0.29f}};
        Screen screen;
        screen.feed(draw(goal));
        int shake = c.player - 2;
        EXPECT_EQ(cell(screen, 10, c.player), "#") << c.draw;
        EXPECT_EQ(cell(screen, 10, c.ai), "#") << c.draw;
        EXPECT_EQ(cell(screen, 17, 20 + shake), ".") << c.draw;
        EXPECT_EQ(cell(screen, 16, 20 + shake), ".") << c.draw;
        // The row above the ball's centre has a single lit cell, so it gives the exact column.
        // With a shift of +1 the cell is at 21, and 19 must be blank.
        EXPECT_EQ(cell(screen, 16, 20 - shake), shake == 0 ? "." : " ") << c.draw;
        EXPECT_EQ(cell(screen, 2, 50), "*") << c.draw;
    }
    // Without a running shake timer the paddle stays in column 2, even though the random source
    // would give a shift of -1.
    Game still = game(GameState::Goal);
    still.random = [] { return 0; };
    still.stateTimer = 0.5f;
    Screen screen;
    screen.feed(draw(still));
    EXPECT_EQ(cell(screen, 10, 2), "#");
    EXPECT_EQ(cell(screen, 10, 1), " ");
}

TEST(PongPlayfield, ParticlesFadeAndNeverCoverPaddleOrBall) {
    Game match = game(GameState::Playing);
    match.ball = {20, 10, 40, 0, 40};
    // The first three differ only in column and remaining life, to show the three looks. The
    // others fall on the centre line, a paddle, the ball and outside the field, where a particle
    // must simply not be drawn.
    match.particles = {{10, 1, 0.25f}, {11, 1, 0.15f},  {12, 1, 0.05f}, {35, 2, 0.25f},
                       {2, 8, 0.25f},  {20, 10, 0.25f}, {-3, 1, 0.25f}};
    Screen screen;
    screen.feed(draw(match));
    EXPECT_EQ(cell(screen, 1, 10), "*");
    EXPECT_EQ(cell(screen, 1, 11), ":");
    EXPECT_EQ(cell(screen, 1, 12), ".");
    EXPECT_EQ(cell(screen, 2, 35), "*");   // over the centre line
    EXPECT_EQ(cell(screen, 8, 2), "#");    // not over the paddle
    EXPECT_EQ(cell(screen, 10, 20), "o");  // nor over the ball
}

TEST(PongBallShape, CharacterBySpeedAndClippingAtTheEdges) {
    struct Case {
        float speed;
        char look;
    };
    // The looks change at 30, 42 and 54, and each limit belongs to the faster look: 29.9 still
    // gives '.', 30 gives 'o'.
    for (Case c : {Case{24, '.'}, Case{29.9f, '.'}, Case{30, 'o'}, Case{41.9f, 'o'}, Case{42, 'O'},
                   Case{48, 'O'}, Case{54, '@'}}) {
        Game match;
        match.ball = {30, 10, 0, 0, c.speed};
        Grid grid = makeBlankGrid();
        drawBall(grid, match, 0);
        EXPECT_EQ(grid[10].substr(29, 3), std::string(3, c.look)) << c.speed;
        EXPECT_EQ(grid[9].substr(29, 3), (std::string{' ', c.look, ' '})) << c.speed;
        EXPECT_EQ(grid[11][30], c.look);
    }
    Game corner;
    // The position rounds to column 0, row 0. The cells above and to the left fall outside,
    // leaving the centre, its right neighbour and the one below.
    corner.ball = {-0.3f, 0, 0, 0, 24};
    Grid grid = makeBlankGrid();
    drawBall(grid, corner, 0);
    Grid expected = makeBlankGrid();
    expected[0][0] = expected[0][1] = expected[1][0] = '.';
    EXPECT_EQ(grid, expected);

    // Column 69.6 rounds to 70, just outside the field, and row 19.4 rounds to 19. Only the cell
    // left of the centre still lies inside.
    corner.ball = {69.6f, 19.4f, 0, 0, 24};
    grid = makeBlankGrid();
    drawBall(grid, corner, 0);
    expected = makeBlankGrid();
    expected[19][69] = '.';
    EXPECT_EQ(grid, expected);
}

TEST(PongMenu, FullDrawThenOnlyTheOptions) {
    Game game;
    menu(game);
    std::string first = draw(game);
    Screen screen;
    screen.feed(first);
    // "PONG" at scale 2 starts at column 15, 12 from centring plus 3, and takes rows 3 to 12.
    EXPECT_EQ(screen.text(3, 15, 10), "########  ");
    EXPECT_EQ(screen.text(12, 15, 2), "##");
    EXPECT_EQ(screen.text(16, 23, 8), "  EASY  ");
    EXPECT_EQ(screen.text(18, 23, 10), "> NORMAL  ");
    EXPECT_EQ(screen.text(20, 23, 8), "  HARD  ");
    EXPECT_EQ(screen.text(22, 23, 12), "  IMPOSSIBLE");
    EXPECT_EQ(screen.text(26, 21, 33), "W/S select   SPACE start   Q quit");

    EXPECT_EQ(draw(game), "");
    dispatchKey(game, 's');
    std::string moved = draw(game);
    EXPECT_EQ(moved.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(moved.find("W/S"), std::string::npos);
    // The second output goes onto the same screen, so the title can still be there only if the
    // short redraw left it alone.
    screen.feed(moved);
    EXPECT_EQ(screen.text(18, 23, 10), "  NORMAL  ");
    EXPECT_EQ(screen.text(20, 23, 8), "> HARD  ");
    EXPECT_EQ(screen.text(3, 15, 10), "########  ");  // the title stays
}

TEST(PongEndScreen, BannerScoreAndHintOnceAndBackToMenu) {
    struct Case {
        GameState state;
        int bannerCol;
        std::vector<std::string> first;  // glyphs of the banner's first two letters
    };
    // The banner columns are the centred starts 11 and 8 plus 3. The next letter begins 6 columns
    // further on.
    for (Case c : {Case{GameState::Won, 14, {"#   #", " ### "}},
                   Case{GameState::Lost, 11, {" ####", " ### "}}}) {
        Game end = game(GameState::Playing);
        end.player.score = c.state == GameState::Won ? 10 : 4;
        end.ai.score = c.state == GameState::Won ? 7 : 10;
        // Draws the running match first, so the end screen has to replace a screen that is already
        // full. The redraw flag is set by hand because the test changes the state directly instead
        // of letting update() end the match.
        draw(end);
        end.state = c.state;
        end.fullRedraw = true;
        // Differs from the default selection, so finding EASY highlighted later shows that the
        // choice survived the end screen.
        end.menuSelection = 0;
        Screen screen('x');
        screen.feed(draw(end));
        EXPECT_EQ(screen.text(6, c.bannerCol, 5), c.first[0]);
        EXPECT_EQ(screen.text(6, c.bannerCol + 6, 5), c.first[1]);
        std::string line = "Final score:  YOU " + std::to_string(end.player.score) + "  -  " +
                           std::to_string(end.ai.score) + "  AI";
        // Both lines are 30 characters long, so they start at column 3 + 20 = 23.
        EXPECT_EQ(screen.text(14, 3 + (70 - static_cast<int>(line.size())) / 2, line.size()), line);
        EXPECT_EQ(screen.text(17, 23, 29), "R = back to menu     Q = quit");
        EXPECT_EQ(screen.text(20, 1, 3), "   ");  // the screen was cleared
        EXPECT_EQ(draw(end), "");

        dispatchKey(end, 'r');
        screen.feed(draw(end));
        EXPECT_EQ(screen.text(3, 15, 10), "########  ");
        EXPECT_EQ(screen.text(16, 23, 6), "> EASY");
        EXPECT_EQ(screen.text(18, 23, 8), "  NORMAL");
        EXPECT_EQ(screen.text(26, 21, 3), "W/S");
        // The score line started at this column, so blanks show that the menu cleared the end
        // screen.
        EXPECT_EQ(screen.text(14, 23, 5), "     ");
    }
}
