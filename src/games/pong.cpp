// Pong: the game record, its rules, the computer player and the frame loop.
#include "games/pong.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/screen.hpp"
#include "base/screen_io.hpp"
#include "base/sequences.hpp"

namespace ondrix {
namespace pong::detail {
namespace {

// Runs a match in real time: gameLoop reads the waiting keys, advances the game by the time that
// has passed and draws the result, about 60 times a second. One Game record is handed through all
// of it, and its state field chooses which key handler and which update branch run. A match starts
// in resetMatch, passes through the countdown to play, and a goal leads after a pause to a new
// serve or to an end screen. Positions are in field cells with y growing downward, and times are
// in seconds.
constexpr float PADDLE_SPEED = 34.0f;
constexpr float BALL_START_SPEED = 24.0f;
// Applied at each paddle hit: from 24, the speed passes the particle threshold of 32 on hit 21 and
// reaches the cap of 48 on hit 50.
constexpr float BALL_SPEED_GROWTH = 1.014f;
constexpr float BALL_MAX_SPEED = 48.0f;
// Radians, about 63 degrees. Staying below a right angle keeps the cosine positive, so a bounced
// ball always has sideways speed and cannot hang between the walls.
constexpr float MAX_BOUNCE_ANGLE = 1.09956f;
constexpr int WINNING_SCORE = 10;
constexpr std::chrono::nanoseconds FRAME_TIME{16'666'666};
// Limits the step after a stall: at the top speed of 48 the ball then moves at most 2.4 cells in
// one update.
constexpr float MAX_DT = 0.05f;
constexpr float INPUT_WINDOW_MIN = 0.06f;
constexpr float INPUT_WINDOW_MAX = 0.35f;
constexpr float INPUT_WINDOW_MULT = 2.0f;
constexpr float INPUT_REPEAT_CUTOFF = 0.15f;
constexpr float INPUT_EASE_TIME = 0.05f;
constexpr float FIRST_PRESS_WINDOW = 0.12f;
constexpr float SHAKE_DURATION = 0.18f;
constexpr float GOAL_PAUSE_TIME = 1.3f;
constexpr float COUNTDOWN_STEP_TIME = 0.8f;
constexpr float PARTICLE_SPEED_THRESHOLD = 32.0f;

constexpr float CENTRE_X = FIELD_WIDTH / 2;
constexpr float CENTRE_Y = FIELD_HEIGHT / 2;
// A paddle's y is its top cell, so it ranges from 0 to 15, and a start at 7.5 centres it.
constexpr float PADDLE_TOP_MAX = FIELD_HEIGHT - PADDLE_HEIGHT;
constexpr float PADDLE_HALF = PADDLE_HEIGHT / 2.0f;
constexpr float PADDLE_START = PADDLE_TOP_MAX / 2;
constexpr float BALL_BOTTOM = FIELD_HEIGHT - 1;
// Contact lies one cell in front of the paddle on the side facing the field: x = 3 on the left, 66
// on the right.
constexpr float LEFT_CONTACT_X = LEFT_PADDLE_X + 1;
constexpr float RIGHT_CONTACT_X = RIGHT_PADDLE_X - 1;
constexpr float SERVE_SPREAD = MAX_BOUNCE_ANGLE / 2;

struct AiProfile {
    // Multiplies PADDLE_SPEED: 0.38 gives about 13 rows a second, while 500 gives about 283 rows
    // in a 1/60 s frame, enough to reach the aim at once.
    float speedFactor;
    float reactionDelay;  // seconds before it moves toward a ball that turned its way
    float errorRange;     // rows
    float errorInterval;  // seconds between new aiming errors
    // When true, it aims at the computed arrival row while the ball approaches; otherwise it
    // follows the ball's current row.
    bool predicts;
};

// Indexed by Difficulty.
constexpr AiProfile AI_PROFILES[] = {
    {0.38f, 0.32f, 8.0f, 0.3f, false},
    {0.52f, 0.18f, 5.0f, 0.45f, false},
    {0.85f, 0.06f, 1.5f, 0.6f, true},
    {500.0f, 0.0f, 0.0f, 0.5f, true},
};

void clampPaddle(Paddle& paddle) {
    paddle.y = std::clamp(paddle.y, 0.0f, PADDLE_TOP_MAX);
}

void startCountdown(Game& game) {
    game.state = GameState::Countdown;
    game.stateTimer = 0;
    game.countdownValue = 3;
    game.player.y = PADDLE_START;
    game.ai.y = PADDLE_START;
    // With no earlier direction on record, an opening serve to the right counts as a turn in
    // updateAI, which restarts the reaction delay and makes a fresh prediction.
    game.aiLastBallVx = 0;
    // The ball gets its velocity now but stays in the centre, because update moves it in the
    // Playing state alone.
    serveBall(game, game.random() % 2 == 1 ? -1.0f : 1.0f);
    game.fullRedraw = true;
}

void startGoalState(Game& game) {
    game.state = GameState::Goal;
    // Drives both the length of the pause and the flashing of the field in the renderer, so it has
    // to start from zero.
    game.stateTimer = 0;
    game.shakeTimer = SHAKE_DURATION;
    game.fullRedraw = true;
}

// A press soon after the last one is an auto-repeat: it holds for about two repeat intervals,
// so a held key moves the paddle without gaps and stops soon after it is let go.
void pressKey(float& hold, float& window, float& since) {
    float granted = FIRST_PRESS_WINDOW;
    // Repeats 0.033 s apart grant 0.066 s. Two presses read in the same frame have since at 0 and
    // get the 0.06 minimum.
    if (since < INPUT_REPEAT_CUTOFF)
        granted = std::clamp(since * INPUT_WINDOW_MULT, INPUT_WINDOW_MIN, INPUT_WINDOW_MAX);
    window = granted;
    hold = granted;
    since = 0;
}

bool isKey(int key, char letter) {
    return key == letter || key == std::toupper(letter);
}

void handleMenuKey(Game& game, int key) {
    if (isKey(key, 'w')) {
        // Adding 3 modulo 4 steps back by one without going negative: from 0 it wraps to 3.
        game.menuSelection = (game.menuSelection + 3) % 4;
    } else if (isKey(key, 's')) {
        game.menuSelection = (game.menuSelection + 1) % 4;
    } else if (key == ' ' || key == '\n' || key == '\r') {
        // The cast relies on the menu rows being in the same order as the Difficulty values 0 to
        // 3.
        resetMatch(game, static_cast<Difficulty>(game.menuSelection));
    } else if (isKey(key, 'q')) {
        game.quitRequested = true;
    }
}

void handlePlayingKey(Game& game, int key) {
    InputHold& input = game.input;
    if (isKey(key, 'w')) {
        pressKey(input.upHold, input.upWindow, input.sinceUp);
    } else if (isKey(key, 's')) {
        pressKey(input.downHold, input.downWindow, input.sinceDown);
    } else if (isKey(key, 'p')) {
        game.state = GameState::Paused;
        game.fullRedraw = true;
    } else if (isKey(key, 'r')) {
        resetMatch(game, game.difficulty);
    } else if (isKey(key, 'q')) {
        game.quitRequested = true;
    }
}

void handlePausedKey(Game& game, int key) {
    if (isKey(key, 'p')) {
        game.state = GameState::Playing;
        game.fullRedraw = true;
    } else if (isKey(key, 'r')) {
        resetMatch(game, game.difficulty);
    } else if (isKey(key, 'q')) {
        game.quitRequested = true;
    }
}

void handleEndKey(Game& game, int key) {
    if (isKey(key, 'r')) {
        game.state = GameState::Menu;
        game.fullRedraw = true;
    } else if (isKey(key, 'q')) {
        game.quitRequested = true;
    }
}

// The next byte, or -1 when none is waiting.
int readKey(Game& game, const KeySource& keys) {
    char byte = 0;
    KeyRead got = keys(byte);
    // Going through unsigned char keeps bytes above 127 positive, so a byte of 0xFF is not
    // mistaken for the -1 that means no key.
    if (got == KeyRead::Byte) return static_cast<unsigned char>(byte);
    if (got == KeyRead::Ended) game.quitRequested = true;
    return -1;
}

void updateCountdown(Game& game, float dt) {
    game.stateTimer += dt;
    if (game.stateTimer < COUNTDOWN_STEP_TIME) return;
    game.stateTimer = 0;
    // Shows 3, 2, 1 and then 0, drawn as "GO!", for 0.8 s each; play begins when the value drops
    // to -1, about 3.2 s after the start.
    --game.countdownValue;
    game.fullRedraw = true;
    if (game.countdownValue < 0) game.state = GameState::Playing;
}

void updatePlayerPaddle(Game& game, float dt) {
    const InputHold& input = game.input;
    // Full speed until the last moments of a window, then an easy stop.
    float upEase = std::clamp(input.upHold / INPUT_EASE_TIME, 0.0f, 1.0f);
    float downEase = std::clamp(input.downHold / INPUT_EASE_TIME, 0.0f, 1.0f);
    // Both directions can be held at once; the moves then subtract, and equal holds leave the
    // paddle still.
    if (input.upHold > 0) game.player.y -= PADDLE_SPEED * upEase * dt;
    if (input.downHold > 0) game.player.y += PADDLE_SPEED * downEase * dt;
    clampPaddle(game.player);
}

void bounceOffPaddle(Game& game, const Paddle& paddle, float contactX, float direction) {
    Ball& ball = game.ball;
    // Where the ball struck, from -1 at the top to 1 at the bottom. With the paddle at 7.5 its
    // middle is 10, so a ball at 12 gives 0.8 and leaves downward at about 0.88 radians. The clamp
    // covers hits just beyond the edge, which would exceed the maximum angle.
    float offset = std::clamp((ball.y - (paddle.y + PADDLE_HALF)) / PADDLE_HALF, -1.0f, 1.0f);
    float angle = MAX_BOUNCE_ANGLE * offset;
    ball.speed = std::min(ball.speed * BALL_SPEED_GROWTH, BALL_MAX_SPEED);
    ball.vx = std::cos(angle) * ball.speed * direction;
    ball.vy = std::sin(angle) * ball.speed;
    // Puts the ball back on the contact line, undoing whatever distance it travelled past it in
    // this step.
    ball.x = contactX;
}

bool withinPaddle(const Paddle& paddle, float y) {
    // Half a row of tolerance at both ends matches rounding to cells, since the paddle covers the
    // rows from y to y + 4.
    return paddle.y - 0.5f <= y && y <= paddle.y + (PADDLE_HEIGHT - 0.5f);
}

void updateParticles(Game& game, float dt) {
    for (Particle& particle : game.particles) particle.life -= dt;
    std::erase_if(game.particles, [](const Particle& particle) { return particle.life <= 0; });
}

void updateGoalState(Game& game, float dt) {
    game.stateTimer += dt;
    if (game.stateTimer < GOAL_PAUSE_TIME) return;
    game.fullRedraw = true;
    // The score is judged after the pause, so the winning goal gets its flash and banner too.
    // Below 10 points play goes straight on without a countdown.
    if (game.player.score >= WINNING_SCORE) {
        game.state = GameState::Won;
    } else if (game.ai.score >= WINNING_SCORE) {
        game.state = GameState::Lost;
    } else {
        serveBall(game, game.lastScorer == 0 ? 1.0f : -1.0f);  // toward who lost the point
        game.state = GameState::Playing;
    }
}

void gameLoop(Game& game, screen::ScreenWatch& watch) {
    using Clock = std::chrono::steady_clock;
    std::ostringstream frame;
    Clock::time_point last = Clock::now();
    while (!game.quitRequested) {
        Clock::time_point frameStart = Clock::now();
        screen::Redraw redraw = watch.next();
        if (watch.fits()) {
            // After a resize or a stop the screen no longer holds the last frame.
            if (redraw == screen::Redraw::Whole) game.fullRedraw = true;
            // A match interrupted while the screen did not fit comes back paused, so the ball
            // waits until the player resumes.
            if (watch.regained() && game.state == GameState::Playing)
                game.state = GameState::Paused;
            handleInput(game, readByte);
            if (game.quitRequested) break;
            // Taken again once the keys are read, so dt runs from one simulation step to the next
            // and the sleep below counts from the same moment.
            frameStart = Clock::now();
            float dt = std::min(std::chrono::duration<float>(frameStart - last).count(), MAX_DT);
            update(game, dt);
            // Empties the buffer but keeps the stream; the pieces render writes are then sent
            // together as one frame.
            frame.str("");
            render(game, frame);
            screen_io::sendFrame(frame.view());
        } else {
            if (redraw == screen::Redraw::Message) screen_io::sendFrame(watch.message());
            handleQuitKeys(game, readByte);
        }
        // Advanced while the terminal is too small as well, so that waiting time does not reach
        // update as one large step.
        last = frameStart;
        Clock::duration spent = Clock::now() - frameStart;
        if (spent < FRAME_TIME) std::this_thread::sleep_for(FRAME_TIME - spent);
    }
}

}  // namespace

void menu(Game& game) {
    game.state = GameState::Menu;
    game.menuSelection = 1;
    game.drawnMenuSelection = -1;
    game.fullRedraw = true;
}

void handleInput(Game& game, const KeySource& keys) {
    for (int key; (key = readKey(game, keys)) != -1;) {
        if (key != screen_io::KEY_ESCAPE) {
            dispatchKey(game, key);
            continue;
        }
        // Arrow keys arrive as three bytes: Escape, '[' and a letter. Both followers are read
        // before being judged, so other three-byte sequences are swallowed, and a lone Escape
        // finds nothing waiting and is ignored.
        int first = readKey(game, keys);
        int second = readKey(game, keys);
        if (first == '[' && second == 'A') dispatchKey(game, 'w');
        if (first == '[' && second == 'B') dispatchKey(game, 's');
    }
}

void handleQuitKeys(Game& game, const KeySource& keys) {
    for (int key; (key = readKey(game, keys)) != -1;)
        if (isKey(key, 'q')) game.quitRequested = true;
}

void dispatchKey(Game& game, int key) {
    // The state is looked up afresh for each key, so with "p" and "r" both waiting during play,
    // the second is handled by the paused handler.
    switch (game.state) {
        case GameState::Menu:
            handleMenuKey(game, key);
            break;
        case GameState::Playing:
            handlePlayingKey(game, key);
            break;
        case GameState::Paused:
            handlePausedKey(game, key);
            break;
        case GameState::Won:
        case GameState::Lost:
            handleEndKey(game, key);
            break;
        case GameState::Countdown:
        case GameState::Goal:
            if (isKey(key, 'q')) game.quitRequested = true;
            break;
    }
}

void update(Game& game, float dt) {
    InputHold& input = game.input;
    // Holds run down in all states, so a key pressed just before a pause or a goal does not move
    // the paddle long afterwards.
    if (input.upHold > 0) input.upHold -= dt;
    if (input.downHold > 0) input.downHold -= dt;
    input.sinceUp += dt;
    input.sinceDown += dt;

    switch (game.state) {
        case GameState::Countdown:
            updateCountdown(game, dt);
            break;
        case GameState::Playing:
            updatePlayerPaddle(game, dt);
            // Runs before updateBall, so the computer reacts to the ball as the last frame left
            // it, and a bounce off the player's paddle is noticed one frame later.
            updateAI(game, dt);
            updateBall(game, dt);
            updateParticles(game, dt);
            break;
        case GameState::Goal:
            if (game.shakeTimer > 0) game.shakeTimer = std::max(0.0f, game.shakeTimer - dt);
            updateParticles(game, dt);
            updateGoalState(game, dt);
            break;
        case GameState::Menu:
        case GameState::Paused:
        case GameState::Won:
        case GameState::Lost:
            break;
    }
}

void resetMatch(Game& game, Difficulty difficulty) {
    game.difficulty = difficulty;
    game.player.score = 0;
    game.ai.score = 0;
    game.particles.clear();
    game.aiOffset = 0;
    game.aiTargetOffset = 0;
    game.aiErrorTimer = 0;
    game.aiReactionTimer = 0;
    game.aiPredictedY = CENTRE_Y;
    game.previousFrame.clear();
    // No real score is -1, so the scoreboard is drawn again even when the new scores equal the old
    // ones.
    game.drawnPlayerScore = -1;
    game.drawnAiScore = -1;
    startCountdown(game);
}

void serveBall(Game& game, float direction) {
    Ball& ball = game.ball;
    ball.x = CENTRE_X;
    ball.y = CENTRE_Y;
    ball.speed = BALL_START_SPEED;
    // A draw of 0 gives about -0.27 radians, 50 gives a level serve and 99 about 0.27, so serves
    // stay within some 16 degrees of level.
    float angle = (static_cast<float>(game.random() % 100) / 100.0f - 0.5f) * SERVE_SPREAD;
    ball.vx = std::cos(angle) * ball.speed * direction;
    ball.vy = std::sin(angle) * ball.speed;
    game.particles.clear();
}

void updateBall(Game& game, float dt) {
    Ball& ball = game.ball;
    float prevX = ball.x;
    ball.x += ball.vx * dt;
    ball.y += ball.vy * dt;

    // The ball is set on the wall before its vertical speed flips; the distance beyond the wall is
    // dropped, not reflected.
    if (ball.y <= 0) {
        ball.y = 0;
        ball.vy = -ball.vy;
    } else if (ball.y >= BALL_BOTTOM) {
        ball.y = BALL_BOTTOM;
        ball.vy = -ball.vy;
    }

    if (ball.speed > PARTICLE_SPEED_THRESHOLD)
        game.particles.push_back({ball.x, ball.y, PARTICLE_LIFETIME});

    if (ball.vx < 0 && prevX > LEFT_CONTACT_X && ball.x <= LEFT_CONTACT_X &&
        withinPaddle(game.player, ball.y)) {
        bounceOffPaddle(game, game.player, LEFT_CONTACT_X, 1);
    } else if (ball.vx > 0 && prevX < RIGHT_CONTACT_X && ball.x >= RIGHT_CONTACT_X &&
               withinPaddle(game.ai, ball.y)) {
        bounceOffPaddle(game, game.ai, RIGHT_CONTACT_X, -1);
    } else if (ball.x < 0) {
        ++game.ai.score;
        game.lastScorer = 1;
        startGoalState(game);
    } else if (ball.x > FIELD_WIDTH - 1) {
        ++game.player.score;
        game.lastScorer = 0;
        startGoalState(game);
    }
}

void updateAI(Game& game, float dt) {
    const AiProfile& profile = AI_PROFILES[static_cast<int>(game.difficulty)];
    const Ball& ball = game.ball;
    bool approaching = ball.vx > 0;
    bool justTurned = approaching && game.aiLastBallVx <= 0;
    if (justTurned) game.aiReactionTimer = 0;
    if (approaching) game.aiReactionTimer += dt;

    game.aiErrorTimer -= dt;
    if (game.aiErrorTimer <= 0) {
        // A draw of 0 gives -1 and 199 gives 0.99; scaled by an error range of 8 rows, a draw of
        // 150 means aiming 4 rows too low.
        float unit = static_cast<float>(game.random() % 200) / 100.0f - 1.0f;
        game.aiTargetOffset = unit * profile.errorRange;
        game.aiErrorTimer = profile.errorInterval;
    }
    // Closes about a tenth of the gap per 1/60 s frame, so the aim drifts rather than jumps. The
    // cap at 1 keeps a long step from overshooting the target.
    game.aiOffset += (game.aiTargetOffset - game.aiOffset) * std::min(1.0f, 6 * dt);

    // One calculation per turn is enough, since between paddles the walls alone change the ball's
    // path.
    if (profile.predicts && justTurned) game.aiPredictedY = predictBallY(ball, RIGHT_CONTACT_X);
    float aim = game.aiOffset + (profile.predicts && approaching ? game.aiPredictedY : ball.y);

    bool canMove = !approaching || game.aiReactionTimer >= profile.reactionDelay;
    float diff = aim - (game.ai.y + PADDLE_HALF);
    // A zero step during the reaction delay holds the paddle still whatever the aim.
    float step = canMove ? PADDLE_SPEED * profile.speedFactor * dt : 0;
    if (diff > step) {
        game.ai.y += step;
    } else if (diff < -step) {
        game.ai.y -= step;
    } else {
        // Within one step of the aim it lands exactly there, which avoids trembling around the
        // target.
        game.ai.y += diff;
    }
    clampPaddle(game.ai);
    game.aiLastBallVx = ball.vx;
}

float predictBallY(const Ball& ball, float targetX) {
    if (ball.vx == 0) return ball.y;
    // A target already behind the ball would give a negative time; zero then yields the current
    // row.
    float t = std::max(0.0f, (targetX - ball.x) / ball.vx);
    return reflectIntoRange(ball.y + ball.vy * t, BALL_BOTTOM);
}

// Folds a straight path into its bounces between 0 and max, as the walls reflect the ball.
float reflectIntoRange(float value, float max) {
    // Needs max above 0. With max 19 the pattern repeats every 38: 25 folds to 13, 41.5 to 3.5,
    // and -4 becomes 34 and then 4.
    float period = 2 * max;
    float r = std::fmod(value, period);
    if (r < 0) r += period;
    if (r > max) r = period - r;
    return r;
}

}  // namespace pong::detail

void pongGame() {
    using namespace pong::detail;
    screen_io::seedFromClock();
    // Text already queued goes to the ordinary screen before the alternate one replaces it.
    std::cout.flush();
    // Signals stay on, so Ctrl+C mid-game ends the process with the terminal put back, and
    // Ctrl+Z hands the user a normal screen until the game is continued.
    TerminalGuard guard;
    guard.apply(screen_io::POLLED_KEY_MODE);
    guard.setUpScreen(seq::ALTERNATE_SCREEN_ON, seq::ALTERNATE_SCREEN_OFF);
    guard.setUpScreen(seq::HIDE_CURSOR, seq::SHOW_CURSOR);
    screen::ScreenWatch watch(guard, SCREEN_NEEDED);
    Game game;
    menu(game);
    gameLoop(game, watch);
}

}  // namespace ondrix
