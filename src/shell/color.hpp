// The shell's text colour, and printing a quoted text in a colour of its own.
#pragma once

#include <string>

namespace ondrix {

// A colour name, "reset" or "R;G;B"; sets `currentOsColor`.
void setColor(std::string text);
// 'print "text" -colour -count', given the whole line.
void printText(std::string line);

}  // namespace ondrix
