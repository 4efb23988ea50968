#include "tools/command_words.hpp"

#include <cctype>
#include <sstream>
#include <vector>

namespace ondrix::tools {

std::optional<SourceAndDestination> parseSourceAndDestination(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.size() < 2) return std::nullopt;
    SourceAndDestination parsed{words[1], "."};
    if (words.size() == 3)
        parsed.destination = words[2];
    else if (words.size() >= 4 && toLower(words[2]) == "to")
        parsed.destination = words[3];
    return parsed;
}

std::string toLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace ondrix::tools
