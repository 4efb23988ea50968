// Any line at all must match cleanly: no crash, and arguments cut from the line itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    auto call = ondrix::shell::detail::matchCommand(line);
    if (call.row == 0 && call.entry != "") std::abort();
    for (const std::string& argument : call.args)
        if (argument.size() > line.size() + 64) std::abort();
    return 0;
}
