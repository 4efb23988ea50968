/*
 * Holds short built-ins that set a mode flag or print directly. The mode functions do no looping
 * themselves: the flag they set makes the shell loop choose another prompt and handler for the
 * next line.
 */
#include "shell/small_commands.hpp"

#include <iostream>
#include <utility>

#include "base/platform.hpp"
#include "base/sequences.hpp"
#include "files/file_ops.hpp"
#include "shell/shell.hpp"

namespace ondrix {

void enterTalkMode() {
    talkMode = true;
    std::cout << "Entering Talk Mode..." << std::endl;
}

void enterGameMode() {
    gameMode = true;
    std::cout << "Entering Gaming Mode...." << std::endl;
}

void clearScreen() {
    std::cout << seq::CLEAR_SCREEN << seq::CLEAR_SCROLLBACK << seq::CURSOR_HOME << std::flush;
}

void showLocation() {
    // Left without a line break so that the folder printed by location() follows on the same line.
    std::cout << "You are in: ";
    location();
}

void hackNasa() {
    const std::pair<const char*, int> steps[] = {{"Connecting...", 1000},
                                                 {"Connected, captain!", 700},
                                                 {"Bypassing firewall...", 2000},
                                                 {"Decrypting quantum encryption...", 1500},
                                                 {"Downloading files...", 1000}};
    for (auto [text, pause] : steps) {
        // std::endl flushes, so each step is on the screen before its pause begins.
        std::cout << text << std::endl;
        wait(pause);
    }
    std::cout << "\nSkill issue, do it yourself you dumbass! What, you don't know how to hack "
                 "NASA? Womp womp :P\n"
              << std::endl;
}

}  // namespace ondrix
