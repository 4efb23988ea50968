// Help and version texts, talk mode and game mode.
#pragma once

#include <string>
#include <vector>

namespace ondrix {

void showHelp();
void showVersion();
void showGameHelp();
// Answer one line typed in talk mode or game mode.
void talkModeLoop(std::string line);
void gameModeLoop(std::string line);
// The lines each mode answers, for completing at its prompt.
std::vector<std::string> gameModeWords();
std::vector<std::string> talkModePhrases();

}  // namespace ondrix
