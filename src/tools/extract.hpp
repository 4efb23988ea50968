// The extract command: unpacks an archive into a new folder through the matching archiver.
#pragma once

#include <string>

namespace ondrix {

// 'extract <archive> [to] [destination]', given the whole line.
void handleExtractCommand(const std::string& line);

}  // namespace ondrix
