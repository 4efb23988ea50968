// What compress, extract and code share: the argument rule '<command> <source> [to]
// [destination]'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ondrix::tools {

struct SourceAndDestination {
    std::string source;
    std::string destination;  // "." when none is given
};

// Words are split at white space; none when the line has no source word. Exactly one word
// after the source is the destination, whatever it says; with more, the destination is the
// word after "to" (any case) and the rest is ignored, or "." when that word is not "to".
std::optional<SourceAndDestination> parseSourceAndDestination(const std::string& line);

}  // namespace ondrix::tools
