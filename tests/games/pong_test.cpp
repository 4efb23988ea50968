// Pong's rules as pure changes of the game record.
#include "games/pong.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/random_source.hpp"
#include "support/typed_bytes.hpp"

using namespace ondrix;
using namespace ondrix::pong::detail;
using testing_support::AfterScript;
using testing_support::scriptedRandom;
using testing_support::typedBytes;

namespace {

constexpr float FRAME = 1.0f / 60;

// Hands out `values` in turn, starting over at the end.
RandomSource cycle(std::vector<int> values) {
    return scriptedRandom(std::move(values), AfterScript::Repeat);
}

void press(Game& game, const std::string& keys) {
    // Passes the whole string as one batch of input. Running out of bytes here does not count as
    // the end of input, which would quit the game.
    handleInput(game, typedBytes(keys));
}

void run(Game& game, float seconds, float dt = FRAME) {
    // Takes whole steps until the summed time reaches `seconds`, so it can overshoot by up to a
    // step, and rounding may add one more. Tests built on it leave a margin around exact times.
    for (float t = 0; t < seconds; t += dt) update(game, dt);
}

// A match under way: the ball just served toward `direction` from the centre.
Game playing(Difficulty difficulty = Difficulty::Normal, RandomSource random = cycle({50})) {
    // A constant draw of 50 is even and in the middle of the angle range, so the serve goes
    // straight toward the computer.
    Game game(std::move(random));
    resetMatch(game, difficulty);
    game.state = GameState::Playing;
    return game;
}

float angleOf(const Ball& ball) {
    // Dropping the sign of vx makes the angle independent of the ball's direction. Negative means
    // upward, since rows grow downward.
    return std::atan2(ball.vy, std::fabs(ball.vx));
}

}  // namespace

TEST(PongServe, AngleSpeedAndPlaceFollowTheDraw) {
    struct Case {
        int draw;
        float angle;
    };
    // The draws fit an angle of ((draw mod 100) / 100 - 0.5) * 0.54978. A draw of 99 gives 0.49 *
    // 0.54978 = 0.26939, and 150 counts as 50 and gives a level serve.
    for (Case c : {Case{0, -0.27489f}, Case{50, 0.0f}, Case{99, 0.26939f}, Case{150, 0.0f}}) {
        Game game(cycle({c.draw}));
        // A leftover particle, there to show that a serve clears the trail of the previous rally.
        game.particles.push_back({1, 1, 0.2f});
        serveBall(game, -1);
        EXPECT_FLOAT_EQ(game.ball.x, 35);
        EXPECT_FLOAT_EQ(game.ball.y, 10);
        EXPECT_FLOAT_EQ(game.ball.speed, 24);
        EXPECT_NEAR(std::hypot(game.ball.vx, game.ball.vy), 24, 1e-4);
        EXPECT_LT(game.ball.vx, 0);
        EXPECT_NEAR(angleOf(game.ball), c.angle, 1e-5) << c.draw;
        EXPECT_TRUE(game.particles.empty());
    }
}

TEST(PongServe, FirstServeGoesTowardThePlayerOnAnOddDraw) {
    for (int draw : {7, 8}) {
        Game game(cycle({draw}));
        resetMatch(game, Difficulty::Hard);
        EXPECT_EQ(game.state, GameState::Countdown);
        EXPECT_EQ(game.ball.vx < 0, draw % 2 == 1) << draw;
    }
}

TEST(PongServe, LaterServesGoTowardWhoeverLostThePoint) {
    for (bool playerScores : {true, false}) {
        Game game = playing();
        // One step of 0.05 s moves the ball 1.2 columns, from 69.5 to 70.7 or from 0.5 to -0.7,
        // which takes it out of the field.
        game.ball = {playerScores ? 69.5f : 0.5f, 10, playerScores ? 24.0f : -24.0f, 0, 24};
        game.ai.y = game.player.y = 0;  // both paddles far from the ball's row
        updateBall(game, 0.05f);
        ASSERT_EQ(game.state, GameState::Goal);
        EXPECT_EQ(game.lastScorer, playerScores ? 0 : 1);
        EXPECT_EQ(game.player.score + game.ai.score, 1);
        EXPECT_EQ(playerScores ? game.player.score : game.ai.score, 1);
        // The pause after a goal lasts 1.3 s, so this ends shortly after the new serve, while the
        // ball is still in play.
        run(game, 1.4f);
        ASSERT_EQ(game.state, GameState::Playing);
        EXPECT_EQ(game.ball.vx > 0, playerScores);
    }
}

TEST(PongBall, SpeedGrowsPerHitUpToTheCapAndTrailsBeyond32) {
    Game game = playing();
    int firstOver32 = 0, firstAtCap = 0;
    for (int hit = 1; hit <= 55; ++hit) {
        game.particles.clear();
        // A paddle top at 7.5 puts its middle on row 10, the ball's row, so each return is level
        // and speed is the only thing that changes. Setting the ball to 3.1 again makes every step
        // cross the paddle's column at 3.
        game.player.y = 7.5f;
        game.ball.x = 3.1f;
        game.ball.y = 10;
        game.ball.vx = -game.ball.speed;
        game.ball.vy = 0;
        float before = game.ball.speed;
        updateBall(game, 0.01f);
        ASSERT_GT(game.ball.vx, 0) << hit;
        EXPECT_FLOAT_EQ(game.ball.x, 3);
        // Each hit multiplies the speed by 1.014. Hit 20 gives about 31.7 and hit 21 about 32.1,
        // the first above 32. The product passes 48 at hit 50, where the cap takes over.
        float expected = std::min(24 * std::pow(1.014f, static_cast<float>(hit)), 48.0f);
        EXPECT_NEAR(game.ball.speed, expected, 1e-3) << hit;
        // The trail depends on the speed before the hit. Hit 21 brings the ball above 32 but
        // leaves no particle, and hit 22 leaves the first.
        EXPECT_EQ(game.particles.size(), before > 32 ? 1u : 0u) << hit;
        if (firstOver32 == 0 && game.ball.speed > 32) firstOver32 = hit;
        if (firstAtCap == 0 && game.ball.speed == 48) firstAtCap = hit;
    }
    EXPECT_EQ(firstOver32, 21);
    EXPECT_EQ(firstAtCap, 50);
}

TEST(PongBall, WallsReflectAtRowsZeroAndNineteen) {
    struct Case {
        float y, vy, landed;
    };
    // Each step ends exactly on a wall row, for example 1 - 60 / 60 = 0, so reaching the row is
    // already enough to turn the ball.
    for (Case c : {Case{1, -60, 0}, Case{0.5f, -30, 0}, Case{18, 60, 19}, Case{18.5f, 30, 19}}) {
        Game game = playing();
        game.ball = {30, c.y, 10, c.vy, 24};
        updateBall(game, 1.0f / 60);
        EXPECT_FLOAT_EQ(game.ball.y, c.landed) << c.y;
        EXPECT_FLOAT_EQ(game.ball.vy, -c.vy) << c.y;
    }
    Game inside = playing();
    inside.ball = {30, 10, 10, 6, 24};
    updateBall(inside, 0.5f);
    EXPECT_FLOAT_EQ(inside.ball.vy, 6);
}

TEST(PongBall, HitWindowAndReturnAngleOnBothPaddles) {
    // The steepest return, in radians, is 63 degrees. The angle grows with the distance from the
    // paddle's middle.
    constexpr float FULL = 1.09956f;
    struct Case {
        float fromTop;  // ball row minus paddle top
        bool hit;
        float angle;  // as a share of the full angle
    };
    // The ball counts as hit from 0.5 above the paddle's top to 4.5 below it, both ends included.
    // The share is (fromTop - 2.5) / 2.5 held at -1: 3.75 gives 0.5, 4.5 gives 0.8, and -0.5 would
    // give -1.2 and is cut to -1.
    const Case cases[] = {{-0.6f, false, 0},   {-0.5f, true, -1},  {0, true, -1},   {2.5f, true, 0},
                          {3.75f, true, 0.5f}, {4.5f, true, 0.8f}, {4.6f, false, 0}};
    // The edges hold to the last bit also for a top that is not a round number.
    for (auto [left, top] : {std::pair{true, 6.0f}, std::pair{false, 6.0f},
                             std::pair{true, 3.00000048f}, std::pair{false, 3.00000048f}}) {
        for (Case c : cases) {
            Game game = playing();
            Paddle& paddle = left ? game.player : game.ai;
            paddle.y = top;
            float speed = 40;
            // One step moves the ball 0.4 columns, from 3.2 to 2.8 or from 65.8 to 66.2, across
            // the paddle's column. With vy at 0 it arrives on the row it started from.
            game.ball = {left ? 3.2f : 65.8f, paddle.y + c.fromTop, left ? -speed : speed, 0,
                         speed};
            updateBall(game, 0.01f);
            SCOPED_TRACE(testing::Message()
                         << (left ? "left " : "right ") << top << " " << c.fromTop);
            if (!c.hit) {
                EXPECT_EQ(game.ball.vx < 0, left);  // flies on
                continue;
            }
            // A hit puts the ball back on the paddle's column, so it cannot be behind the paddle
            // on the next step.
            EXPECT_FLOAT_EQ(game.ball.x, left ? 3 : 66);
            EXPECT_EQ(game.ball.vx > 0, left);
            EXPECT_NEAR(angleOf(game.ball), c.angle * FULL, 1e-4);
        }
    }
}

TEST(PongBall, MissedBallScoresOnlyWhenItLeavesTheField) {
    Game game = playing();
    game.player.y = 0;
    // The step ends at column 2, past the paddle but still inside the field, so no point is given
    // yet. Another 0.2 s at 24 columns per second takes it out.
    game.ball = {3.2f, 15, -24, 0, 24};
    updateBall(game, 0.05f);
    EXPECT_EQ(game.state, GameState::Playing);
    EXPECT_LT(game.ball.x, 3);
    run(game, 0.2f, 0.01f);
    EXPECT_EQ(game.state, GameState::Goal);
    EXPECT_EQ(game.ai.score, 1);
    EXPECT_GT(game.shakeTimer, 0);
    EXPECT_LT(game.ball.x, 0);
}

TEST(PongGoal, PauseLastsOnePointThreeSecondsWithBallAtRest) {
    Game game = playing();
    game.ball = {-0.2f, 4, -24, 0, 24};
    game.player.y = 12;
    updateBall(game, 0.01f);
    ASSERT_EQ(game.state, GameState::Goal);
    // The ball stays where it left the field during the pause, and the next serve brings it back
    // to the centre.
    float resting = game.ball.x;
    int frames = 0;
    // The limit of 200 frames ends the loop if the pause never does. The expected length is about
    // 78 frames.
    for (; game.state == GameState::Goal && frames < 200; ++frames) {
        EXPECT_FLOAT_EQ(game.ball.x, resting);
        update(game, FRAME);
    }
    // Allows one and a half frames, because the pause can end only on a whole frame and the timer
    // sums rounded steps.
    EXPECT_NEAR(frames * FRAME, 1.3f, 1.5f * FRAME);
    EXPECT_FLOAT_EQ(game.shakeTimer, 0);
    EXPECT_EQ(game.state, GameState::Playing);
    EXPECT_FLOAT_EQ(game.ball.x, 35);
    EXPECT_FLOAT_EQ(game.player.y, 12);  // paddles stay where they were
}

TEST(PongGoal, MatchEndsOnlyWhenTheTenthPointsPauseIsOver) {
    for (bool playerWins : {true, false}) {
        Game game = playing();
        (playerWins ? game.player : game.ai).score = 9;
        game.ball = playerWins ? Ball{69.9f, 1, 24, 0, 24} : Ball{0.1f, 1, -24, 0, 24};
        game.player.y = game.ai.y = 15;
        updateBall(game, 0.05f);
        ASSERT_EQ(game.state, GameState::Goal);
        // The two runs stop on either side of 1.3 s. The score is already 10 here, but the state
        // must remain Goal until the pause ends.
        run(game, 1.25f);
        EXPECT_EQ(game.state, GameState::Goal);
        // Cleared so that finding it set afterwards shows that the end of the match asked for a
        // new screen.
        game.fullRedraw = false;
        run(game, 0.1f);
        EXPECT_EQ(game.state, playerWins ? GameState::Won : GameState::Lost);
        EXPECT_TRUE(game.fullRedraw);
    }
}

TEST(PongCountdown, ShowsThreeTwoOneGoThenPlaysAfterThreePointTwoSecondsKeysIgnored) {
    Game game(cycle({50}));
    resetMatch(game, Difficulty::Normal);
    Ball served = game.ball;
    std::vector<int> shown;
    for (int step = 0; step < 8; ++step) {  // 0.4 s steps add up exactly
        EXPECT_EQ(game.state, GameState::Countdown) << step;
        press(game, "wsWS");
        update(game, 0.4f);
        // Looks at the value after every second step, at 0.8, 1.6 and 2.4 s, which gives 2, 1 and
        // 0. At 3.2 s play has begun and nothing is recorded.
        if (step % 2 == 1 && game.state == GameState::Countdown)
            shown.push_back(game.countdownValue);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(game.state, GameState::Playing);
    EXPECT_FLOAT_EQ(game.player.y, 7.5f);  // keys did nothing before play
    EXPECT_FLOAT_EQ(game.input.upHold, 0);
    EXPECT_FLOAT_EQ(game.ball.x, served.x);  // the ball waited too

    Game goal = playing();
    goal.state = GameState::Goal;
    press(goal, "wWsS\x1b[A");
    EXPECT_FLOAT_EQ(goal.input.upHold + goal.input.downHold, 0);
    // The time since the last press still has its starting value, so a key during the goal pause
    // is not even remembered and cannot make the first press of the next rally look like a repeat.
    EXPECT_FLOAT_EQ(goal.input.sinceUp, 999);
}

TEST(PongKeys, HoldWindowsForFreshPressesAndRepeats) {
    struct Case {
        float gap;  // since the previous press of the key
        float window;
    };
    // A gap of 0.15 s or more counts as a fresh press and holds for 0.12 s. A shorter gap counts
    // as a repeat and holds for twice the gap, but at least 0.06 s: 0.1 gives 0.2, while 0.02
    // would give 0.04 and is raised to 0.06.
    for (Case c : {Case{999, 0.12f}, Case{0.2f, 0.12f}, Case{0.15f, 0.12f}, Case{0.149f, 0.298f},
                   Case{0.1f, 0.2f}, Case{0.05f, 0.1f}, Case{0.02f, 0.06f}}) {
        Game game = playing();
        game.input.sinceDown = c.gap;
        press(game, "s");
        EXPECT_NEAR(game.input.downWindow, c.window, 1e-6) << c.gap;
        EXPECT_NEAR(game.input.downHold, c.window, 1e-6) << c.gap;
        EXPECT_FLOAT_EQ(game.input.sinceDown, 0);
    }
}

TEST(PongKeys, SinglePressMovesBrieflyAndHeldKeyMovesWithoutGaps) {
    Game single = playing();
    press(single, "w");
    float start = single.player.y;
    run(single, 0.12f);
    float moved = start - single.player.y;
    run(single, 0.2f);
    // A terminal sends no key release, so movement ends when the hold window runs out. The extra
    // 0.2 s must not add any distance.
    EXPECT_FLOAT_EQ(start - single.player.y, moved);  // stopped when the window closed
    EXPECT_GT(moved, 2.5f);
    EXPECT_LT(moved, 34 * 0.12f);

    Game held = playing();
    held.player.y = 15;
    press(held, "w");
    // The first window of 0.12 s outlasts the 0.05 s until the first repeat. Each repeat then
    // holds for 0.1 s, twice the gap, so the paddle moves in every frame.
    for (int frame = 1; frame <= 20; ++frame) {  // repeats every 3 frames: 0.05 s
        float before = held.player.y;
        update(held, FRAME);
        EXPECT_LT(held.player.y, before) << frame;
        if (frame % 3 == 0) press(held, "w");
    }
}

TEST(PongKeys, PauseFreezesPlayButKeyTimersRun) {
    Game game = playing(Difficulty::Normal, cycle({0, 1, 2}));
    game.particles.push_back({20, 5, 0.2f});
    game.shakeTimer = 0.1f;
    press(game, "w");
    press(game, "p");
    ASSERT_EQ(game.state, GameState::Paused);
    // Pausing may have set the flag, so it is cleared to show that resuming sets it as well.
    game.fullRedraw = false;
    Ball ball = game.ball;
    float player = game.player.y, ai = game.ai.y;
    run(game, 1);
    EXPECT_FLOAT_EQ(game.ball.x, ball.x);
    EXPECT_FLOAT_EQ(game.ball.y, ball.y);
    EXPECT_FLOAT_EQ(game.player.y, player);
    EXPECT_FLOAT_EQ(game.ai.y, ai);
    ASSERT_EQ(game.particles.size(), 1u);
    EXPECT_FLOAT_EQ(game.particles[0].life, 0.2f);
    EXPECT_FLOAT_EQ(game.shakeTimer, 0.1f);
    // The timers must run during a pause. Otherwise a key held before it would still move the
    // paddle afterwards, and the next press would look like a quick repeat.
    EXPECT_GT(game.input.sinceUp, 0.9f);
    EXPECT_LE(game.input.upHold, 0);
    press(game, "P");
    EXPECT_EQ(game.state, GameState::Playing);
    EXPECT_TRUE(game.fullRedraw);
}

TEST(PongKeys, RestartKeepsDifficultyAndEndScreenReturnsToMenu) {
    // The paused case checks that a restart also works from there and leads to a countdown, not
    // back into the pause.
    for (std::string state : {"playing", "paused"}) {
        Game game = playing(Difficulty::Hard);
        game.player.score = 4;
        game.ai.score = 6;
        game.player.y = game.ai.y = 0;
        if (state == "paused") press(game, "p");
        press(game, "r");
        EXPECT_EQ(game.state, GameState::Countdown) << state;
        EXPECT_EQ(game.difficulty, Difficulty::Hard);
        EXPECT_EQ(game.player.score + game.ai.score, 0);
        EXPECT_FLOAT_EQ(game.player.y, 7.5f);
        EXPECT_FLOAT_EQ(game.ai.y, 7.5f);
        EXPECT_EQ(game.countdownValue, 3);
    }
    Game ended = playing();
    ended.state = GameState::Lost;
    // Differs from the difficulty played, so keeping it shows that the return to the menu does not
    // reset the highlight.
    ended.menuSelection = 3;
    ended.fullRedraw = false;
    press(ended, "wsp ");  // nothing but r and q counts here
    EXPECT_EQ(ended.state, GameState::Lost);
    press(ended, "R");
    EXPECT_EQ(ended.state, GameState::Menu);
    EXPECT_EQ(ended.menuSelection, 3);
    EXPECT_TRUE(ended.fullRedraw);
}

TEST(PongKeys, MenuMovesWrapsAndStarts) {
    struct Case {
        std::string keys;
        int selection;
    };
    // The menu starts at 1 and has four entries, so "ww" goes 1, 0, 3 and "sss" goes 2, 3, 0. In
    // the last case the unsupported sequence is swallowed whole and only the "s" counts: 1 becomes
    // 2. Had it acted as an up arrow, the result would be 1.
    for (Case c : {Case{"w", 0}, Case{"ww", 3}, Case{"s", 2}, Case{"sss", 0}, Case{"W", 0},
                   Case{"S", 2}, Case{"\x1b[A", 0}, Case{"\x1b[B", 2}, Case{"\x1b[A\x1b[A", 3},
                   Case{"x", 1}, Case{"\x1b", 1}, Case{"\x1b[C", 1}, Case{"\x1bOAs", 2}}) {
        Game game;
        menu(game);
        press(game, c.keys);
        EXPECT_EQ(game.menuSelection, c.selection) << c.keys;
        EXPECT_EQ(game.state, GameState::Menu);
    }
    for (std::string start : {" ", "\n", "\r"}) {
        Game game(cycle({50}));
        menu(game);
        press(game, "s" + start);
        EXPECT_EQ(game.state, GameState::Countdown);
        EXPECT_EQ(game.difficulty, Difficulty::Hard);
    }
}

TEST(PongKeys, QuitFromEveryStateAndAtEndOfInput) {
    for (GameState state : {GameState::Menu, GameState::Countdown, GameState::Playing,
                            GameState::Paused, GameState::Goal, GameState::Won, GameState::Lost}) {
        for (std::string quit : {"q", "Q"}) {
            Game game;
            game.state = state;
            press(game, quit);
            EXPECT_TRUE(game.quitRequested) << static_cast<int>(state);
        }
        Game idle;
        idle.state = state;
        // No bytes waiting is the normal case between key presses and must not be taken for the
        // end of input.
        press(idle, "");
        EXPECT_FALSE(idle.quitRequested);
        Game ended;
        ended.state = state;
        handleInput(ended, typedBytes("", KeyRead::Ended));
        EXPECT_TRUE(ended.quitRequested);
    }
    // Input that ends inside an arrow key sequence must still end the game and not leave it
    // waiting for the missing byte.
    Game midSequence;
    handleInput(midSequence, typedBytes("\x1b[", KeyRead::Ended));
    EXPECT_TRUE(midSequence.quitRequested);
}

TEST(PongAi, ImpossibleReachesItsAimInOneFrameWithNoError) {
    // The draws would give quite different aiming errors at other difficulties, so equal results
    // show that none is applied here.
    for (int draw : {0, 199, 123}) {
        Game game = playing(Difficulty::Impossible, cycle({draw}));
        game.ai.y = 0;
        game.ball = {40, 3, 20, 10, 22.4f};
        // The opposite sign to the ball's vx makes the computer see a ball that has just turned
        // toward it.
        game.aiLastBallVx = -20;
        updateAI(game, FRAME);
        EXPECT_FLOAT_EQ(game.aiOffset, 0);
        // The ball needs 26 / 20 = 1.3 s to reach column 66 and arrives at row 3 + 13 = 16. The
        // paddle's middle, 2.5 below its top, has to be there after a single frame.
        EXPECT_NEAR(game.ai.y + 2.5f, predictBallY(game.ball, 66), 1e-4) << draw;
    }
}

TEST(PongAi, ReactionDelayAndPredictionByDifficulty) {
    // Ball just turned toward the computer and will meet its column at row 16.
    auto turned = [](Difficulty difficulty) {
        Game game = playing(difficulty, cycle({100}));  // aiming error 0
        game.ai.y = 0;
        // 20 columns at 20 per second take 1 s, and 10 rows in that time lead from row 6 to 16.
        // Easy and Normal aim at the present row 6, Hard at the predicted 16.
        game.ball = {46, 6, 20, 10, 22.4f};
        game.aiLastBallVx = -20;
        return game;
    };
    struct Case {
        Difficulty difficulty;
        float delay;
        float aim;
    };
    for (Case c : {Case{Difficulty::Easy, 0.32f, 6}, Case{Difficulty::Normal, 0.18f, 6},
                   Case{Difficulty::Hard, 0.06f, 16}}) {
        Game game = turned(c.difficulty);
        int still = 0;
        // Counts steps until the paddle first moves, which measures the reaction delay. The limit
        // of 60 steps ends the loop if it stays still.
        while (game.ai.y == 0 && still < 60) {
            updateAI(game, 0.01f);
            ++still;
        }
        EXPECT_NEAR(still * 0.01f, c.delay, 0.011f) << static_cast<int>(c.difficulty);
        for (int i = 0; i < 300; ++i) updateAI(game, 0.01f);
        // The paddle stays inside the field, so its middle can reach rows 2.5 to 17.5 at most.
        float target = std::clamp(c.aim, 2.5f, 17.5f);
        EXPECT_NEAR(game.ai.y + 2.5f, target, 1e-3) << static_cast<int>(c.difficulty);
    }
}

TEST(PongAi, AimingErrorStaysWithinItsRange) {
    for (auto [difficulty, range] :
         {std::pair{Difficulty::Easy, 8.0f}, std::pair{Difficulty::Hard, 1.5f}}) {
        for (int draw : {0, 199}) {
            Game game = playing(difficulty, cycle({draw}));
            updateAI(game, FRAME);
            // The draws fit an error of (draw / 100 - 1) * range: 0 gives the full range upward,
            // 199 gives 0.99 of it downward, and 100 gives none.
            EXPECT_FLOAT_EQ(game.aiTargetOffset, draw == 0 ? -range : 0.99f * range);
        }
    }
}

TEST(PongPrediction, ReflectIntoRangeFoldsAtBothWalls) {
    struct Case {
        float value, folded;
    };
    // The path repeats every 38 rows, once down and back up. 21 is 2 past the wall and folds to
    // 17, 57 is 38 + 19 and lands on 19, and -40 mirrors to 40 and then to 2.
    for (Case c : {Case{5, 5}, Case{0, 0}, Case{19, 19}, Case{-3, 3}, Case{21, 17}, Case{38, 0},
                   Case{40, 2}, Case{-40, 2}, Case{57, 19}}) {
        EXPECT_FLOAT_EQ(reflectIntoRange(c.value, 19), c.folded) << c.value;
    }
}

TEST(PongPrediction, MatchesTheBallsOwnPath) {
    // A ball without sideways speed never reaches the column, so there is no arrival time to work
    // out and its present row is the answer.
    EXPECT_FLOAT_EQ(predictBallY({30, 7, 0, 5, 5}, 66), 7);
    EXPECT_FLOAT_EQ(predictBallY({30, 7, -20, 5, 20}, 66), 7);  // moving away: where it is
    for (float vy : {-45.0f, -12.0f, 3.0f, 30.0f}) {
        Game game = playing();
        game.ball = {20, 9, 14, vy, std::hypot(14.0f, vy)};
        // Steps this small move the ball at most 0.0045 rows, which keeps errors at the walls far
        // below the tolerance. The loop also ends if the paddle is hit, because that leaves the
        // ball at exactly 66.
        float predicted = predictBallY(game.ball, 66);
        while (game.ball.x < 66) updateBall(game, 0.0001f);
        EXPECT_NEAR(game.ball.y, predicted, 0.1f) << vy;
    }
}

TEST(PongParticles, AgeAndExpireInOrder) {
    Game game = playing();
    game.particles = {{1, 1, 0.05f}, {2, 2, 0.3f}, {3, 3, 0.1f}};
    // At speed 24 the ball leaves no trail, so the particles counted below are just the three set
    // above.
    game.ball = {30, 10, 10, 0, 24};
    update(game, 0.06f);
    // After 0.06 s the first has run out, and the others keep their order with 0.24 and 0.04 s
    // left.
    ASSERT_EQ(game.particles.size(), 2u);
    EXPECT_FLOAT_EQ(game.particles[0].x, 2);
    EXPECT_FLOAT_EQ(game.particles[1].x, 3);
    EXPECT_NEAR(game.particles[1].life, 0.04f, 1e-6);
}
