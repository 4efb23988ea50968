// Snake's rules as state changes, and the game as seen in a terminal.
#include "games/snake.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/screen_io.hpp"
#include "support/game_screen.hpp"
#include "support/random_source.hpp"
#include "support/stub_bin.hpp"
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

// Holds the game between ticks: each tick's clear waits for a ticket from the test, so a
// frame stays on the screen while the test looks at it and keys land between known ticks,
// however loaded the machine is.
class TickGate {
  public:
    TickGate() {
        const std::string ticket = (bin_.dir() / "ticket").string();
        const std::string open = (bin_.dir() / "open").string();
        bin_.add("clear", 0,
                 "until rm '" + ticket + "' 2>/dev/null || [ -e '" + open +
                     "' ]; do sleep 0.02; done\n"
                     "PATH=${PATH#*:} exec clear");
    }

    TmuxOptions pane() const {
        TmuxOptions options = tallPane();
        options.path = bin_.pathFirst();
        return options;
    }

    // Lets `ticks` more frames be drawn and waits until the game is held before the next.
    void step(int ticks = 1) {
        for (int tick = 0; tick < ticks; ++tick) {
            std::ofstream(bin_.dir() / "ticket").put('\n');
            ++granted_;
            auto deadline = std::chrono::steady_clock::now() + 10s;
            while (bin_.calls("clear").size() <= granted_) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the game never ticked";
                std::this_thread::sleep_for(10ms);
            }
        }
    }

    // From now on every clear runs at once.
    void release() { std::ofstream(bin_.dir() / "open").put('\n'); }

  private:
    StubBin bin_;
    std::size_t granted_ = 0;
};

std::vector<std::string> rowsOf(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

// Screen column and row of the first `mark`, or (-1, -1).
Point find(const std::vector<std::string>& rows, char mark) {
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (std::size_t column = rows[row].find(mark); column != std::string::npos)
            return {static_cast<int>(column), static_cast<int>(row)};
    return {-1, -1};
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

TEST(SnakeTerminal, PlayQuitAndEnterBackToGameMode) {
    TickGate gate;
    TmuxScreen screen(gate.pane());
    std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "play snake"));
    gate.step();
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    EXPECT_EQ(screen.row(0), "Score: 0");
    EXPECT_EQ(screen.row(2), std::string(32, '#'));
    EXPECT_EQ(screen.row(23), std::string(32, '#'));
    // Between ticks the terminal is in line mode: the arrow is echoed until the next clear.
    screen.keys({"Up"});
    ASSERT_TRUE(screen.waitFor("Q = Quit\n^[[A"));
    gate.step(2);  // one frame takes the key, the next shows the turn
    EXPECT_TRUE(screen.waitForGone("^[[A"));
    // Heading up: the head sits above the body's first cell.
    std::vector<std::string> shown;
    Point head{-1, -1};
    auto headingUp = [&] {
        shown = rowsOf(screen.screen());
        head = find(shown, 'O');
        return head.y >= 0 && head.y + 1 < static_cast<int>(shown.size()) &&
               shown[head.y + 1].size() > static_cast<std::size_t>(head.x) &&
               shown[head.y + 1][head.x] == 'o';
    };
    bool turned = false;
    for (int poll = 0; poll < 100 && !(turned = headingUp()); ++poll)
        std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(turned) << screen.screen();
    // The tick that reads "q" still moves the head one up, and eats the food if it is there.
    const int reached =
        std::stoi(shown[0].substr(7)) + (find(shown, '@') == Point{head.x, head.y - 1});
    screen.keys({"q"});
    gate.release();
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue..."));
    EXPECT_EQ(screen.row(0), "=============================");
    EXPECT_EQ(screen.row(1), "        GAME OVER");
    EXPECT_EQ(screen.row(2), "         NOOOOOB");
    EXPECT_EQ(screen.row(3), "=============================");
    EXPECT_EQ(screen.row(5), "Final score: " + std::to_string(reached));
    screen.type("ok");
    ASSERT_TRUE(screen.waitFor("Press ENTER to continue...ok"));  // echoed: line mode again
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
    ASSERT_TRUE(leaveGameMode(screen, "GAME> games\n"));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(SnakeTerminal, TwoKeysInOneTickTakeTwoTicks) {
    TickGate gate;
    TmuxScreen screen(gate.pane());
    ASSERT_TRUE(startGame(screen, "Play snake"));
    gate.step();
    ASSERT_TRUE(screen.waitFor("Controls: WASD or Arrow Keys"));
    // Taken together, up-then-left would turn the head back into the body at once.
    screen.type("wa");
    gate.release();
    ASSERT_TRUE(screen.waitFor("Oo"));
    screen.waitFor("Final score: ", 20s);
}

TEST(SnakeTerminal, CtrlCWhileTheScreenIsClearedEndsTheShell) {
    TickGate gate;
    TmuxScreen screen(gate.pane());
    const std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "play snake"));
    gate.step();  // the game now waits inside the next tick's clear
    ASSERT_TRUE(screen.waitFor("Q = Quit"));
    const pid_t ondrix = screen.foregroundProcess();
    screen.keys({"C-c"});
    for (int poll = 0; poll < 200 && screen.foregroundProcess() == ondrix; ++poll)
        std::this_thread::sleep_for(25ms);
    ASSERT_NE(screen.foregroundProcess(), ondrix) << "Ctrl+C was lost";
    EXPECT_EQ(screen.outerStty(), before);
}
