// Help and version texts, talk mode and game mode.
#pragma once

#include <string>

namespace ondrix {

void showHelp();
void showVersion();
void showGameHelp();
// Answer one line typed in talk mode or game mode.
void talkModeLoop(std::string line);
void gameModeLoop(std::string line);

}  // namespace ondrix
