/*
 * Keeps the entered lines in memory and prints the tail of that list on request, passing each
 * through a filter first.
 */
#include "shell/history.hpp"

#include <algorithm>
#include <iostream>

#include "base/text.hpp"

namespace ondrix {

void CommandHistory::addCommand(const std::string& line) {
    if (!line.empty()) commands_.push_back(line);
}

void CommandHistory::showHistory(int count) const {
    int size = static_cast<int>(commands_.size());
    int shown = std::min(count, size);
    if (shown == 0) {
        std::cout << "0 commands rendered. (History is empty!)\n";
        return;
    }
    std::cout << shown << " commands rendered\n"
              << "------------------------\n";
    // A line may hold control characters typed or pasted at the prompt.
    text::NameFilter visible;
    // With 10 entries and a count of 3, `i` runs from 7 to 9 and the lines are numbered 8 to 10.
    for (int i = size - shown; i < size; ++i)
        std::cout << "  " << i + 1 << "  " << visible(commands_[i]) << "\n";
    std::cout.flush();
}

}  // namespace ondrix
