// The compress command: one file or folder tree packed into an uncompressed ustar archive.
#pragma once

#include <string>

namespace ondrix {

// 'compress <file/folder> [to] [destination]', given the whole line.
void handleCompressCommand(const std::string& line);

namespace compress::detail {

// The same with `workers` threads opening, reading and copying files beside the walk (none:
// the walk does it all); every count gives the same archive and the same lines.
void compressWith(const std::string& line, unsigned workers);

}  // namespace compress::detail
}  // namespace ondrix
