// The calculator: values and errors of expressions, and the mode as typed at its prompt.
#include "tools/calculator.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "support/capture.hpp"

using namespace testing_support;
using ondrix::CalcError;
using ondrix::evaluate;
using ondrix::calculator::detail::MAX_NESTING;

namespace {

// Printed once on entering the mode, before the first prompt. printedFor relies on its exact
// length.
const std::string INTRO =
    "ondrix calculator - not fancy, just does math\n"
    "type help if you forget the syntax or exit to leave\n\n";
// Begins with a prompt because the mode prompts before the read that brings "exit" or the end of
// input.
const std::string LEFT = "calc> \nleft the calculator\n";

// Everything the mode prints for `input`, and what it left unread.
std::string runMode(const std::string& input, std::string* unread = nullptr) {
    // The feed stands in for std::cin and the capture for std::cout while the mode runs, so a
    // whole session is one string in and one string out.
    CinFeed feed(input);
    CoutCapture capture;
    ondrix::handleCalculatorCommand();
    // Has to be read while the feed is still in place. What is left here is what the shell would
    // read next.
    if (unread) *unread = std::string(std::istreambuf_iterator<char>(std::cin), {});
    return capture.text();
}

// What one line prints between its prompt and the next.
std::string printedFor(const std::string& line) {
    // The mode meets the end of input after this one line, so the output is INTRO, a prompt, the
    // line's result and then LEFT.
    std::string output = runMode(line + "\n");
    // 6 is the length of "calc> ". For "0/5" the text from here is "0\n" followed by the prompt
    // that opens LEFT, and the cut at that prompt leaves "0\n".
    std::size_t start = INTRO.size() + 6;
    std::size_t end = output.find("calc> ", start);
    return output.substr(start, end - start);
}

std::string repeat(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

}  // namespace

// The less obvious rules: a sign binds looser than a power, so -2^2 is -(2^2) = -4; powers group
// from the right, so 2^3^2 is 2^9 = 512; a factorial binds tighter than a power, so 2^3! is 2^6 =
// 64. "10%3" is ten percent of 3, not a remainder. Angles are in degrees, and sin(180) has to
// print a clean 0 although floating-point pi gives a tiny rest.
TEST(CalculatorValues, PrintsEachExpressionsResult) {
    const std::pair<const char*, const char*> cases[] = {
        {"3+4*2", "11"},
        {"(2 + 3)", "5"},
        {"2^10", "1024"},
        {"5!", "120"},
        {"sqrt(16)", "4"},
        {"sin(90)", "1"},
        {"10%3", "0.3"},
        {"50%200", "100"},
        {"10-4-3", "3"},
        {"100/10/5", "2"},
        {"-2^2", "-4"},
        {"2^-1", "0.5"},
        {"2^3!", "64"},
        {"-3!", "-6"},
        {"2^3^2", "512"},
        {"3!!", "720"},
        {"--3", "3"},
        {"+-+3", "-3"},
        {"3 !", "6"},
        {"0!", "1"},
        {"1!", "1"},
        {"sin(180)", "0"},
        {"cos(90)", "0"},
        {"sin(30)", "0.5"},
        {"tan(45)", "1"},
        {"cot(45)", "1"},
        {"sqrt (16)", "4"},
        {"0/5", "0"},
        {".5", "0.5"},
        {"1.", "1"},
        {"  7 ", "7"},
        {"\t3\t+\t4", "7"},
        {"1/3", "0.3333333333"},
        {"1/3*1000000000000", "3.333333333e+11"},
        {"2^100", "1267650600228229401496703205376"},
        {"-0", "-0"},
        {"2^2000", "inf"},
        {"0-2^2000", "-inf"},
        {"((((((((((1))))))))))", "1"},
    };
    // Going through the mode checks the formatting as well: 1/3 stops at ten significant digits,
    // while the whole number 2^100 is printed with all its 31.
    for (auto [line, printed] : cases)
        EXPECT_EQ(printedFor(line), printed + std::string("\n")) << line;
}

TEST(CalculatorValues, LargestFactorialPrintsAllItsDigits) {
    std::string printed = printedFor("170!");
    // rfind with start 0 is a test for a prefix. Only the leading digits are compared, since a
    // double holds about 16 significant digits and those after them depend on rounding.
    EXPECT_EQ(printed.rfind("72574156153079", 0), 0u) << printed;
    EXPECT_EQ(printed.size(), 307u + 1);  // 7.257e306 has 307 digits, then the line break
}

// Positions count bytes from 0 in the line, blanks included. A missing operand or parenthesis
// points at where it was expected, a function's bad value at the start of its name, and a bad
// division or factorial at its operator. In "3!!!" the values run 3, 6, 720, so the third mark, at
// 3, is the one that exceeds 170.
TEST(CalculatorErrors, EachErrorNamesItsPosition) {
    // 400 digits are beyond the largest double, about 1.8e308, so well-formed digits can still
    // fail to be a number.
    const std::string digits400 = repeat("1", 400);
    const struct {
        std::string line, message;
        std::size_t position;
    } cases[] = {
        {"1+", "expected a number here but the input just ended", 2},
        {"-", "expected a number here but the input just ended", 1},
        {"", "expected a number here but the input just ended", 0},
        {"(1+2", "missing a closing parenthesis for this one", 4},
        {"(1+2 ", "missing a closing parenthesis for this one", 5},
        {"sqrt16", "sqrt needs parenthesis right after it, like sqrt(9)", 4},
        {"sin 30", "sin needs parenthesis right after it, like sin(9)", 4},
        {"sinh(30)", "sin needs parenthesis right after it, like sin(9)", 3},
        {"sin(30", "missing a closing parenthesis for this sin", 6},
        {"cos(1 2)", "missing a closing parenthesis for this cos", 6},
        {"sqrt(-4)", "cant sqrt a negative number, ondrix doesnt do imaginary numbers", 0},
        {"1 + sqrt(-4)", "cant sqrt a negative number, ondrix doesnt do imaginary numbers", 4},
        {"tan(90)", "tan shoots off to infinity at that angle, no real answer there", 0},
        {"2*tan(270)", "tan shoots off to infinity at that angle, no real answer there", 2},
        {"cot(0)", "cot shoots off to infinity at that angle, no real answer there", 0},
        {"cot(180)", "cot shoots off to infinity at that angle, no real answer there", 0},
        {"1.2.3", "'1.2.3' isnt a real number, too many decimal points maybe", 0},
        {"2+.", "'.' isnt a real number, too many decimal points maybe", 2},
        {digits400, "'" + digits400 + "' isnt a real number, too many decimal points maybe", 0},
        {"SIN(30)", "dont know what to do with 'S' here", 0},
        {"answer", "dont know what to do with 'a' here", 0},
        {"ans2", "dont know what to do with 'a' here", 0},
        {"2+x", "dont know what to do with 'x' here", 2},
        {"exit ", "dont know what to do with 'e' here", 0},
        {"2*\u03c0", "dont know what to do with '\u03c0' here", 2},
        {"\xff\x80", "dont know what to do with '\xff' here", 0},
        {"1/0", "cant divide by zero, math police will get me", 1},
        {"1/(2-2)", "cant divide by zero, math police will get me", 1},
        {"4 / -0", "cant divide by zero, math police will get me", 2},
        {"2.5!", "factorial only works on whole numbers thats not negative", 3},
        {"(-1)!", "factorial only works on whole numbers thats not negative", 4},
        {"171!", "that number is too big to factorial, it`ll just overflow", 3},
        {"3!!!", "that number is too big to factorial, it`ll just overflow", 3},
        {"2 3", "wasnt expecting anything after this, but the expression kept going", 2},
        {"2(3)", "wasnt expecting anything after this, but the expression kept going", 1},
        {"1+2)", "wasnt expecting anything after this, but the expression kept going", 3},
        {"1e5", "wasnt expecting anything after this, but the expression kept going", 1},
    };
    for (const auto& c : cases) {
        try {
            double value = evaluate(c.line);
            ADD_FAILURE() << c.line << " gave " << value;
        } catch (const CalcError& error) {
            EXPECT_EQ(error.message, c.message) << c.line;
            // The text is available both as a field and through what(), and the two must agree.
            EXPECT_STREQ(error.what(), c.message.c_str()) << c.line;
            EXPECT_EQ(error.position, c.position) << c.line;
        }
    }
}

TEST(CalculatorErrors, DeepNestingIsAnErrorNotACrash) {
    const std::string tooDeep = "thats nested way too deep, ondrix cant keep track of it";
    // Far past the bound, so that recursion without a limit would exhaust the stack instead of
    // reporting an error.
    const std::size_t huge = 100000;
    const std::pair<std::string, std::size_t> cases[] = {
        {repeat("(", huge), MAX_NESTING},
        {repeat("-", huge) + "1", MAX_NESTING},
        {repeat("2^", huge) + "2", 2 * MAX_NESTING},
        {repeat("sin(", huge), 4 * MAX_NESTING},
        {repeat("(", MAX_NESTING) + "1" + repeat(")", MAX_NESTING), MAX_NESTING},
    };
    // The error stands where the level numbered MAX_NESTING would begin, so its position grows
    // with the characters each level takes: one for "(" or "-", two for "2^", four for "sin(". In
    // the last case exactly MAX_NESTING parentheses are open and the position is that of the 1.
    // Messages show 20 characters because the lines run to 400000.
    for (const auto& [line, position] : cases) {
        try {
            evaluate(line);
            ADD_FAILURE() << line.substr(0, 20) << "... was evaluated";
        } catch (const CalcError& error) {
            EXPECT_EQ(error.message, tooDeep) << line.substr(0, 20);
            EXPECT_EQ(error.position, position) << line.substr(0, 20);
        }
    }
    // One level less still works, and the bound does not stick after an error.
    std::size_t most = MAX_NESTING - 1;
    EXPECT_EQ(evaluate(repeat("(", most) + "1" + repeat(")", most)), 1);
}

TEST(CalculatorMode, GreetsEvaluatesAndLeaves) {
    std::string unread;
    // The mode must stop reading at the line with exit, so that "5" is left for the shell. Blanks
    // before the word are allowed.
    EXPECT_EQ(runMode("3+4*2\n  exit\n5\n", &unread),
              INTRO + "calc> 11\ncalc> \nleft the calculator\n");
    EXPECT_EQ(unread, "5\n");
    for (const char* word : {"exit", "Exit", "EXIT", "\t exit"})
        EXPECT_EQ(runMode(std::string(word) + "\n1\n"), INTRO + LEFT) << word;
}

TEST(CalculatorMode, EndOfInputLeavesTheMode) {
    EXPECT_EQ(runMode("2*3\n"), INTRO + "calc> 6\n" + LEFT);
    // With no input at all there is still one prompt, which is part of LEFT.
    EXPECT_EQ(runMode(""), INTRO + LEFT);
}

TEST(CalculatorMode, BlankLinesOnlyPromptAgain) {
    // Four blank lines give four bare prompts; the fifth, in LEFT, is the one that meets the end
    // of input.
    EXPECT_EQ(runMode("\n   \n\t\t\n \t \n"), INTRO + "calc> calc> calc> calc> " + LEFT);
}

// The caret is indented by the prompt's 6 columns plus the error's position: 1/0 fails at 1, so 7
// blanks follow the prompt. Nothing echoes the typed line here, so the caret lands on the prompt's
// own line; at a terminal it stands under the echo.
TEST(CalculatorMode, ErrorsShowACaretUnderTheProblem) {
    EXPECT_EQ(
        runMode("1/0\n"),
        INTRO + "calc>        ^\nerror: cant divide by zero, math police will get me\n" + LEFT);
    // Leading blanks are part of the evaluated line, so the caret still lines up.
    EXPECT_EQ(runMode("  exit \n"),
              INTRO + "calc>         ^\nerror: dont know what to do with 'e' here\n" + LEFT);
}

TEST(CalculatorMode, AnsIsTheLastSuccessfulResultAndOutlivesTheMode) {
    // 3*7 stores 21, ans*2 stores 42, and the failed division leaves 42 in place for the last
    // line.
    EXPECT_EQ(runMode("3*7\nans*2\n1/0\nans\n"),
              INTRO +
                  "calc> 21\ncalc> 42\ncalc>        ^\n"
                  "error: cant divide by zero, math police will get me\ncalc> 42\n" +
                  LEFT);
    // Depends on the run above: the answer outlives the mode within the process, so 42 + 1 is 43.
    EXPECT_EQ(runMode("ans+1\n"), INTRO + "calc> 43\n" + LEFT);
}

TEST(CalculatorMode, HelpWordsShowTheHelpInItsColumns) {
    std::string help = printedFor("help");
    for (const char* word : {"Help", "HELP", "?", "  help"})
        EXPECT_EQ(printedFor(word), help) << word;
    EXPECT_NE(printedFor("help "), help);  // trailing blanks make it an expression

    std::istringstream lines(help);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    EXPECT_EQ(line, "=========== ONDR-CALCULATOR HELP ===========");
    int items = 0;
    // The loop ends at the first line that is not an item and leaves it in `line`, which is
    // checked below as the closing rule. An empty line ends it too, since line[0] is then the
    // terminating null.
    while (std::getline(lines, line) && line[0] == '-') {
        ++items;
        // The second column starts at index 16 with a blank before it, and the third at 38. An
        // item of 38 characters or fewer has no third column to check.
        EXPECT_TRUE(line[15] == ' ' && line[16] != ' ') << line;
        if (line.size() > 38) {
            EXPECT_TRUE(line[37] == ' ' && line[38] != ' ') << line;
        }
    }
    EXPECT_EQ(items, 11);
    // 44 signs, as wide as the heading line.
    EXPECT_EQ(line, std::string(44, '='));
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(CalculatorMode, LeavesTenSignificantDigitsOnTheOutput) {
    CinFeed feed("exit\n");
    CoutCapture capture;
    ondrix::handleCalculatorCommand();
    capture.take();
    // The precision set by the mode stays on std::cout. With the default of six digits these would
    // print as 0.666667 and 1.23457e+06.
    std::cout << 2.0 / 3 << ' ' << 1234567.0;
    EXPECT_EQ(capture.take(), "0.6666666667 1234567");
}
