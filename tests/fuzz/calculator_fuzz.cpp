// Any line must evaluate or fail with a CalcError whose caret lies within the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/calculator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    try {
        ondrix::evaluate(line);
    } catch (const ondrix::CalcError& error) {
        if (error.position > line.size()) __builtin_trap();
    }
    return 0;
}
