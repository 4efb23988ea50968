// Pong's screens: menu, playfield and end screen, with the block font they are lettered in.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string_view>

#include "base/sequences.hpp"
#include "games/pong.hpp"

namespace ondrix::pong::detail {
namespace {

// Turns the game record into terminal output, with render choosing among three screens by state.
// The menu and end screen are written as text with cursor moves, and just when something on them
// changed. The playfield is composed anew each frame in a grid of 20 rows by 70 columns, layer
// upon layer, and then compared with the previous frame so that unchanged rows need not be sent.
// The fullRedraw flag, set by the game logic, forces a complete repaint and is cleared here once
// that is done.
constexpr int GLYPH_SIZE = 5;
constexpr int COUNTDOWN_SCALE = 3;
constexpr int GOAL_SCALE = 2;
constexpr int TITLE_SCALE = 2;
// Terminal positions count from 1, grid positions from 0. The frame's left border is in column 3,
// so grid column 0 appears in column 4 and the right border in 74, the width SCREEN_NEEDED asks
// for.
constexpr int BOARD_LEFT = 3;
constexpr int BOARD_TOP = 10;
constexpr int BOARD_RIGHT = BOARD_LEFT + FIELD_WIDTH + 1;
constexpr int HEADER_LABEL_ROW = 3;
constexpr int HEADER_SCORE_ROW = 4;
constexpr int PLAYER_SCORE_COL = 26;
constexpr int AI_SCORE_COL = 45;
constexpr int AI_LABEL_COL = 71;
// Has to equal BOARD_TOP + FIELD_HEIGHT + 1: the field fills rows 11 to 30 between the two
// borders.
constexpr int BORDER_BOTTOM_ROW = 31;
// The lowest row used by any screen; SCREEN_NEEDED in the header has to cover it.
constexpr int HINT_ROW = 33;
constexpr int MENU_TITLE_ROW = 3;
constexpr int MENU_OPTIONS_ROW = 16;
constexpr int MENU_OPTIONS_COL = 23;
constexpr int MENU_HINT_ROW = 26;
constexpr int END_BANNER_ROW = 6;
constexpr int END_SCORE_ROW = 14;
constexpr int END_HINT_ROW = 17;
constexpr float FLASH_TIME = 0.22f;
// Four intervals fit into FLASH_TIME: inverted, plain, inverted, plain. Because an interval is
// longer than the largest time step of 0.05 s, at least one frame falls in the last plain one, and
// the field is not left inverted.
constexpr float FLASH_INTERVAL = 0.055f;

constexpr std::string_view PLAYFIELD_HINT = "W/S move   P pause   R restart   Q quit";
constexpr std::string_view MENU_HINT = "W/S select   SPACE start   Q quit";
constexpr std::string_view END_HINT = "R = back to menu     Q = quit";
// Indexed by Difficulty and also by menu row, so the order has to match the enum.
constexpr const char* DIFFICULTY_NAMES[] = {"EASY", "NORMAL", "HARD", "IMPOSSIBLE"};
constexpr const char* BALL_SHAPE[] = {".#.", "###", ".#."};

struct FontEntry {
    char c;
    // Five strings of five characters, with '#' for a filled cell; the drawing loops index all 25
    // without checking lengths.
    Glyph rows;
};

// The last entry is the blank glyph, which also stands in for anything not here.
const FontEntry FONT[] = {
    {'0', {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "..##.", ".#...", "#####"}},
    {'3', {".###.", "#...#", "..##.", "#...#", ".###."}},
    {'4', {"#..#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "####."}},
    {'6', {".###.", "#....", "####.", "#...#", ".###."}},
    {'7', {"#####", "...#.", "..#..", ".#...", ".#..."}},
    {'8', {".###.", "#...#", ".###.", "#...#", ".###."}},
    {'9', {".###.", "#...#", ".####", "....#", ".###."}},
    {'A', {".###.", "#...#", "#####", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "###..", "#....", "#####"}},
    {'G', {".####", "#....", "#.###", "#...#", ".###."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "####.", "#....", "#...."}},
    {'R', {"####.", "#...#", "####.", "#.#..", "#..#."}},
    {'S', {".####", "#....", ".###.", "....#", "####."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
    {'!', {"..#..", "..#..", "..#..", ".....", "..#.."}},
    {' ', {".....", ".....", ".....", ".....", "....."}},
};

// Takes the row first, unlike the text functions below, which take x and then y.
void moveTo(std::string& out, int row, int col) {
    seq::appendCursorTo(out, row, col);
}

void send(std::ostream& out, const std::string& piece) {
    out << piece << std::flush;
}

int plainCenteredX(std::string_view text) {
    // The 39 characters of the playfield hint start at offset 15. Text wider than the field starts
    // at 0 instead of at a negative offset.
    return std::max(0, (FIELD_WIDTH - static_cast<int>(text.size())) / 2);
}

void writeCentered(std::string& out, int row, std::string_view text) {
    moveTo(out, row, plainCenteredX(text) + BOARD_LEFT);
    out += text;
}

bool insideGrid(int row, int col) {
    // Guards the writes of glyphs, paddles, ball and particles, so shapes that reach over an edge,
    // such as a ball leaving the field, are clipped.
    return row >= 0 && row < FIELD_HEIGHT && col >= 0 && col < FIELD_WIDTH;
}

int clampCol(int col) {
    return std::clamp(col, 0, FIELD_WIDTH - 1);
}

int cellOf(float coordinate) {
    // Rounds to the nearest cell, halves away from zero: a paddle at its start of 7.5 covers rows
    // 8 to 12.
    return static_cast<int>(std::roundf(coordinate));
}

char ballChar(float speed) {
    // A serve at 24 shows '.', the ball grows to 'o' on the 17th hit of a rally and to 'O' on the
    // 41st.
    if (speed < 30) return '.';
    if (speed < 42) return 'o';
    if (speed < 54) return 'O';
    return '@';
}

void drawGlyphIntoGrid(Grid& grid, char c, int x, int y, int scale) {
    const Glyph& glyph = findGlyph(c);
    for (int i = 0; i < GLYPH_SIZE; ++i) {
        for (int j = 0; j < GLYPH_SIZE; ++j) {
            // Empty font cells are skipped, so the field stays visible between the strokes of an
            // overlay.
            if (glyph[i][j] != '#') continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    // A font cell becomes a square of scale by scale: at scale 3, cell row 1,
                    // column 2 fills rows y + 3 to y + 5 and columns x + 6 to x + 8.
                    int row = y + i * scale + dy;
                    int col = x + j * scale + dx;
                    if (insideGrid(row, col)) grid[row][col] = '#';
                }
            }
        }
    }
}

// Empty font cells are written as spaces, so a glyph erases the one it replaces.
void drawGlyphToTerminal(std::string& out, char c, int x, int y, int scale) {
    const Glyph& glyph = findGlyph(c);
    for (int i = 0; i < GLYPH_SIZE; ++i) {
        std::string line;
        // One font row is built once at full width and then written on as many terminal rows as
        // the scale asks for.
        for (int j = 0; j < GLYPH_SIZE; ++j) line.append(scale, glyph[i][j] == '#' ? '#' : ' ');
        for (int j = 0; j < scale; ++j) {
            moveTo(out, y + i * scale + j, x);
            out += line;
        }
    }
}

int advance(int scale) {
    // Five cells of glyph plus one of gap, so letters at scale 2 start 12 columns apart.
    return (GLYPH_SIZE + 1) * scale;
}

void drawBoard(Grid& grid) {
    for (int row = 0; row < FIELD_HEIGHT; row += 2) grid[row][FIELD_WIDTH / 2] = ':';
}

void drawPaddles(Grid& grid, const Game& game, int shake) {
    // Pairs hold pointers, so the paddles are read in place rather than copied.
    for (auto [paddle, x] :
         {std::pair{&game.player, LEFT_PADDLE_X}, std::pair{&game.ai, RIGHT_PADDLE_X}}) {
        int col = clampCol(static_cast<int>(x) + shake);
        // The row comes from the paddle alone; the shake shifts it sideways.
        int top = cellOf(paddle->y);
        for (int row = top; row < top + PADDLE_HEIGHT; ++row)
            if (insideGrid(row, col)) grid[row][col] = '#';
    }
}

void drawParticles(Grid& grid, const Game& game) {
    for (const Particle& particle : game.particles) {
        int row = cellOf(particle.y);
        int col = cellOf(particle.x);
        if (!insideGrid(row, col)) continue;
        char& cell = grid[row][col];
        // A trail may cover blank cells and the centre line but not paddles or ball, which is why
        // particles are drawn after both.
        if (cell != ' ' && cell != ':') continue;
        float ratio = particle.life / PARTICLE_LIFETIME;
        // With a lifetime of 0.3 s the mark is '*' while more than about 0.2 s remain, ':' down to
        // about 0.1 s, then '.'.
        cell = ratio > 0.66f ? '*' : ratio > 0.33f ? ':' : '.';
    }
}

void drawCountdownOverlay(Grid& grid, const Game& game) {
    // A value of 0 still belongs to the countdown and is the moment "GO!" appears.
    std::string text = game.countdownValue > 0 ? std::to_string(game.countdownValue) : "GO!";
    drawTextIntoGrid(grid, text, centeredX(text, COUNTDOWN_SCALE), centeredY(COUNTDOWN_SCALE),
                     COUNTDOWN_SCALE);
}

void drawOuterFrame(std::ostream& out) {
    std::string piece;
    std::string rule = "+" + std::string(FIELD_WIDTH, '-') + "+";
    moveTo(piece, BOARD_TOP, BOARD_LEFT);
    piece += rule;
    for (int i = 0; i < FIELD_HEIGHT; ++i) {
        moveTo(piece, BOARD_TOP + 1 + i, BOARD_LEFT);
        piece += '|';
        moveTo(piece, BOARD_TOP + 1 + i, BOARD_RIGHT);
        piece += '|';
    }
    moveTo(piece, BORDER_BOTTOM_ROW, BOARD_LEFT);
    piece += rule;
    writeCentered(piece, HINT_ROW, PLAYFIELD_HINT);
    send(out, piece);
}

void drawScoreboard(const Game& game, std::ostream& out) {
    std::string piece;
    moveTo(piece, HEADER_LABEL_ROW, BOARD_LEFT);
    piece += seq::CLEAR_LINE_END;
    piece += "YOU";
    moveTo(piece, HEADER_LABEL_ROW, AI_LABEL_COL);
    piece += "AI";
    std::string label =
        "- " + std::string(DIFFICULTY_NAMES[static_cast<int>(game.difficulty)]) + " -";
    writeCentered(piece, HEADER_LABEL_ROW, label);
    // Glyphs overwrite their own background, so a new digit replaces the old one without clearing
    // the area.
    drawTextToTerminal(piece, std::to_string(game.player.score), PLAYER_SCORE_COL, HEADER_SCORE_ROW,
                       1);
    drawTextToTerminal(piece, std::to_string(game.ai.score), AI_SCORE_COL, HEADER_SCORE_ROW, 1);
    send(out, piece);
}

// Only rows that differ from what the terminal shows are sent, unless all must be.
void presentFrame(Game& game, Grid grid, bool forceFull, bool invert, std::ostream& out) {
    std::string piece;
    if (invert) piece += seq::INVERSE_ON;
    for (int i = 0; i < FIELD_HEIGHT; ++i) {
        // An empty previous frame means nothing is known about the terminal, and testing it first
        // also keeps the comparison from indexing into it.
        if (game.previousFrame.empty() || forceFull || grid[i] != game.previousFrame[i]) {
            moveTo(piece, BOARD_TOP + 1 + i, BOARD_LEFT + 1);
            piece += grid[i];
        }
    }
    if (invert) piece += seq::INVERSE_OFF;
    send(out, piece);
    // Stores the characters but not whether they were inverted, so a change of inversion alone
    // goes unnoticed here and the caller has to force all rows.
    game.previousFrame = std::move(grid);
}

void renderPlayfieldScreen(Game& game, std::ostream& out) {
    // Read once at the start, because it is needed again below to decide whether all rows are
    // sent.
    bool full = game.fullRedraw;
    if (full) {
        send(out, std::string(seq::CLEAR_SCREEN));
        drawOuterFrame(out);
        // The screen has just been cleared, so comparing with the old frame would wrongly leave
        // rows out.
        game.previousFrame.clear();
    }
    if (full || game.player.score != game.drawnPlayerScore || game.ai.score != game.drawnAiScore) {
        drawScoreboard(game, out);
        game.drawnPlayerScore = game.player.score;
        game.drawnAiScore = game.ai.score;
    }

    Grid grid = makeBlankGrid();
    drawBoard(grid);
    // A new shift of -1, 0 or 1 is drawn per frame, and paddles and ball share it so they move
    // together. The borders stay still.
    int shake = game.shakeTimer > 0 ? game.random() % 3 - 1 : 0;
    drawPaddles(grid, game, shake);
    drawBall(grid, game, shake);
    drawParticles(grid, game);
    // Overlays come last so their strokes lie on top of everything in the field.
    switch (game.state) {
        case GameState::Countdown:
            drawCountdownOverlay(grid, game);
            break;
        case GameState::Paused:
            drawTextIntoGrid(grid, "PAUSED", centeredX("PAUSED", 1), centeredY(1), 1);
            break;
        case GameState::Goal:
            drawTextIntoGrid(grid, "GOAL!", centeredX("GOAL!", GOAL_SCALE), centeredY(GOAL_SCALE),
                             GOAL_SCALE);
            break;
        default:
            break;
    }

    bool flashing = game.state == GameState::Goal && game.stateTimer < FLASH_TIME;
    bool invert = flashing && static_cast<int>(game.stateTimer / FLASH_INTERVAL) % 2 == 0;
    // Rows are forced throughout the flash because inversion changes their look while their
    // characters may stay the same.
    presentFrame(game, std::move(grid), full || flashing, invert, out);
    game.fullRedraw = false;
}

void renderMenu(Game& game, std::ostream& out) {
    std::string piece;
    if (game.fullRedraw) {
        piece += seq::CLEAR_SCREEN;
        drawTextToTerminal(piece, "PONG", centeredX("PONG", TITLE_SCALE) + BOARD_LEFT,
                           MENU_TITLE_ROW, TITLE_SCALE);
        // Not a valid row, so the options are written again after the clear.
        game.drawnMenuSelection = -1;
    }
    // On a frame where nothing changed, piece stays empty and no menu text is sent. When the
    // selection moves, all four rows are rewritten, which removes the old marker.
    if (game.fullRedraw || game.menuSelection != game.drawnMenuSelection) {
        for (int i = 0; i < 4; ++i) {
            moveTo(piece, MENU_OPTIONS_ROW + 2 * i, MENU_OPTIONS_COL);
            piece += seq::CLEAR_LINE_END;
            piece += i == game.menuSelection ? "> " : "  ";
            piece += DIFFICULTY_NAMES[i];
        }
        game.drawnMenuSelection = game.menuSelection;
    }
    if (game.fullRedraw) writeCentered(piece, MENU_HINT_ROW, MENU_HINT);
    send(out, piece);
    game.fullRedraw = false;
}

void renderEndScreen(Game& game, std::ostream& out) {
    // Nothing moves on this screen, so it is drawn once on arrival and again just when a redraw is
    // requested, such as after a resize.
    if (!game.fullRedraw) return;
    send(out, std::string(seq::CLEAR_SCREEN));
    std::string piece;
    std::string banner = game.state == GameState::Won ? "YOU WIN!" : "GAME OVER";
    drawTextToTerminal(piece, banner, centeredX(banner, 1) + BOARD_LEFT, END_BANNER_ROW, 1);
    writeCentered(piece, END_SCORE_ROW,
                  "Final score:  YOU " + std::to_string(game.player.score) + "  -  " +
                      std::to_string(game.ai.score) + "  AI");
    writeCentered(piece, END_HINT_ROW, END_HINT);
    send(out, piece);
    game.fullRedraw = false;
}

}  // namespace

const Glyph& findGlyph(char c) {
    // Matches exactly, so a lowercase letter gets the blank glyph. The reference points into the
    // static table and stays valid.
    for (const FontEntry& entry : FONT)
        if (entry.c == c) return entry.rows;
    return std::end(FONT)[-1].rows;
}

int centeredX(const std::string& text, int scale) {
    // The last letter has no gap after it, hence the subtraction: "GOAL!" at scale 2 is 5 * 12 - 2
    // = 58 wide and starts at column 6. The result is a grid column; callers writing to the
    // terminal add BOARD_LEFT.
    int width = advance(scale) * static_cast<int>(text.size()) - scale;
    return (FIELD_WIDTH - width) / 2;
}

int centeredY(int scale) {
    // At scale 3 the text is 15 rows high, and 10 - 7 puts its top in grid row 3.
    return FIELD_HEIGHT / 2 - GLYPH_SIZE * scale / 2;
}

Grid makeBlankGrid() {
    return Grid(FIELD_HEIGHT, std::string(FIELD_WIDTH, ' '));
}

void drawTextIntoGrid(Grid& grid, const std::string& text, int x, int y, int scale) {
    for (char c : text) {
        drawGlyphIntoGrid(grid, c, x, y, scale);
        x += advance(scale);
    }
}

void drawTextToTerminal(std::string& out, const std::string& text, int x, int y, int scale) {
    for (char c : text) {
        drawGlyphToTerminal(out, c, x, y, scale);
        x += advance(scale);
    }
}

void drawBall(Grid& grid, const Game& game, int shake) {
    int cx = cellOf(game.ball.x);
    int cy = cellOf(game.ball.y);
    char look = ballChar(game.ball.speed);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // The shape is a plus sign around the rounded position: the centre and its four
            // neighbours, with the corners left as they were.
            if (BALL_SHAPE[dy + 1][dx + 1] != '#') continue;
            int row = cy + dy;
            int col = shake + cx + dx;
            if (insideGrid(row, col)) grid[row][col] = look;
        }
    }
}

void render(Game& game, std::ostream& out) {
    // Countdown, play, pause and goal share the playfield, which adds its own overlay according to
    // the state.
    switch (game.state) {
        case GameState::Menu:
            renderMenu(game, out);
            break;
        case GameState::Won:
        case GameState::Lost:
            renderEndScreen(game, out);
            break;
        default:
            renderPlayfieldScreen(game, out);
            break;
    }
}

}  // namespace ondrix::pong::detail
