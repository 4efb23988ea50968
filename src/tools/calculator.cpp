// Recursive descent over doubles: one function per grammar level, lowest precedence last.
#include "tools/calculator.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string_view>

#include "base/line_editor.hpp"

namespace ondrix {

// The initializer list moves from the parameter, not the member of the same name, so the text is
// moved into the exception rather than copied.
CalcError::CalcError(std::string message, std::size_t position)
    : message(std::move(message)), position(position) {}

CalcError::~CalcError() = default;

// The pointer refers into `message`, so it is valid only while this exception object lives.
const char* CalcError::what() const noexcept {
    return message.c_str();
}

namespace {

using calculator::detail::MAX_NESTING;

constexpr double PI = 3.141592653589793;
// Serves two tests: results this small become 0, and a sine or cosine this small marks a pole of
// cot or tan.
constexpr double NEAR_ZERO = 1e-9;
constexpr int MAX_FACTORIAL = 170;  // 171! no longer fits a double
constexpr std::string_view PROMPT = "calc> ";
// None of these is a prefix of another, so the first match is the right one whatever the order. A
// name added here also needs its own branch in applyFunction, whose last lines treat whatever is
// left as cot.
constexpr std::string_view FUNCTIONS[] = {"sqrt", "sin", "cos", "tan", "cot"};

// Kept across uses of the mode for the whole run.
double lastAnswer = 0;

// Every cycle of the grammar passes through parseUnary, so counting there bounds the stack.
std::size_t nesting = 0;

// Holds one level of `nesting` for as long as it lives. Copying is deleted because a copy would
// count down twice for one count up.
class NestingGuard {
  public:
    explicit NestingGuard(std::size_t position) {
        // Checked before counting: a constructor that throws gets no destructor call, so a level
        // counted first would never be given back. With 256 levels open, the next one throws.
        if (nesting >= MAX_NESTING)
            throw CalcError("thats nested way too deep, ondrix cant keep track of it", position);
        ++nesting;
    }
    // Runs during unwinding too, so after a CalcError the count is back at 0 for the next line.
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

void skipSpaces(const std::string& line, std::size_t& cursor) {
    while (cursor < line.size() && std::isspace(static_cast<unsigned char>(line[cursor]))) ++cursor;
}

// Moves the cursor only on a match, and does not look at what follows the word. The cursor must
// not be past the end of the line, or compare() throws std::out_of_range.
bool matchKeyword(const std::string& line, std::size_t& cursor, std::string_view word) {
    if (line.compare(cursor, word.size(), word) != 0) return false;
    cursor += word.size();
    return true;
}

// The operator among `operators` at the cursor after blanks, consumed; '\0' when none is there.
char takeOperator(const std::string& line, std::size_t& cursor, std::string_view operators) {
    // The blanks stay consumed even when no operator follows, so an error raised next points at
    // the following character, not at the gap before it.
    skipSpaces(line, cursor);
    if (cursor == line.size() || operators.find(line[cursor]) == std::string_view::npos)
        return '\0';
    return line[cursor++];
}

// Neither signs nor exponents belong to a number here; a sign is left to parseUnary.
bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// The whole of a UTF-8 character, so that a message never quotes half of one.
std::string characterAt(const std::string& line, std::size_t at) {
    auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    auto lead = static_cast<unsigned char>(line[at]);
    // The lead byte tells the length: 0xC3 is below 0xE0 and gives 2. A stray continuation byte or
    // an invalid lead counts as a single byte.
    std::size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    std::size_t length = 1;
    while (length < want && at + length < line.size() && isContinuation(line[at + length]))
        ++length;
    return line.substr(at, length);
}

double degToRad(double degrees) {
    return degrees * PI / 180;
}

// Hides the residue of sin(180) and friends.
double snapZero(double value) {
    // A small negative residue and -0.0 also come out as plain 0, so no "-0" is printed for them.
    return std::fabs(value) < NEAR_ZERO ? 0.0 : value;
}

double factorial(double operand, std::size_t position) {
    // NaN is refused here as well, since it is unequal to its own floor. Infinity passes this test
    // and is stopped by the limit below, before the cast to int.
    if (operand < 0 || std::floor(operand) != operand)
        throw CalcError("factorial only works on whole numbers thats not negative", position);
    if (operand > MAX_FACTORIAL)
        throw CalcError("that number is too big to factorial, it`ll just overflow", position);
    double result = 1.0;
    // For 0 and 1 the loop does not run and the result stays 1.
    for (int i = 2; i <= static_cast<int>(operand); ++i) result *= i;
    return result;
}

// `x` is the argument already evaluated; `start` is the index of the function's name, so domain
// errors point at the name, not at the argument.
double applyFunction(std::string_view name, double x, std::size_t start) {
    if (name == "sqrt") {
        if (x < 0)
            throw CalcError("cant sqrt a negative number, ondrix doesnt do imaginary numbers",
                            start);
        return std::sqrt(x);
    }
    double r = degToRad(x);
    if (name == "sin") return snapZero(std::sin(r));
    if (name == "cos") return snapZero(std::cos(r));
    if (name == "tan") {
        // In doubles cos(90 degrees) is about 6e-17 rather than 0, so a comparison with exact zero
        // would miss the pole and return a huge number.
        if (std::fabs(std::cos(r)) < NEAR_ZERO)
            throw CalcError("tan shoots off to infinity at that angle, no real answer there",
                            start);
        return snapZero(std::tan(r));
    }
    // Only cot is left. The check also keeps the division below from dividing by zero, as at
    // cot(0).
    if (std::fabs(std::sin(r)) < NEAR_ZERO)
        throw CalcError("cot shoots off to infinity at that angle, no real answer there", start);
    return snapZero(std::cos(r) / std::sin(r));
}

// Declared ahead because the grammar is circular: a parenthesis inside a primary holds a whole
// expression again.
double parseExpression(const std::string& line, std::size_t& cursor);

// number := the longest run of digits and "."
double parseNumber(const std::string& line, std::size_t& cursor) {
    std::size_t start = cursor;
    while (cursor < line.size() && isNumberChar(line[cursor])) ++cursor;
    // A copy, so the conversion cannot read on past the run (1e5 stays 1).
    std::string run = line.substr(start, cursor - start);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    double value = std::strtod(run.c_str(), &end);
    // For "1.2.3" strtod stops after "1.2", short of the end of the run; for a lone "." it
    // converts nothing. "5." and ".5" are both accepted.
    if (end != run.c_str() + run.size() || errno == ERANGE)
        throw CalcError("'" + run + "' isnt a real number, too many decimal points maybe", start);
    return value;
}

// functionArg := "(" expression ")"
double parseFunctionArg(const std::string& line, std::size_t& cursor, std::string_view name) {
    std::string text(name);
    // Blanks between the name and its parenthesis are allowed, as takeOperator skips them.
    if (!takeOperator(line, cursor, "("))
        throw CalcError(text + " needs parenthesis right after it, like " + text + "(9)", cursor);
    double value = parseExpression(line, cursor);
    if (!takeOperator(line, cursor, ")"))
        throw CalcError("missing a closing parenthesis for this " + text, cursor);
    return value;
}

// primary := "(" expression ")" | function functionArg | "ans" | number
double parsePrimary(const std::string& line, std::size_t& cursor) {
    // Skipped before `start` is taken, so that it marks the name itself; the keyword comparisons
    // below do not skip blanks.
    skipSpaces(line, cursor);
    std::size_t start = cursor;
    if (cursor == line.size())
        throw CalcError("expected a number here but the input just ended", cursor);
    if (takeOperator(line, cursor, "(")) {
        double value = parseExpression(line, cursor);
        if (!takeOperator(line, cursor, ")"))
            throw CalcError("missing a closing parenthesis for this one", cursor);
        return value;
    }
    // No word boundary is required: "sinus" is taken as sin, then fails for want of a parenthesis.
    for (std::string_view name : FUNCTIONS)
        if (matchKeyword(line, cursor, name))
            return applyFunction(name, parseFunctionArg(line, cursor, name), start);
    // The next character must not be a letter or digit, so "ans*2" uses the answer while "ans2"
    // falls through to the error. The cast matters because isalnum is undefined for negative char
    // values.
    if (line.compare(cursor, 3, "ans") == 0 &&
        (cursor + 3 == line.size() ||
         !std::isalnum(static_cast<unsigned char>(line[cursor + 3])))) {
        cursor += 3;
        return lastAnswer;
    }
    if (isNumberChar(line[cursor])) return parseNumber(line, cursor);
    throw CalcError("dont know what to do with '" + characterAt(line, cursor) + "' here", cursor);
}

// postfix := primary "!"*
double parsePostfix(const std::string& line, std::size_t& cursor) {
    // Repeated signs apply one after another: 3!! is (3!)!, that is 6! = 720. An error points at
    // the "!" just taken, one before the cursor.
    double value = parsePrimary(line, cursor);
    while (takeOperator(line, cursor, "!")) value = factorial(value, cursor - 1);
    return value;
}

double parseUnary(const std::string& line, std::size_t& cursor);

// power := postfix [ "^" unary ]
double parsePower(const std::string& line, std::size_t& cursor) {
    double base = parsePostfix(line, cursor);
    if (!takeOperator(line, cursor, "^")) return base;
    // Taking the exponent from parseUnary allows 2^-1 and groups to the right: 2^3^2 is 2^9 = 512.
    // The base comes from parsePostfix, so -2^2 negates the finished power and gives -4.
    return std::pow(base, parseUnary(line, cursor));
}

// unary := "-" unary | "+" unary | power
double parseUnary(const std::string& line, std::size_t& cursor) {
    skipSpaces(line, cursor);
    // Lives until this call returns, so it covers all the recursion below: "--5" holds three
    // levels at its deepest.
    NestingGuard guard(cursor);
    switch (takeOperator(line, cursor, "+-")) {
        case '-':
            return -parseUnary(line, cursor);
        case '+':
            return parseUnary(line, cursor);
        default:
            return parsePower(line, cursor);
    }
}

// term := unary { ("*" | "/" | "%") unary }
double parseTerm(const std::string& line, std::size_t& cursor) {
    double value = parseUnary(line, cursor);
    while (char op = takeOperator(line, cursor, "*/%")) {
        // Saved now, because parsing the right operand moves the cursor away from the operator
        // that a division error must point at.
        std::size_t position = cursor - 1;
        double right = parseUnary(line, cursor);
        if (op == '*') {
            value *= right;
        } else if (op == '/') {
            // True for -0.0 as well, so 1/-0 is refused too.
            if (right == 0)
                throw CalcError("cant divide by zero, math police will get me", position);
            value /= right;
        } else {
            // Percentage, not remainder: 10%3 is 10 percent of 3, 0.3. It binds like "*", so
            // 200+10%50 is 200+5 = 205.
            value = value / 100 * right;
        }
    }
    return value;
}

// expression := term { ("+" | "-") term }
double parseExpression(const std::string& line, std::size_t& cursor) {
    double value = parseTerm(line, cursor);
    // Folding into `value` as it goes groups to the left: 10-4-3 becomes 6, then 3. Each right
    // operand is a whole term, so 3+4*2 adds 8.
    while (char op = takeOperator(line, cursor, "+-")) {
        double right = parseTerm(line, cursor);
        value = op == '+' ? value + right : value - right;
    }
    return value;
}

void printHelp() {
    std::cout << "\n=========== ONDR-CALCULATOR HELP ===========\n"
              << "-,+,-,*,/,      basic math            3+4*2\n"
              << "-%              percentage            10%3\n"
              << "-^              power                 2^10\n"
              << "-!              factorial             5!\n"
              << "-sqrt(x)        square root           sqrt(16)\n"
              << "-( )            grouping              (2 + 3)\n"
              << "-ans            your last answer      ans*2\n"
              << "-sin(x) cos(x)  trig, in degrees      sin(90)\n"
              << "-tan(x) cot(x)  trig, in degrees      tan(45)\n"
              << "-exit           leaves the calculator\n"
              << "-help           shows help menu\n"
              << "============================================" << std::endl;
}

// Whole values (infinities too) with every digit, others with 10 significant digits.
void printResult(double value) {
    // NaN is unequal to itself and takes the other branch. That branch relies on the stream's
    // default format with 10 digits, which is why this one puts both back after printing.
    if (std::floor(value) == value)
        std::cout << std::fixed << std::setprecision(0) << value << std::defaultfloat
                  << std::setprecision(10);
    else
        std::cout << value;
    std::cout << std::endl;
}

// The comparison is exact and case-sensitive, so callers list each spelling they accept.
bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view candidate : words)
        if (word == candidate) return true;
    return false;
}

}  // namespace

// Reads `lastAnswer` through "ans" but does not set it; storing the result is up to the caller.
double evaluate(const std::string& line) {
    std::size_t cursor = 0;
    double value = parseExpression(line, cursor);
    skipSpaces(line, cursor);
    // The grammar stops at the first thing it cannot use: "2 3" yields 2 with the cursor at index
    // 2, and an unmatched ")" ends up here too.
    if (cursor < line.size())
        throw CalcError("wasnt expecting anything after this, but the expression kept going",
                        cursor);
    return value;
}

void handleCalculatorCommand() {
    std::cout << "ondrix calculator - not fancy, just does math\n"
              << "type help if you forget the syntax or exit to leave\n"
              << std::endl;
    // Not restored on leaving: later output keeps these 10 significant digits.
    std::cout << std::defaultfloat << std::setprecision(10);
    // Up and Down walk this session's expressions; they never reach the shell's history.
    line_editor::History expressions;
    for (;;) {
        std::optional<std::string> typed = line_editor::readLine(PROMPT, expressions, {});
        if (!typed) break;
        const std::string& line = *typed;
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        // A view into `typed`, which outlives it within the iteration. The line itself is
        // evaluated with its leading blanks, so error positions still match the screen.
        std::string_view word = std::string_view(line).substr(first);
        if (isOneOf(word, {"exit", "Exit", "EXIT"})) break;
        if (isOneOf(word, {"help", "Help", "HELP", "?"})) {
            printHelp();
            continue;
        }
        // Added before evaluation, so an expression that fails can be recalled and corrected.
        expressions.push_back(line);
        try {
            double value = evaluate(line);
            // Reached only when evaluation succeeded: after an error "ans" keeps its earlier
            // value. After 5! it is 120, and ans*2 then makes it 240.
            lastAnswer = value;
            printResult(value);
        } catch (const CalcError& error) {
            // The caret lands under the offending character of the line typed after the prompt.
            std::cout << std::string(PROMPT.size() + error.position, ' ') << "^\n"
                      << "error: " << error.message << std::endl;
        } catch (const std::exception& error) {
            // CalcError derives from std::exception, so its handler must stay first; errors
            // arriving here carry no position and get no caret.
            std::cout << "error: " << error.what() << std::endl;
        }
    }
    std::cout << "\nleft the calculator" << std::endl;
}

}  // namespace ondrix
