#include "shell/shell.hpp"

#include <cstdio>
#include <iostream>
#include <optional>

#include "base/line_editor.hpp"
#include "shell/completion.hpp"
#include "shell/modes.hpp"

namespace ondrix {

bool gameMode = false;
bool talkMode = false;
std::string currentOsColor = "\x1b[0m";
const std::chrono::steady_clock::time_point ondrixStart = std::chrono::steady_clock::now();

namespace {

void printBanner() {
    std::cout << " \n"
              << "==================================\n"
              << "      Welcome to Ondrix!\n"
              << "==================================\n"
              << " \n"
              << "Welcome aboard, Captain!\n"
              << " \n"
              << " " << std::endl;
}

const char* prompt() {
    if (gameMode) return "GAME> ";
    if (talkMode) return "YOU> ";
    return "Captain> ";
}

}  // namespace

void runShell() {
    // Lines are read through stdio, keys by the built-ins straight from the descriptor: with no
    // read-ahead buffer, what follows a line is still there for them, from a pipe as at a terminal.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    printBanner();
    CommandHistory history;
    std::string line;
    for (;;) {
        history.addCommand(line);
        line_editor::setColour(currentOsColor);
        std::optional<std::string> typed =
            line_editor::readLine(prompt(), history.entries(), promptCompletion());
        if (!typed) break;
        line = std::move(*typed);
        if (gameMode)
            gameModeLoop(line);
        else if (talkMode)
            talkModeLoop(line);
        else
            shell::detail::runCall(shell::detail::matchCommand(line), history);
    }
    // The shell's colour is its own: the terminal it hands back has the default colour, and
    // the cursor on a fresh line after the last prompt.
    if (currentOsColor != "\x1b[0m") std::cout << "\x1b[0m";
    std::cout << std::endl;
}

}  // namespace ondrix
