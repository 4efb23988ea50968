// The shell's smallest built-ins: entering a mode, clearing the screen, where we are, and the
// hack sequence.
#pragma once

namespace ondrix {

void enterTalkMode();
void enterGameMode();
// Clears the screen and its scroll-back, cursor at the top left.
void clearScreen();
// "You are in: " and the current folder.
void showLocation();
void hackNasa();

}  // namespace ondrix
