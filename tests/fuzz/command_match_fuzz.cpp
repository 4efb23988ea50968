// Any line at all must match cleanly: no crash, an action its row declares, and arguments cut
// from the line itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/shell.hpp"

using namespace ondrix::shell::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<RowActions> rows = tableActions();
    std::string line(reinterpret_cast<const char*>(data), size);
    Call call = matchCommand(line);
    if (call.row == 0 && call.action != Action::Say) std::abort();
    if (call.row != 0) {
        const std::vector<Action>& declared =
            rows.at(static_cast<std::size_t>(call.row - 1)).actions;
        if (std::find(declared.begin(), declared.end(), call.action) == declared.end())
            std::abort();
    }
    for (const std::string& argument : call.args)
        if (argument.size() > line.size() + 64) std::abort();
    return 0;
}
