/*
 * Splits a command line at white space and picks source and destination by word count; the first
 * word, the command itself, is skipped unchecked, and a name containing blanks counts as several
 * words.
 */
#include "tools/command_words.hpp"

#include <unistd.h>

#include <sstream>
#include <vector>

#include "base/text.hpp"

namespace ondrix::tools {

std::optional<SourceAndDestination> parseSourceAndDestination(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.size() < 2) return std::nullopt;
    SourceAndDestination parsed{words[1], "."};
    if (words.size() == 3)
        parsed.destination = words[2];
    else if (words.size() >= 4 && text::toLower(words[2]) == "to")
        parsed.destination = words[3];
    return parsed;
}

}  // namespace ondrix::tools
