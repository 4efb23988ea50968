// Pong against the computer, on the alternate screen.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/terminal.hpp"

namespace ondrix {

void pongGame();

namespace pong::detail {

// Shared by the simulation and the drawing.
constexpr int FIELD_WIDTH = 70;
constexpr int FIELD_HEIGHT = 20;
constexpr int PADDLE_HEIGHT = 5;
constexpr float PADDLE_MARGIN = 2.0f;
constexpr float LEFT_PADDLE_X = PADDLE_MARGIN;
constexpr float RIGHT_PADDLE_X = FIELD_WIDTH - 1 - PADDLE_MARGIN;
constexpr float PARTICLE_LIFETIME = 0.3f;
// Out to the frame's right border and down to the key hint below it.
constexpr screen::Size SCREEN_NEEDED{FIELD_WIDTH + 4, 33};

enum class Difficulty : int { Easy = 0, Normal = 1, Hard = 2, Impossible = 3 };

enum class GameState : int { Menu, Countdown, Playing, Paused, Goal, Won, Lost };

struct Paddle {
    float y = 0;  // top cell; the paddle covers y .. y + 4
    int score = 0;
};

struct Ball {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
    float speed = 0;
};

struct Particle {
    float x = 0;
    float y = 0;
    float life = 0;
};

// A terminal reports presses and auto-repeats but no releases, so each press buys a window
// of movement.
struct InputHold {
    float upHold = 0;
    float downHold = 0;
    float upWindow = 0.12f;
    float downWindow = 0.12f;
    float sinceUp = 999;
    float sinceDown = 999;
};

using Grid = std::vector<std::string>;

struct Game {
    explicit Game(RandomSource source = cRandom) : random(std::move(source)) {}

    GameState state = GameState::Menu;
    Difficulty difficulty = Difficulty::Normal;
    int menuSelection = 1;
    int drawnMenuSelection = -1;
    Paddle player;
    Paddle ai;
    Ball ball;
    std::vector<Particle> particles;  // oldest first
    InputHold input;
    float stateTimer = 0;
    int countdownValue = 3;
    float shakeTimer = 0;
    int lastScorer = 0;  // 0 the player, 1 the computer
    float aiOffset = 0;
    float aiTargetOffset = 0;
    float aiErrorTimer = 0;
    float aiReactionTimer = 0;
    float aiPredictedY = 0;
    float aiLastBallVx = 0;
    Grid previousFrame;
    bool fullRedraw = true;
    int drawnPlayerScore = -1;
    int drawnAiScore = -1;
    bool quitRequested = false;
    RandomSource random;
};

// Where keys come from: one byte per call, as `readByte` gives them.
using KeySource = screen_io::ByteSource;

void menu(Game& game);
// Dispatches every pending key; input gone for good ends the game as "q" does.
void handleInput(Game& game, const KeySource& keys);
// While the terminal is too small: every pending key read, only "q" acted on.
void handleQuitKeys(Game& game, const KeySource& keys);
void dispatchKey(Game& game, int key);
void update(Game& game, float dt);
void resetMatch(Game& game, Difficulty difficulty);
void serveBall(Game& game, float direction);
void updateBall(Game& game, float dt);
void updateAI(Game& game, float dt);
float predictBallY(const Ball& ball, float targetX);
float reflectIntoRange(float value, float max);

// Draws the current state; each piece goes to `out` in one write.
void render(Game& game, std::ostream& out);

using Glyph = std::array<const char*, 5>;
const Glyph& findGlyph(char c);
int centeredX(const std::string& text, int scale);
int centeredY(int scale);
Grid makeBlankGrid();
void drawTextIntoGrid(Grid& grid, const std::string& text, int x, int y, int scale);
void drawTextToTerminal(std::string& out, const std::string& text, int x, int y, int scale);
void drawBall(Grid& grid, const Game& game, int shake);

}  // namespace pong::detail
}  // namespace ondrix
