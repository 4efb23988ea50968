/*
 * Plays a shooter in the terminal in fixed ticks, keeping a round's state in one Game value. On
 * each tick the pending keys change that state, update moves things and runs the timers,
 * checkCollisions settles hits, and render turns the result into text. Collisions must follow
 * update, because they compare a bullet's new row with the enemy's cells before and after its
 * move. A lost round leads to the death animation and a restart prompt, while quitGame ends the
 * session. Randomness comes in as a parameter, so the rules can run without a terminal or a real
 * random source.
 */
#include "games/ascii_invaders.hpp"

#include <algorithm>
#include <iostream>

#include "base/platform.hpp"
#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"

namespace ondrix {
namespace ascii_invaders::detail {
namespace {

// Row 18, just above the gun. A shot fired during input is moved by update before its first
// collision check, so it is first tested in row 17, and meets still covers row 18.
constexpr int BULLET_START_ROW = HEIGHT - 2;
// The tick that fires already counts the cooldown down to 3, so with the key held a shot leaves on
// every fourth tick.
constexpr int SHOOT_COOLDOWN = 4;
// Counted down before collisions are checked: a kill up to 51 ticks after the last one extends the
// combo, on the 52nd it starts again at 1.
constexpr int COMBO_TICKS = 52;
constexpr int EXPLOSION_FRAMES = 6;

// Where a falling enemy is drawn and hit: its position rounded to the nearest cell.
Cell cellOf(const Enemy& enemy) {
    // Adding 0.5 and truncating rounds correctly only for values that are not negative; x is
    // clamped at 0 and y only grows from 0. For example, y = 18.5 gives row 19.
    return {static_cast<int>(enemy.x + 0.5f), static_cast<int>(enemy.y + 0.5f)};
}

// Rows per tick before the speed-up that comes with kills.
float fallSpeed(int type) {
    switch (type) {
        case TANK:
            return 0.12f;
        case FAST:
            return 0.4f;
        case BOSS:
            return 0.08f;
        default:
            return 0.2f;
    }
}

// The default marks an unknown type with '?', whereas in fallSpeed and scoreForType the default is
// also the NORMAL case.
char enemyChar(int type) {
    switch (type) {
        case NORMAL:
            return 'X';
        case TANK:
            return '#';
        case FAST:
            return 'v';
        case BOSS:
            return '@';
        default:
            return '?';
    }
}

// Counts down from 6, and the new explosion is drawn before its first decrement, so each of the
// three characters shows for two ticks.
char explosionChar(int framesLeft) {
    if (framesLeft >= 5) return '*';
    if (framesLeft >= 3) return 'x';
    return '.';
}

// Whether `bullet`, which rose into its cell this tick, met `enemy` on the way.
bool meets(const Bullet& bullet, const Enemy& enemy) {
    Cell now = cellOf(enemy);
    if (now.x == bullet.x && now.y == bullet.y) return true;
    // An enemy spawned this tick has no earlier cell, since spawning comes after the moves, so
    // only an exact match can hit it. One that changed column is likewise hit only in its present
    // cell.
    const std::optional<Cell>& before = enemy.cellBefore;
    if (!before || before->x != bullet.x || now.x != bullet.x) return false;
    // The bullet came from the row below: their paths overlap if the enemy started at or
    // above that row and ended at or below the bullet.
    return before->y <= bullet.y + 1 && now.y >= bullet.y;
}

int scoreForType(int type) {
    switch (type) {
        case TANK:
            return 25;
        case FAST:
            return 15;
        case BOSS:
            return 100;
        default:
            return 10;
    }
}

void movePlayer(Game& game, int step) {
    game.playerX = std::clamp(game.playerX + step, 0, WIDTH - 1);
}

void updateBullets(Game& game) {
    for (Bullet& bullet : game.bullets) bullet.y -= 1;
    // Row 0 is still in play; a bullet is dropped once it has risen past it.
    std::erase_if(game.bullets, [](const Bullet& bullet) { return bullet.y < 0; });
}

void updateEnemies(Game& game, const RandomSource& random) {
    for (Enemy& enemy : game.enemies) {
        // Must be taken before y and x change, as meets needs both ends of this tick's path.
        enemy.cellBefore = cellOf(enemy);
        enemy.y += enemy.speed;
        if (--enemy.driftTimer <= 0) {
            // Gives -1, 0 or 1 for a draw that is not negative, so the new drift may equal the old
            // one. At 0.15 columns a tick, crossing one column takes about seven ticks.
            enemy.drift = random() % 3 - 1;
            enemy.driftTimer = random() % 20 + 15;
        }
        enemy.x = std::clamp(enemy.x + 0.15f * static_cast<float>(enemy.drift), 0.0f,
                             static_cast<float>(WIDTH - 1));
    }
}

void updateExplosions(Game& game) {
    for (Explosion& explosion : game.explosions) explosion.frames -= 1;
    std::erase_if(game.explosions,
                  [](const Explosion& explosion) { return explosion.frames <= 0; });
}

void trySpawnEnemy(Game& game, const RandomSource& random) {
    if (--game.spawnTimer <= 0) {
        spawnEnemy(game, random);
        // The gap shrinks by one tick for every five kills: 40 at the start, 20 at 100 kills, and
        // 8 from 160 kills on.
        game.spawnTimer = std::max(8, 40 - game.kills / 5);
    }
}

void checkGameOver(Game& game) {
    // Tests the exact y, not the rounded cell: an enemy at 18.5 is already drawn in the gun's row,
    // but the round is lost only at 19. As this runs before checkCollisions, a hit on the same
    // tick does not undo the loss.
    for (const Enemy& enemy : game.enemies)
        if (enemy.y >= HEIGHT - 1) game.running = false;
}

using Grid = std::vector<std::string>;

Grid emptyGrid() {
    return Grid(HEIGHT, std::string(WIDTH, ' '));
}

// Drops whatever lies outside the field, which deathFrame relies on when its square reaches below
// the bottom row.
void put(Grid& grid, int x, int y, char c) {
    if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) grid[y][x] = c;
}

std::string bordered(const Grid& grid) {
    const std::string rule = "+" + std::string(WIDTH, '-') + "+\n";
    std::string text = rule;
    for (const std::string& row : grid) text += "|" + row + "|\n";
    return text + rule;
}

}  // namespace

void resetGame(Game& game) {
    bool quitGame = game.quitGame;
    game = Game{};
    game.quitGame = quitGame;
}

void applyKey(Game& game, int key) {
    // Any key ends the pause, even one without a meaning here, and a key with a meaning also acts
    // at once.
    game.paused = false;
    switch (key) {
        case 'a':
        case 'A':
        case screen_io::KEY_LEFT:
            movePlayer(game, -1);
            break;
        case 'd':
        case 'D':
        case screen_io::KEY_RIGHT:
            movePlayer(game, +1);
            break;
        case ' ':
            shoot(game);
            break;
        case 'q':
        case 'Q':
        case screen_io::KEY_ENDED:  // nobody is left to play
            game.running = false;
            // Clearing running leaves the round's loop; this flag also skips the death animation
            // and ends the session.
            game.quitGame = true;
            break;
        default:
            break;
    }
}

void shoot(Game& game) {
    if (game.shootCooldown > 0) return;
    game.bullets.push_back({game.playerX, BULLET_START_ROW});
    game.shootCooldown = SHOOT_COOLDOWN;
}

void update(Game& game, const RandomSource& random) {
    if (game.paused) return;
    if (game.shootCooldown > 0) game.shootCooldown -= 1;
    if (game.comboTimer > 0 && --game.comboTimer <= 0) {
        game.comboTimer = 0;
        game.combo = 0;
    }
    updateBullets(game);
    updateEnemies(game, random);
    updateExplosions(game);
    trySpawnEnemy(game, random);
    checkGameOver(game);
}

int pickEnemyType(int kills, const RandomSource& random) {
    // Drawn even when the result is not needed, so each call uses exactly one random number
    // whatever the kill count.
    int r = random() % 100;
    if (kills < 20) return NORMAL;
    if (kills < 50) return r <= 29 ? TANK : NORMAL;
    if (kills < 100) return r <= 24 ? TANK : r <= 49 ? FAST : NORMAL;
    // The bounds are inclusive and tested in order: 0 to 5 is BOSS (6%), 6 to 25 TANK (20%), 26 to
    // 49 FAST (24%), the rest NORMAL (50%).
    if (kills < 200) return r <= 5 ? BOSS : r <= 25 ? TANK : r <= 49 ? FAST : NORMAL;
    return r <= 9 ? BOSS : r <= 29 ? TANK : r <= 54 ? FAST : NORMAL;
}

void spawnEnemy(Game& game, const RandomSource& random) {
    int type = pickEnemyType(game.kills, random);
    auto bosses = std::count_if(game.enemies.begin(), game.enemies.end(),
                                [](const Enemy& enemy) { return enemy.type == BOSS; });
    if (type == BOSS && bosses >= 2) type = FAST;

    Enemy enemy;
    enemy.type = type;
    enemy.x = static_cast<float>(random() % WIDTH);
    enemy.driftTimer = random() % 20 + 10;
    enemy.hp = type == TANK ? 2 : type == BOSS ? game.kills / 150 + 5 : 1;
    // Fixed at spawn, so later kills do not speed up enemies already falling. At 100 kills a
    // NORMAL one falls 0.2 * 1.4 = 0.28 rows per tick.
    enemy.speed = fallSpeed(type) * (1.0f + 0.004f * static_cast<float>(game.kills));
    game.enemies.push_back(enemy);
}

void checkCollisions(Game& game) {
    for (std::size_t i = 0; i < game.bullets.size();) {
        const Bullet bullet = game.bullets[i];
        bool hit = false;
        for (auto enemy = game.enemies.begin(); enemy != game.enemies.end(); ++enemy) {
            if (!meets(bullet, *enemy)) continue;
            Cell cell = cellOf(*enemy);
            hit = true;
            // A wounded enemy uses up the bullet but brings no points and does not extend the
            // combo.
            if (--enemy->hp > 0) break;
            game.explosions.push_back({cell.x, cell.y, EXPLOSION_FRAMES});
            game.kills += 1;
            game.combo += 1;
            game.comboTimer = COMBO_TICKS;
            int points = scoreForType(enemy->type);
            // The combo already includes this kill: a TANK as the second in a row brings 25 + 5 *
            // 2 = 35 points, and a first kill gets no bonus.
            if (game.combo > 1) points += 5 * game.combo;
            game.score += points;
            // Invalidates the iterator, so the loop must be left at once and the type read
            // beforehand.
            game.enemies.erase(enemy);
            break;
        }
        // Erasing moves the next bullet to index i, so i advances only when nothing was erased.
        if (hit)
            game.bullets.erase(game.bullets.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// The text fills 26 lines and its last line break moves to a 27th, the height in SCREEN_NEEDED;
// the two must change together. Later put calls overwrite earlier ones, so the gun is drawn over
// bullets, explosions and enemies.
std::string render(const Game& game) {
    // A char: g++ 12 -O3 warns falsely (-Wrestrict) on "x" + a temporary string.
    std::string text = std::string(seq::CURSOR_HOME) + "Score: " + std::to_string(game.score) +
                       "   Level: " + std::to_string(game.kills / 20 + 1) +
                       "   Kills: " + std::to_string(game.kills) +
                       "   Combo: " + (game.combo > 0 ? 'x' + std::to_string(game.combo) : "-") +
                       std::string(seq::CLEAR_LINE_END) + "\n\n";
    Grid grid = emptyGrid();
    for (const Enemy& enemy : game.enemies) {
        Cell cell = cellOf(enemy);
        put(grid, cell.x, cell.y, enemyChar(enemy.type));
    }
    for (const Explosion& explosion : game.explosions)
        put(grid, explosion.x, explosion.y, explosionChar(explosion.frames));
    for (const Bullet& bullet : game.bullets) put(grid, bullet.x, bullet.y, '|');
    put(grid, game.playerX, game.playerY, '^');
    return text + bordered(grid) +
           (game.paused ? "\nPAUSED: any key plays on\n"
                        : "\nArrows or A/D = move   SPACE = shoot   Q = quit\n");
}

std::string deathFrame(const Game& game, int frame) {
    // Integer division makes the square grow every second frame: 1, 3, then 5 cells wide, in step
    // with the change of spark.
    const int half = frame / 2;
    const char spark = frame < 2 ? '*' : frame < 4 ? 'x' : '.';
    Grid grid = emptyGrid();
    for (int y = game.playerY - half; y <= game.playerY + half; ++y)
        for (int x = game.playerX - half; x <= game.playerX + half; ++x) put(grid, x, y, spark);
    return std::string(seq::CURSOR_HOME) + "Score: " + std::to_string(game.score) +
           "   you got hit..." + std::string(seq::CLEAR_LINE_END) + "\n\n" + bordered(grid);
}

std::string gameOverScreen(int score) {
    return std::string(seq::CLEAR_SCREEN) + std::string(seq::CURSOR_HOME) +
           "\n\n        GAME OVER\n        Score: " + std::to_string(score) +
           "\n\n        Press R to restart\n        Press Q to quit\n";
}

}  // namespace ascii_invaders::detail

namespace {

using namespace ascii_invaders::detail;
using screen::Redraw;

constexpr int DEATH_FRAMES = 6;
constexpr int DEATH_FRAME_MS = 120;
constexpr int GAME_OVER_POLL_MS = 50;

int readKey() {
    return screen_io::readKey(readByte, screen_io::EscapeTail::TwoBytes);
}

// Every pending key; while the terminal is too small for play only a quit counts.
void handleInput(Game& game, bool playing) {
    // Several keys may act in one tick: three waiting left keys move the gun three columns, while
    // shots stay limited by the cooldown.
    for (int key = readKey(); key != screen_io::KEY_NONE; key = readKey()) {
        if (playing || screen_io::isQuitKey(key)) applyKey(game, key);
        if (key == screen_io::KEY_ENDED) return;
    }
}

void playDeathAnimation(const Game& game, screen::ScreenWatch& watch) {
    for (int frame = 0; frame < DEATH_FRAMES; ++frame) {
        screen::show(watch, watch.next(), deathFrame(game, frame));
        wait(DEATH_FRAME_MS);
    }
}

// Waits for "r" (another game) or "q"; end of input counts as "q".
void showGameOverScreen(Game& game, screen::ScreenWatch& watch) {
    const std::string shown = gameOverScreen(game.score);
    screen::show(watch, watch.next(), shown);
    for (;;) {
        int key = readKey();
        if (key == 'r' || key == 'R') return;
        if (screen_io::isQuitKey(key)) {
            game.quitGame = true;
            return;
        }
        // Reached when the key was neither restart nor quit, or none was waiting. The text never
        // changes, so it is sent again only when the watch asks for more than changes.
        wait(GAME_OVER_POLL_MS);
        if (Redraw redraw = watch.next(); redraw != Redraw::Changes)
            screen::show(watch, redraw, shown);
    }
}

}  // namespace

void AsciiInvadersGame() {
    screen_io::seedFromClock();
    {
        TerminalGuard terminal;
        terminal.apply(screen_io::POLLED_KEY_MODE);
        terminal.setUpScreen(seq::HIDE_CURSOR, seq::SHOW_CURSOR);
        screen::ScreenWatch watch(terminal, SCREEN_NEEDED);
        Game game;
        while (!game.quitGame) {
            resetGame(game);
            if (watch.fits())
                screen_io::sendFrame(std::string(seq::CLEAR_SCREEN).append(seq::CURSOR_HOME));
            while (game.running) {
                Redraw redraw = watch.next();
                // Set before the keys are handled, so that a waiting key can end the pause in the
                // same tick.
                if (watch.regained()) game.paused = true;
                handleInput(game, watch.fits());
                if (watch.fits()) {
                    update(game, cRandom);
                    // Also runs while paused, when update returns early; nothing has moved since
                    // the last check, so no new hit can arise.
                    checkCollisions(game);
                }
                screen::show(watch, redraw, render(game));
                wait(TICK_MS);
            }
            if (!game.quitGame) {
                playDeathAnimation(game, watch);
                showGameOverScreen(game, watch);
            }
        }
        // The shell's prompt comes on a clean screen, not after the size note.
        if (!watch.fits())
            screen_io::sendFrame(std::string(seq::CLEAR_SCREEN).append(seq::CURSOR_HOME));
    }
    std::cout << "\n" << std::flush;
}

}  // namespace ondrix
