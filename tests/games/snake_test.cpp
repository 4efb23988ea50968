// Snake's rules as state changes, and the game as seen in a terminal.
#include "games/snake.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>

#include "base/screen_io.hpp"
#include "support/game_screen.hpp"
#include "support/random_source.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::snake::detail;
using namespace testing_support;
namespace screen_io = ondrix::screen_io;

namespace {

Game gameOf(std::vector<Point> body, char direction, Point food = {0, 0}) {
    Game game;
    game.snake = std::move(body);
    game.direction = direction;
    game.food = food;
    return game;
}

// Screen column and row of the first `mark`, or (-1, -1).
Point find(const std::vector<std::string>& rows, char mark) {
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (std::size_t column = rows[row].find(mark); column != std::string::npos)
            return {static_cast<int>(column), static_cast<int>(row)};
    return {-1, -1};
}

// Polls the screen until the head sits above the body's first cell: the snake heads up.
bool waitForHeadingUp(const TmuxScreen& screen) {
    for (int poll = 0; poll < 300; ++poll) {
        std::vector<std::string> shown = rowsOf(screen.screen());
        Point head = find(shown, 'O');
        if (head.y >= 0 && head.y + 1 < static_cast<int>(shown.size()) &&
            shown[head.y + 1].size() > static_cast<std::size_t>(head.x) &&
            shown[head.y + 1][head.x] == 'o')
            return true;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the snake never headed up:\n" << screen.screen();
    return false;
}

// Where the head is once it has moved from `from`.
Point headMovedFrom(const TmuxScreen& screen, Point from) {
    for (int poll = 0; poll < 300; ++poll) {
        Point head = find(rowsOf(screen.screen()), 'O');
        if (head.y >= 0 && !(head == from)) return head;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the snake stood still:\n" << screen.screen();
    return from;
}

}  // namespace

TEST(SnakeRules, StartStateAndFoodNeverOnTheSnake) {
    // The first two draws land on the snake and are drawn again.
    Game game = newGame(scriptedRandom({15, 10, 43, 30, 7, 3}));
    EXPECT_EQ(game.snake, (std::vector<Point>{{15, 10}, {14, 10}, {13, 10}}));
    EXPECT_EQ(game.direction, 'd');
    EXPECT_EQ(game.score, 0);
    EXPECT_TRUE(game.alive);
    EXPECT_EQ(game.food, (Point{7, 3}));
}

TEST(SnakeRules, KeysTurnButNeverReverse) {
    struct Case {
        char heading;
        int key;
        char after;
    };
    const Case cases[] = {
        {'d', 'a', 'd'},
        {'d', screen_io::KEY_LEFT, 'd'},
        {'d', 'W', 'w'},
        {'d', screen_io::KEY_DOWN, 's'},
        {'w', 's', 'w'},
        {'w', 'A', 'a'},
        {'s', 'w', 's'},
        {'s', screen_io::KEY_RIGHT, 'd'},
        {'a', 'D', 'a'},
        {'a', screen_io::KEY_UP, 'w'},
        {'a', 'x', 'a'},
        {'a', screen_io::KEY_ESCAPE, 'a'},
        {'a', screen_io::KEY_NONE, 'a'},
    };
    for (const Case& c : cases) {
        Game game = gameOf({{5, 5}, {6, 5}}, c.heading);
        applyKey(game, c.key);
        EXPECT_EQ(game.direction, c.after) << c.heading << " then " << c.key;
        EXPECT_TRUE(game.alive);
    }
    for (int key : {int('q'), int('Q'), screen_io::KEY_ENDED}) {
        Game game = gameOf({{5, 5}}, 'd');
        applyKey(game, key);
        EXPECT_FALSE(game.alive) << key;
    }
}

// A tick takes the first key that turns or quits; the repeats of a held key, the reverse and
// keys without a meaning are dropped on the way, and what follows the taken key stays queued.
TEST(SnakeKeys, ATickTakesTheFirstKeyThatCountsAndDropsTheRest) {
    struct Case {
        char heading;
        bool paused;
        std::deque<int> queued;
        int taken;
        std::size_t left;
    };
    const int NONE = screen_io::KEY_NONE;
    const Case cases[] = {
        {'d', false, {'d', 'd', 'D', screen_io::KEY_RIGHT, 'w', 's'}, 'w', 1},
        {'d', false, {'a', screen_io::KEY_LEFT, 'x', screen_io::KEY_ESCAPE, 'S'}, 'S', 0},
        {'d', false, {'d', 'd', 'd'}, NONE, 0},
        {'d', false, {}, NONE, 0},
        {'w', false, {screen_io::KEY_UP, screen_io::KEY_DOWN, 'q', 'a'}, 'q', 1},
        {'a', false, {'a', screen_io::KEY_ENDED}, screen_io::KEY_ENDED, 0},
        {'a', false, {screen_io::KEY_UP, screen_io::KEY_DOWN}, screen_io::KEY_UP, 1},
        {'a', true, {'a', 'w'}, 'a', 1},  // paused: any key plays on
    };
    for (const Case& c : cases) {
        Game game = gameOf({{5, 5}, {6, 5}}, c.heading);
        game.paused = c.paused;
        std::deque<int> queue = c.queued;
        auto next = [&queue] {
            if (queue.empty()) return screen_io::KEY_NONE;
            int key = queue.front();
            queue.pop_front();
            return key;
        };
        EXPECT_EQ(takeKey(game, next), c.taken) << c.heading << " " << c.queued.size();
        EXPECT_EQ(queue.size(), c.left) << c.heading << " " << c.queued.size();
    }
}

TEST(SnakeKeys, PausedTheSnakeStandsUntilAnyKey) {
    Game game = gameOf({{5, 5}, {4, 5}}, 'd', {20, 9});
    game.paused = true;
    update(game, scriptedRandom());
    EXPECT_EQ(game.snake.front(), (Point{5, 5}));
    EXPECT_NE(frame(game).find("\nPAUSED: any key plays on\nQ = Quit\n"), std::string::npos);
    applyKey(game, screen_io::KEY_NONE);
    EXPECT_TRUE(game.paused);
    applyKey(game, 'x');
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(game.direction, 'd');
    update(game, scriptedRandom());
    EXPECT_EQ(game.snake.front(), (Point{6, 5}));
    EXPECT_EQ(frame(game).find("PAUSED"), std::string::npos);
}

TEST(SnakeRules, MovingIntoTheCellTheTailIsLeavingEndsTheGame) {
    // A ring of four: the head at (5,5) heads down onto the tail at (5,6).
    Game game = gameOf({{5, 5}, {6, 5}, {6, 6}, {5, 6}}, 's');
    update(game, scriptedRandom());
    EXPECT_FALSE(game.alive);
    EXPECT_EQ(game.snake.size(), 4u);
}

TEST(SnakeRules, EatingGrowsByExactlyOneAndTheNewFoodAvoidsTheSnake) {
    Game game = gameOf({{5, 5}, {4, 5}, {3, 5}}, 'd', {6, 5});
    update(game, scriptedRandom({6, 5, 3, 5, 20, 9}));
    EXPECT_TRUE(game.alive);
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.snake, (std::vector<Point>{{6, 5}, {5, 5}, {4, 5}, {3, 5}}));
    EXPECT_EQ(game.food, (Point{20, 9}));
    update(game, scriptedRandom());
    EXPECT_EQ(game.snake, (std::vector<Point>{{7, 5}, {6, 5}, {5, 5}, {4, 5}}));
}

TEST(SnakeRules, EveryBorderKillsButTheEdgesAreFree) {
    struct Case {
        Point head;
        char heading;
        bool alive;
    };
    const Case cases[] = {{{0, 7}, 'a', false},  {{29, 7}, 'd', false}, {{8, 0}, 'w', false},
                          {{8, 19}, 's', false}, {{3, 0}, 'd', true},   {{29, 4}, 's', true},
                          {{28, 19}, 'd', true}, {{0, 1}, 'w', true}};
    for (const Case& c : cases) {
        Game game = gameOf({c.head}, c.heading, {15, 15});
        update(game, scriptedRandom());
        EXPECT_EQ(game.alive, c.alive) << c.head.x << "," << c.head.y << " " << c.heading;
        EXPECT_EQ(game.snake.front() == c.head, !c.alive);
    }
}

TEST(SnakeRules, FillingTheWholeFieldEndsTheGameInsteadOfSeekingFood) {
    // Row by row, turning at each end: the snake covers all but the last cell, which holds food.
    std::vector<Point> path;
    for (int y = 0; y < HEIGHT; ++y)
        for (int i = 0; i < WIDTH; ++i) path.push_back({y % 2 == 0 ? i : WIDTH - 1 - i, y});
    Point last = path.back();
    path.pop_back();
    Game game = gameOf({path.rbegin(), path.rend()}, 'a', last);
    int draws = 0;
    update(game, [&draws] {
        if (++draws > 10000) throw std::runtime_error("no free cell to find");
        return 0;
    });
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.snake.size(), std::size_t(WIDTH * HEIGHT));
    EXPECT_FALSE(game.alive);
}

TEST(SnakeScreen, FrameAndGameOverText) {
    Game game = gameOf({{0, 0}, {1, 0}, {1, 1}}, 'w', {29, 19});
    game.score = 12;
    std::string shown = frame(game);
    const std::string border(32, '#');
    std::string expected = "Score: 12\n\n" + border + "\n#Oo" + std::string(28, ' ') + "#\n# o" +
                           std::string(28, ' ') + "#\n";
    for (int row = 2; row < 19; ++row) expected += "#" + std::string(30, ' ') + "#\n";
    expected += "#" + std::string(29, ' ') + "@#\n" + border +
                "\n\nControls: WASD or Arrow Keys\nQ = Quit\n";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(gameOverText(12),
              "=============================\n        GAME OVER\n         NOOOOOB\n"
              "=============================\n\nFinal score: 12\n\nPress ENTER to continue...");
}

// Rows are rewritten in place and erased to their ends; only a whole redraw clears.
TEST(SnakeScreen, TickOutputClearsOnlyWhenWhole) {
    const std::string rows = "\x1b[HScore: 1\x1b[K\n\x1b[K\n#o#\x1b[K\n\x1b[J";
    EXPECT_EQ(tickOutput("Score: 1\n\n#o#\n", false), rows);
    EXPECT_EQ(tickOutput("Score: 1\n\n#o#\n", true), "\x1b[2J" + rows);
}

TEST(SnakeTerminal, PlayQuitAndEnterBackToGameMode) {
    TmuxScreen screen(tallPane());
    std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "play snake"));
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    EXPECT_EQ(screen.row(0).substr(0, 7), "Score: ");
    EXPECT_EQ(screen.row(2), std::string(32, '#'));
    EXPECT_EQ(screen.row(23), std::string(32, '#'));
    EXPECT_EQ(screen.row(25), "Controls: WASD or Arrow Keys");
    screen.keys({"Up"});
    ASSERT_TRUE(waitForHeadingUp(screen));
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue..."));
    EXPECT_EQ(screen.row(0), "=============================");
    EXPECT_EQ(screen.row(1), "        GAME OVER");
    EXPECT_EQ(screen.row(2), "         NOOOOOB");
    EXPECT_EQ(screen.row(3), "=============================");
    EXPECT_EQ(screen.row(5).substr(0, 13), "Final score: ");
    screen.type("ok");
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue...ok"));  // echoed: line mode again
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
    ASSERT_TRUE(leaveGameMode(screen, "GAME> games\n"));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(SnakeTerminal, TwoKeysInOneTickTakeTwoTicks) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "Play snake"));
    ASSERT_TRUE(screen.waitFor("Controls: WASD or Arrow Keys"));
    // Taken together, up-then-left would turn the head back into the body at once.
    screen.type("wa");
    ASSERT_TRUE(screen.waitFor("Oo"));
    screen.waitFor("Final score: ", 20s);
}

// Auto-repeats of a held key come about 30 a second, three a tick: they must not queue up
// ahead of the turn that follows them (the snake would run into the wall first).
TEST(SnakeTerminal, AHeldKeyDoesNotHoldUpTheNextTurn) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "play snake"));
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    std::vector<std::string> held(20, "Right");
    held.push_back("Up");
    screen.keys(held);
    ASSERT_TRUE(waitForHeadingUp(screen));
    EXPECT_EQ(screen.screen().find("GAME OVER"), std::string::npos);
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("Press ENTER to continue..."));
}

// Esc alone is a key of its own once nothing follows it for a moment: the game goes on, and
// the next key is a key, not the rest of a sequence.
TEST(SnakeTerminal, ALoneEscapeNeitherFreezesTheGameNorSwallowsTheNextKey) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "play snake"));
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    Point head = find(rowsOf(screen.screen()), 'O');
    screen.keys({"Escape"});
    head = headMovedFrom(screen, head);
    headMovedFrom(screen, head);
    screen.keys({"w"});
    ASSERT_TRUE(waitForHeadingUp(screen));
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("Press ENTER to continue..."));
}
