// Ascii Invaders: enemies fall on a 40 x 20 field, the gun on the bottom row shoots them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "base/screen.hpp"

namespace ondrix {

// Plays games until the player quits.
void AsciiInvadersGame();

namespace ascii_invaders::detail {

constexpr int WIDTH = 40;
constexpr int HEIGHT = 20;
constexpr int TICK_MS = 103;
// The status line with a six-digit score, and the row the key line's line break moves to.
constexpr screen::Size SCREEN_NEEDED{52, HEIGHT + 7};

enum EnemyType { NORMAL = 0, TANK = 1, FAST = 2, BOSS = 3 };

struct Cell {
    int x = 0;
    int y = 0;
};

struct Enemy {
    float x = 0;
    float y = 0;
    float speed = 0;
    int hp = 1;
    int type = NORMAL;
    int drift = 0;
    int driftTimer = 0;
    std::optional<Cell> cellBefore;  // where it was drawn before the tick's move
};

struct Bullet {
    int x = 0;
    int y = 0;
};

struct Explosion {
    int x = 0;
    int y = 0;
    int frames = 6;
};

struct Game {
    int playerX = 20;
    int playerY = HEIGHT - 1;
    std::vector<Enemy> enemies;
    std::vector<Bullet> bullets;
    std::vector<Explosion> explosions;
    int score = 0;
    int kills = 0;
    int spawnTimer = 30;
    int shootCooldown = 0;
    int combo = 0;
    int comboTimer = 0;
    bool running = true;
    bool quitGame = false;
    bool paused = false;  // after the terminal was too small; any key plays on
};

// A fresh game; `quitGame` is kept, it belongs to the whole session.
void resetGame(Game& game);
// One key code (see screen_io) as read during play.
void applyKey(Game& game, int key);
void shoot(Game& game);
// Timers and movement of one tick.
void update(Game& game, const RandomSource& random);
int pickEnemyType(int kills, const RandomSource& random);
void spawnEnemy(Game& game, const RandomSource& random);
// Bullets against enemies: a bullet hits an enemy in its cell, and one it met on the way,
// in the same column, as they swapped cells or the enemy fell through the bullet's path.
void checkCollisions(Game& game);

std::string render(const Game& game);
// Frame `frame` (0 to 5) of the animation after a loss.
std::string deathFrame(const Game& game, int frame);
std::string gameOverScreen(int score);

}  // namespace ascii_invaders::detail
}  // namespace ondrix
