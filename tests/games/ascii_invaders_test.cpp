// The shooter's rules as state changes, and the game as seen in a terminal.
#include "games/ascii_invaders.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "base/screen_io.hpp"
#include "support/game_screen.hpp"
#include "support/random_source.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::ascii_invaders::detail;
using namespace testing_support;
namespace screen_io = ondrix::screen_io;

namespace {

// Plays the shooter both as plain state and as a running program. The earlier cases build a Game
// by hand, drive it with applyKey, update and checkCollisions, and read back its fields or the
// text from render. Random draws come from a script, so each outcome is fixed. update moves things
// and runs the timers, and checkCollisions then settles the hits, so a case about things in motion
// calls them in that order. The last three cases run the real shell in a tmux pane and look at its
// screen, cursor and terminal settings.
const auto ZEROS = scriptedRandom();

// Speed and drift keep Enemy's defaults, so a case about motion sets them itself. The drift timer
// of 100 keeps a redraw of the drift out of cases that last only a few ticks.
Enemy enemyAt(float x, float y, int type = NORMAL, int hp = 1) {
    Enemy enemy;
    enemy.x = x;
    enemy.y = y;
    enemy.type = type;
    enemy.hp = hp;
    enemy.driftTimer = 100;
    return enemy;
}

// Ticks until the next enemy appears, with the field kept clear so nothing lands.
int ticksToSpawn(Game& game) {
    // Nothing bounds this loop: a paused game does not count down to a spawn, so it must be called
    // on a game in play.
    for (int tick = 1;; ++tick) {
        update(game, ZEROS);
        if (!game.enemies.empty()) {
            game.enemies.clear();
            return tick;
        }
    }
}

// Keeps blank lines, so an index is a screen row. A newline at the very end adds no empty entry,
// which the line counts below rely on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(InvadersSpawn, TypeByKillsAndDraw) {
    struct Case {
        int kills, draw, type;
    };
    // Pairs sit on both sides of each threshold. From 200 kills on, draws 0-9 give a boss, 10-29 a
    // tank, 30-54 a fast one and the rest a normal one. The draw of 129 counts as 29, still a tank
    // at 49 kills.
    const Case cases[] = {{0, 0, NORMAL},   {19, 5, NORMAL}, {20, 29, TANK},    {20, 30, NORMAL},
                          {49, 129, TANK},  {50, 24, TANK},  {50, 25, FAST},    {99, 49, FAST},
                          {99, 50, NORMAL}, {100, 5, BOSS},  {100, 6, TANK},    {199, 25, TANK},
                          {199, 26, FAST},  {150, 49, FAST}, {150, 50, NORMAL}, {200, 9, BOSS},
                          {200, 10, TANK},  {500, 29, TANK}, {500, 30, FAST},   {500, 54, FAST},
                          {500, 55, NORMAL}};
    for (const Case& c : cases)
        EXPECT_EQ(pickEnemyType(c.kills, scriptedRandom({c.draw})), c.type)
            << c.kills << " kills, draw " << c.draw;
}

TEST(InvadersSpawn, FirstOnTickThirtyThenGapShrinksWithKillsToEight) {
    Game game;
    EXPECT_EQ(ticksToSpawn(game), 30);
    EXPECT_EQ(ticksToSpawn(game), 40);
    // The expected gaps fit 40 minus one tick per five kills, rounded down, with a floor of 8: 9
    // kills give 40 - 1 = 39, 159 give 40 - 31 = 9, and 900 stay at 8.
    for (auto [kills, gap] : {std::pair{5, 39}, {9, 39}, {100, 20}, {159, 9}, {160, 8}, {900, 8}}) {
        game.kills = kills;
        ticksToSpawn(game);  // the gap in force was set by the previous spawn
        EXPECT_EQ(ticksToSpawn(game), gap) << kills << " kills";
    }
}

TEST(InvadersSpawn, DrawsTypeColumnDriftTimerAndScalesWithKills) {
    Game game;
    game.kills = 250;
    // The order of the draws matters: type, column, drift timer. At 250 kills 15 means a tank, 47
    // wraps over the 40 columns to 7, and 33 wraps to 8, which plus 15 makes a timer of 23.
    spawnEnemy(game, scriptedRandom({15, 47, 33}));
    ASSERT_EQ(game.enemies.size(), 1u);
    const Enemy& tank = game.enemies[0];
    EXPECT_EQ(tank.type, TANK);
    EXPECT_EQ(tank.hp, 2);
    EXPECT_FLOAT_EQ(tank.x, 7.0f);
    EXPECT_FLOAT_EQ(tank.y, 0.0f);
    EXPECT_EQ(tank.drift, 0);
    EXPECT_EQ(tank.driftTimer, 23);
    EXPECT_FLOAT_EQ(tank.speed, 0.12f * 2.0f);
}

// The limit counts bosses on the field, so the enemies must stay in the list between spawns. With
// two there, a draw that would give a boss gives a fast enemy instead, with that type's own hp and
// speed.
TEST(InvadersSpawn, NoThirdBossOnTheField) {
    Game game;
    game.kills = 300;
    spawnEnemy(game, ZEROS);
    EXPECT_EQ(game.enemies.back().type, BOSS);
    EXPECT_EQ(game.enemies.back().hp, 7);
    spawnEnemy(game, ZEROS);
    EXPECT_EQ(game.enemies.back().type, BOSS);
    spawnEnemy(game, ZEROS);
    EXPECT_EQ(game.enemies.back().type, FAST);
    EXPECT_EQ(game.enemies.back().hp, 1);
    EXPECT_FLOAT_EQ(game.enemies.back().speed, 0.4f * 2.2f);
}

TEST(InvadersShots, TankTakesTwoHitsAndEachHitUsesTheBullet) {
    Game game;
    // Positions are rounded, not cut off: 9.6 becomes column 10 and 4.5 becomes row 5. Truncation
    // would put the tank at (9, 4), and the bullet would miss.
    game.enemies = {enemyAt(9.6f, 4.5f, TANK, 2)};  // drawn and hit at (10, 5)
    game.bullets = {{10, 5}, {3, 5}};
    checkCollisions(game);
    ASSERT_EQ(game.enemies.size(), 1u);
    EXPECT_EQ(game.enemies[0].hp, 1);
    EXPECT_TRUE(game.explosions.empty());
    EXPECT_EQ(game.kills, 0);
    ASSERT_EQ(game.bullets.size(), 1u);
    EXPECT_EQ(game.bullets[0].x, 3);

    // Both bullets share the tank's cell, but it has one hit point left. The first one kills it
    // and is used up, so the second must survive.
    game.bullets = {{10, 5}, {10, 5}};
    checkCollisions(game);
    EXPECT_TRUE(game.enemies.empty());
    EXPECT_EQ(game.bullets.size(), 1u);  // the second shot finds nothing left
    EXPECT_EQ(game.kills, 1);
    EXPECT_EQ(game.score, 25);
    ASSERT_EQ(game.explosions.size(), 1u);
    EXPECT_EQ(game.explosions[0].x, 10);
    EXPECT_EQ(game.explosions[0].y, 5);
}

// One tick: a bullet rises a row and an enemy falls; they meet in the cell they end in, or on
// the way when they pass each other in one column.
TEST(InvadersShots, ABulletHitsAnEnemyItPassesWithinATick) {
    // Enemy rows are rounded after the move. In "swapped cells" the bullet goes from row 10 to 9
    // while the enemy goes from 9.0 to 9.6, which is row 10, so they never share a cell at the end
    // of a tick and only the crossing gives the hit.
    struct Case {
        const char* name;
        float enemyX, enemyY, speed;
        int drift;
        int bulletX, bulletY;  // before the tick
        bool hit;
    };
    const Case cases[] = {
        {"same cell after the move", 5, 8.0f, 0.2f, 0, 5, 9, true},
        {"swapped cells", 5, 9.0f, 0.6f, 0, 5, 10, true},
        {"fell through the bullet's path", 5, 8.0f, 2.0f, 0, 5, 10, true},
        {"fired from inside the enemy's cell", 5, 18.0f, 0.2f, 0, 5, 18, true},
        {"still above the bullet", 5, 6.0f, 0.2f, 0, 5, 9, false},
        {"below the bullet all along", 5, 12.0f, 0.2f, 0, 5, 10, false},
        {"the next column", 6, 9.0f, 0.6f, 0, 5, 10, false},
        {"drifted out of the column while passing", 5.4f, 9.0f, 0.6f, 1, 5, 10, false},
    };
    for (const Case& c : cases) {
        Game game;
        // Keeps new enemies away, so an empty list can only mean that this case's enemy was hit.
        game.spawnTimer = 1000;
        Enemy enemy = enemyAt(c.enemyX, c.enemyY);
        enemy.speed = c.speed;
        enemy.drift = c.drift;
        game.enemies = {enemy};
        game.bullets = {{c.bulletX, c.bulletY}};
        update(game, ZEROS);
        checkCollisions(game);
        EXPECT_EQ(game.enemies.empty(), c.hit) << c.name;
        EXPECT_EQ(game.bullets.empty(), c.hit) << c.name;
        EXPECT_EQ(game.score, c.hit ? 10 : 0) << c.name;
        EXPECT_EQ(game.kills, c.hit ? 1 : 0) << c.name;
    }
}

// A shot starts on row 18, just above the gun on row 19, and the first update lifts it before
// anything is drawn. Row 18 therefore never shows it.
TEST(InvadersShots, BulletIsFirstDrawnOnRowSeventeen) {
    Game game;
    game.playerX = 7;
    shoot(game);
    update(game, ZEROS);
    std::vector<std::string> shown = lines(render(game));
    // Header, blank line and top border come before field row 0.
    for (int row = 0; row < HEIGHT; ++row)
        EXPECT_EQ(shown[3 + row][1 + 7] == '|', row == 17) << "row " << row;
}

TEST(InvadersShots, HoldingSpaceFiresEveryFourthTick) {
    Game game;
    std::vector<int> fired;
    for (int tick = 0; tick < 13; ++tick) {
        // The size is compared around applyKey alone, so bullets that update moves or removes
        // cannot hide or fake a shot. Thirteen ticks also end before the first enemy comes on tick
        // 30.
        std::size_t before = game.bullets.size();
        applyKey(game, ' ');
        if (game.bullets.size() > before) fired.push_back(tick);
        update(game, ZEROS);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 4, 8, 12}));
}

TEST(InvadersShots, ComboPointsAndTheChainEndsOnTheFiftySecondTick) {
    Game game;
    game.spawnTimer = 1000;
    // The enemy and the bullet are put in the same cell and both go in the same call, so each kill
    // leaves the lists empty for the next.
    auto killOne = [&game] {
        game.enemies.push_back(enemyAt(5, 5));
        game.bullets.push_back({5, 5});
        checkCollisions(game);
    };
    // The three kills bring 10, 20 and 25 points, which fits a base of 10 plus 5 times the combo
    // once the chain has two links.
    killOne();
    EXPECT_EQ(game.score, 10);
    EXPECT_NE(lines(render(game))[0].find("Combo: x1"), std::string::npos);
    update(game, ZEROS);
    killOne();
    EXPECT_EQ(game.score, 10 + 20);
    // Runs 51 updates, the longest wait that still keeps the chain alive. The third kill then
    // restarts the wait, as the same count further down shows.
    for (int tick = 1; tick < 52; ++tick) update(game, ZEROS);
    killOne();
    EXPECT_EQ(game.score, 10 + 20 + 25);
    EXPECT_NE(lines(render(game))[0].find("Combo: x3"), std::string::npos);
    for (int tick = 1; tick < 52; ++tick) update(game, ZEROS);
    EXPECT_EQ(game.combo, 3);
    update(game, ZEROS);
    EXPECT_EQ(game.combo, 0);
    EXPECT_NE(lines(render(game))[0].find("Combo: -"), std::string::npos);
}

TEST(InvadersField, AnEnemyReachingTheBottomRowAnywhereEndsTheGame) {
    Game game;
    game.playerX = 30;
    Enemy low = enemyAt(0, 18.85f);
    low.speed = 0.2f;
    game.enemies = {low};
    // The step from 18.85 to 19.05 reaches row 19 at column 0, far from the gun at column 30.
    // quitGame stays false, which is what tells a loss from the player leaving.
    update(game, ZEROS);
    EXPECT_FALSE(game.running);
    EXPECT_FALSE(game.quitGame);
}

TEST(InvadersField, DriftRedrawnWhenItsTimerRunsOutAndStaysOnTheField) {
    Game game;
    game.spawnTimer = 1000;
    // On the last column a drift of +1 has nowhere to go, so x must stay at 39. The timer of 1
    // runs out in this very tick and forces the two draws, drift first and then timer.
    Enemy enemy = enemyAt(39, 0);
    enemy.driftTimer = 1;
    game.enemies = {enemy};
    update(game, scriptedRandom({2, 7}));  // drift +1, next draw in 7 + 15 ticks
    EXPECT_EQ(game.enemies[0].drift, 1);
    EXPECT_EQ(game.enemies[0].driftTimer, 22);
    EXPECT_FLOAT_EQ(game.enemies[0].x, 39.0f);
}

TEST(InvadersField, ExplosionShowsStarStarXXDotDotThenGoes) {
    Game game;
    game.spawnTimer = 1000;
    game.enemies = {enemyAt(4, 3)};
    game.bullets = {{4, 3}};
    checkCollisions(game);
    std::string seen;
    // Drawing comes before the update, so the first character is the explosion as checkCollisions
    // made it. Each of the three looks lasts two ticks, and the seventh frame shows the cell
    // blank.
    for (int tick = 0; tick < 7; ++tick) {
        seen += lines(render(game))[3 + 3][1 + 4];
        update(game, ZEROS);
    }
    EXPECT_EQ(seen, "**xx.. ");
}

TEST(InvadersKeys, MovesClampAndQuitOrEndOfInputLeave) {
    Game game;
    for (int i = 0; i < 25; ++i) applyKey(game, screen_io::KEY_LEFT);
    EXPECT_EQ(game.playerX, 0);
    // From column 0, D and d go to 2 and A comes back to 1. The up arrow and x must change
    // nothing.
    applyKey(game, 'D');
    applyKey(game, 'd');
    applyKey(game, 'A');
    applyKey(game, screen_io::KEY_UP);
    applyKey(game, 'x');
    EXPECT_EQ(game.playerX, 1);
    for (int i = 0; i < 50; ++i) applyKey(game, screen_io::KEY_RIGHT);
    EXPECT_EQ(game.playerX, 39);
    EXPECT_TRUE(game.running);

    // The casts give the braced list a single type; char and int mixed in it would not compile.
    for (int key : {int('q'), int('Q'), screen_io::KEY_ENDED}) {
        Game playing;
        applyKey(playing, key);
        EXPECT_FALSE(playing.running);
        EXPECT_TRUE(playing.quitGame);
        // A reset sets running again but leaves quitGame alone, so a wish to quit outlives it.
        resetGame(playing);
        EXPECT_TRUE(playing.running);
        EXPECT_TRUE(playing.quitGame);
    }
}

// Pausing freezes the spawn countdown as well as the positions. The hint takes the place of the
// key help on row 25, so the frame keeps its height.
TEST(InvadersKeys, PausedNothingMovesUntilAnyKey) {
    Game game;
    game.paused = true;
    game.enemies = {enemyAt(3, 4)};
    game.enemies[0].speed = 0.5f;
    game.bullets = {{7, 10}};
    update(game, ZEROS);
    EXPECT_FLOAT_EQ(game.enemies[0].y, 4.0f);
    EXPECT_EQ(game.bullets[0].y, 10);
    EXPECT_EQ(game.spawnTimer, 30);
    EXPECT_EQ(lines(render(game))[25], "PAUSED: any key plays on");
    applyKey(game, 'x');
    EXPECT_FALSE(game.paused);
    update(game, ZEROS);
    EXPECT_FLOAT_EQ(game.enemies[0].y, 4.5f);
    EXPECT_EQ(lines(render(game))[25], "Arrows or A/D = move   SPACE = shoot   Q = quit");
}

TEST(InvadersScreen, FrameLayout) {
    Game game;
    // One enemy per rule: a corner cell, rounding to the last column (38.6 to 39), and a type
    // outside the known ones, which is drawn as a question mark.
    game.enemies = {enemyAt(0, 0), enemyAt(38.6f, 10.2f, BOSS), enemyAt(12, 12, 9)};
    std::vector<std::string> shown = lines(render(game));
    ASSERT_EQ(shown.size(), 3u + HEIGHT + 1 + 2);
    // The frame starts by moving the cursor home instead of clearing the screen, so the header
    // must erase to the end of its line or a shorter one would leave old characters behind.
    EXPECT_EQ(shown[0], "\x1b[HScore: 0   Level: 1   Kills: 0   Combo: -\x1b[K");
    EXPECT_EQ(shown[1], "");
    EXPECT_EQ(shown[2], "+" + std::string(40, '-') + "+");
    EXPECT_EQ(shown[3], "|X" + std::string(39, ' ') + "|");
    EXPECT_EQ(shown[3 + 10], "|" + std::string(39, ' ') + "@|");
    EXPECT_EQ(shown[3 + 12][13], '?');
    EXPECT_EQ(shown[3 + 19], "|" + std::string(20, ' ') + "^" + std::string(19, ' ') + "|");
    EXPECT_EQ(shown[23], shown[2]);
    EXPECT_EQ(shown[24], "");
    EXPECT_EQ(shown[25], "Arrows or A/D = move   SPACE = shoot   Q = quit");

    game.kills = 45;
    game.score = 1234;
    game.combo = 2;
    EXPECT_EQ(lines(render(game))[0], "\x1b[HScore: 1234   Level: 3   Kills: 45   Combo: x2\x1b[K");
}

// Frame n draws a square of side n + 1 centred on the gun. This frame has no blank line or key
// help under the bottom border.
TEST(InvadersScreen, DeathFramesGrowAroundTheGun) {
    Game game;
    game.score = 70;
    game.playerX = 39;
    std::vector<std::string> first = lines(deathFrame(game, 0));
    ASSERT_EQ(first.size(), 3u + HEIGHT + 1);
    EXPECT_EQ(first[0], "\x1b[HScore: 70   you got hit...\x1b[K");
    EXPECT_EQ(first[3 + 19], "|" + std::string(39, ' ') + "*|");
    EXPECT_EQ(first[3 + 18], "|" + std::string(40, ' ') + "|");

    // Side 5 around column 39, row 19 would span columns 37-41 and rows 17-21. Only columns 37-39
    // and rows 17-19 lie on the field, and the borders must stay whole.
    std::vector<std::string> fifth = lines(deathFrame(game, 4));  // side 5, clipped
    for (int row = 17; row < HEIGHT; ++row)
        EXPECT_EQ(fifth[3 + row], "|" + std::string(37, ' ') + "...|");
    EXPECT_EQ(fifth[3 + 16], "|" + std::string(40, ' ') + "|");
    EXPECT_EQ(gameOverScreen(70),
              "\x1b[2J\x1b[H\n\n        GAME OVER\n        Score: 70\n\n"
              "        Press R to restart\n        Press Q to quit\n");
}

TEST(InvadersTerminal, PlayThenQuitBackToGameMode) {
    TmuxScreen screen(tallPane());
    // Taken before the shell starts, so the comparison at the end covers the game and the shell
    // together.
    std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "PLay AsciiInvaders"));
    ASSERT_TRUE(screen.waitFor("Score: 0   Level: 1   Kills: 0   Combo: -"));
    EXPECT_EQ(screen.row(2), "+" + std::string(40, '-') + "+");
    EXPECT_EQ(screen.row(22), "|" + std::string(20, ' ') + "^" + std::string(19, ' ') + "|");
    EXPECT_EQ(screen.row(25), "Arrows or A/D = move   SPACE = shoot   Q = quit");
    screen.keys({"F2"});  // ESC O Q must not quit: let a tick or two take it alone
    std::this_thread::sleep_for(300ms);
    // Three steps right from column 20 put the gun at 23, which shows that arrows and letters both
    // arrive.
    screen.keys({"Right", "Right", "d", "Space"});
    ASSERT_TRUE(screen.waitFor("|" + std::string(23, ' ') + "^"));
    screen.keys({"q"});
    ASSERT_TRUE(screen.waitFor("GAME> "));
    // Quitting must skip both the death frames and the game over screen, which belong to a loss.
    EXPECT_EQ(screen.screen().find("you got hit"), std::string::npos);
    EXPECT_EQ(screen.screen().find("GAME OVER"), std::string::npos);
    screen.typeLine("games");
    EXPECT_TRUE(screen.waitFor("GAME> games"));  // echoed again
    EXPECT_TRUE(screen.waitFor("coming soon..."));
    screen.keys({"C-d"});
    ASSERT_TRUE(screen.waitFor("$ "));
    EXPECT_EQ(screen.outerStty(), before);
}

TEST(InvadersTerminal, CtrlZHandsBackTheTerminalAndFgTakesTheGameBackWhole) {
    TmuxScreen screen(tallPane());
    const std::string before = screen.outerStty();
    ASSERT_TRUE(startGame(screen, "play AsciiInvaders"));
    ASSERT_TRUE(screen.waitFor("Combo: -"));
    screen.keys({"C-z"});
    ASSERT_TRUE(screen.waitFor("$ "));
    EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
    EXPECT_EQ(screen.outerStty(), before);
    screen.typeLine("fg");
    // Back in play: the cursor hidden again and the shell's lines wiped from the field.
    EXPECT_TRUE(screen.waitForGone("$ fg"));
    std::string cursor;
    // The cursor is hidden at some moment after fg, so its flag is polled for up to about three
    // seconds instead of being read once.
    for (int poll = 0; poll < 100 && (cursor = screen.paneFormat("#{cursor_flag}")) != "0"; ++poll)
        std::this_thread::sleep_for(30ms);
    EXPECT_EQ(cursor, "0");
    EXPECT_TRUE(screen.waitFor("Combo: -"));
    screen.keys({"q"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}

TEST(InvadersTerminal, LossShowsTheGameOverScreenAndRestartsOrQuits) {
    TmuxScreen screen(tallPane());
    ASSERT_TRUE(startGame(screen, "play asciiinvaders"));
    // The first enemy comes on tick 30 and needs about 95 ticks to land.
    ASSERT_TRUE(screen.waitFor("        GAME OVER", 40s));
    EXPECT_TRUE(screen.waitFor("        Score: 0"));
    EXPECT_TRUE(screen.waitFor("        Press R to restart"));
    // The x must be ignored: only the R after it may bring back the fresh header with everything
    // at zero.
    screen.keys({"x", "R"});
    ASSERT_TRUE(screen.waitFor("Score: 0   Level: 1   Kills: 0   Combo: -"));
    screen.keys({"Q"});
    EXPECT_TRUE(screen.waitFor("GAME> "));
}
