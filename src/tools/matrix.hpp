// The digital rain: falling streams of random green characters until a key is pressed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "base/terminal.hpp"

namespace ondrix {

// Rains until a key is pressed, then shows the cursor and puts `color` back in force.
void startMatrix(std::string color);

namespace matrix::detail {

// Columns of the terminal on `fd`; 80 when it is not a terminal or does not say.
int frameWidth(int fd);
// Whether a key was waiting (it is consumed), or input has ended for good. Input is
// non-canonical and non-blocking only for the poll itself, exactly as before between polls.
bool keyHit(const TerminalGuard& guard);
// One row of rain, line break included. `streams` holds one counter per column: characters
// that column has still to show, 0 when idle.
std::string nextRow(std::vector<int>& streams, const RandomSource& random);
// The terminal as the rain finds it before each row.
struct View {
    int width = 0;
    bool wiped = false;  // the screen must be cleared first: it was continued after a stop
};
// The whole effect on `out`: a row every `frameMs` until `keyHit`, each as wide as `view` says.
void rain(std::ostream& out, const std::function<View()>& view, const RandomSource& random,
          const std::function<bool()>& keyHit, int frameMs);

}  // namespace matrix::detail
}  // namespace ondrix
