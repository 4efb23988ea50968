// Snake's rules as state changes, and the game as seen in a terminal.
#include "games/snake.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "games/game_io.hpp"
#include "random_script.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::snake::detail;
using namespace testing_support;
namespace game_io = ondrix::game_io;

namespace {

Game gameOf(std::vector<Point> body, char direction, Point food = {0, 0}) {
    Game game;
    game.snake = std::move(body);
    game.direction = direction;
    game.food = food;
    return game;
}

TmuxOptions tallPane() {
    TmuxOptions options;
    options.rows = 30;  // the frame is 27 lines high
    return options;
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
        {'d', game_io::KEY_LEFT, 'd'},
        {'d', 'W', 'w'},
        {'d', game_io::KEY_DOWN, 's'},
        {'w', 's', 'w'},
        {'w', 'A', 'a'},
        {'s', 'w', 's'},
        {'s', game_io::KEY_RIGHT, 'd'},
        {'a', 'D', 'a'},
        {'a', game_io::KEY_UP, 'w'},
        {'a', 'x', 'a'},
        {'a', game_io::KEY_ESCAPE, 'a'},
        {'a', game_io::KEY_NONE, 'a'},
    };
    for (const Case& c : cases) {
        Game game = gameOf({{5, 5}, {6, 5}}, c.heading);
        applyKey(game, c.key);
        EXPECT_EQ(game.direction, c.after) << c.heading << " then " << c.key;
        EXPECT_TRUE(game.alive);
    }
    for (int key : {int('q'), int('Q'), game_io::KEY_ENDED}) {
        Game game = gameOf({{5, 5}}, 'd');
        applyKey(game, key);
        EXPECT_FALSE(game.alive) << key;
    }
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

TEST(SnakeTerminal, PlayQuitAndEnterBackToGameMode) {
    TmuxScreen screen(tallPane());
    std::string before = screen.outerStty();
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("game");
    ASSERT_TRUE(screen.waitFor("GAME> "));
    screen.typeLine("play snake");
    ASSERT_TRUE(screen.waitFor("Controls: WASD or Arrow Keys"));
    EXPECT_TRUE(screen.waitFor("Q = Quit"));
    EXPECT_EQ(screen.row(0), "Score: 0");
    EXPECT_EQ(screen.row(2), std::string(32, '#'));
    EXPECT_EQ(screen.row(23), std::string(32, '#'));
    screen.keys({"Up"});
    // Heading up: the head sits above the body's first cell.
    auto headingUp = [&] {
        std::string shown = screen.screen();
        std::size_t head = shown.find('O');
        std::size_t below = shown.find('\n', head);
        std::size_t column = head - shown.rfind('\n', head);
        return head != std::string::npos && shown.size() > below + column &&
               shown[below + column] == 'o';
    };
    bool turned = false;
    for (int poll = 0; poll < 100 && !(turned = headingUp()); ++poll)
        std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(turned) << screen.screen();
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue..."));
    EXPECT_EQ(screen.row(0), "=============================");
    EXPECT_EQ(screen.row(1), "        GAME OVER");
    EXPECT_EQ(screen.row(2), "         NOOOOOB");
    EXPECT_EQ(screen.row(3), "=============================");
    EXPECT_EQ(screen.row(5), "Final score: 0");
    screen.type("ok");
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue...ok"));  // echoed: line mode again
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
    screen.typeLine("games");
    EXPECT_TRUE(screen.waitFor("GAME> games\n"));
    screen.keys({"C-d"});
    ASSERT_TRUE(screen.waitFor("$ "));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(SnakeTerminal, TwoKeysInOneTickTakeTwoTicks) {
    TmuxScreen screen(tallPane());
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("game");
    screen.typeLine("Play snake");
    ASSERT_TRUE(screen.waitFor("Controls: WASD or Arrow Keys"));
    // Taken together, up-then-left would turn the head back into the body at once.
    screen.type("wa");
    ASSERT_TRUE(screen.waitFor("Oo"));
    screen.waitFor("Final score: ", 20s);
}
