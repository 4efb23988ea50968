// The shell's text colour, and printing a quoted text in a colour of its own.
#pragma once

#include <string>

namespace ondrix {

// From here on a signal that ends the shell (Ctrl+C, a hang-up, kill) or stops it (Ctrl+Z)
// first gives the terminal its own colour back when the shell had set one; continued, the
// shell's colour comes back. A built-in's terminal guard hands these signals on to this.
void resetColorOnSignals();
// A colour name, "reset" or "R;G;B"; sets `currentOsColor`.
void setColor(std::string text);
// 'print "text" -colour -count', given the whole line.
void printText(std::string line);

}  // namespace ondrix
