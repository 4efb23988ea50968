// The calculator mode: one arithmetic expression per line, trigonometry in degrees.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace ondrix {

// What went wrong in an expression, and the 0-based index in the line where it did.
struct CalcError : std::exception {
    std::string message;
    std::size_t position;

    CalcError(std::string message, std::size_t position);
    ~CalcError() override;
    const char* what() const noexcept override;
};

// Runs the mode until an exit word or the end of input.
void handleCalculatorCommand();
// The value of the whole line; throws CalcError.
double evaluate(const std::string& line);

namespace calculator::detail {

// Deepest nesting of parentheses, signs, powers and function calls an expression may use.
constexpr std::size_t MAX_NESTING = 256;

}  // namespace calculator::detail
}  // namespace ondrix
