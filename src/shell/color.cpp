/*
 * Turns colour names and R;G;B triples into terminal escape sequences and prints quoted text in a
 * temporary colour. Colour changes go through useColor, which writes the sequence, stores it in
 * currentOsColor and keeps a plain byte copy for the signal handlers. Those handlers reset the
 * terminal before the process ends or stops, and write the copied colour back once it continues;
 * they take effect only after resetColorOnSignals has run. printText borrows a colour through
 * setColor and then returns to the saved one.
 */
#include "shell/color.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>

#include "base/sequences.hpp"
#include "base/text.hpp"
#include "shell/shell.hpp"

namespace ondrix {
namespace {

struct NamedColor {
    std::string_view name;
    int red, green, blue;
};

const NamedColor COLORS[] = {
    {"red", 255, 0, 0},
    {"light_red", 255, 120, 120},
    {"dark_red", 150, 0, 0},
    {"green", 50, 205, 50},
    {"light_green", 144, 238, 144},
    {"dark_green", 0, 100, 0},
    {"blue", 0, 120, 255},
    {"light_blue", 120, 190, 255},
    {"dark_blue", 0, 60, 170},
    {"yellow", 255, 255, 0},
    {"light_yellow", 255, 255, 170},
    {"dark_yellow", 170, 170, 0},
    {"purple", 180, 0, 255},
    {"light_purple", 220, 140, 255},
    {"dark_purple", 100, 0, 150},
    {"cyan", 0, 255, 255},
    {"light_cyan", 180, 255, 255},
    {"dark_cyan", 0, 140, 140},
    {"orange", 255, 165, 0},
    {"light_orange", 255, 210, 120},
    {"dark_orange", 190, 100, 0},
    {"pink", 255, 105, 180},
    {"light_pink", 255, 182, 193},
    {"dark_pink", 180, 20, 120},
    {"brown", 139, 69, 19},
    {"light_brown", 181, 101, 29},
    {"dark_brown", 90, 45, 10},
    {"gray", 128, 128, 128},
    {"light_gray", 220, 220, 220},
    {"dark_gray", 70, 70, 70},
    {"white", 255, 255, 255},
    {"black", 0, 0, 0},
    {"lime", 0, 255, 0},
    {"light_lime", 120, 255, 120},
    {"dark_lime", 0, 140, 0},
};

constexpr long long MAX_COUNT = std::numeric_limits<int>::max();

// Builds the 24-bit foreground sequence; red gives ESC[38;2;255;0;0m. Nothing is range-checked
// here, so callers pass parts already within 0 to 255.
std::string rgbSequence(int red, int green, int blue) {
    return "\x1b[38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
           std::to_string(blue) + "m";
}

// The colour the terminal may be showing, as plain bytes for the signal handlers. The length
// is raised before a colour is written and lowered after the reset is, so it never says less.
constexpr std::size_t SHOWN_CAPACITY = 64;
char shownColor[SHOWN_CAPACITY];
volatile std::sig_atomic_t shownLength = 0;

void useColor(const std::string& sequence) {
    shownLength = 0;
    // The longest sequence rgbSequence builds for parts up to 255 is 19 bytes, so the cap of 64
    // cuts only longer text that came from elsewhere.
    std::size_t length = std::min(sequence.size(), SHOWN_CAPACITY);
    std::memcpy(shownColor, sequence.data(), length);
    shownLength = static_cast<std::sig_atomic_t>(length);
    std::cout << sequence << std::flush;
    currentOsColor = sequence;
    if (sequence == seq::RESET_ATTRIBUTES) shownLength = 0;
}

void writeInHandler(const char* bytes, std::size_t length) {
    if (length == 0) return;
    ssize_t ignored = write(STDOUT_FILENO, bytes, length);
    (void)ignored;
}

void resetColor() {
    if (shownLength > 0) writeInHandler(seq::RESET_ATTRIBUTES.data(), seq::RESET_ATTRIBUTES.size());
}

void resetColorAndEnd(int signal) {
    resetColor();
    // Without the default action back in place, the raised signal would enter this handler again
    // instead of ending the process.
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered with the default action once this handler returns
}

// With an empty mask and no flags, the handled signal itself is blocked while its handler runs,
// and the handler stays installed afterwards.
void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The user's own shell gets its colour while this one is stopped, and this one gets its own
// colour back when continued.
void resetColorAndStop(int) {
    int savedErrno = errno;
    resetColor();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // SIGTSTP is blocked while its own handler runs, so without this the raise would stay pending
    // and the process would not stop here.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // the process stops here until it is continued
    install(SIGTSTP, resetColorAndStop);
    writeInHandler(shownColor, static_cast<std::size_t>(shownLength));
    errno = savedErrno;
}

}  // namespace

void resetColorOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // as nohup asked
        install(signal, signal == SIGTSTP ? resetColorAndStop : resetColorAndEnd);
    }
}

void setColor(std::string text) {
    for (const NamedColor& color : COLORS) {
        if (text == color.name) return useColor(rgbSequence(color.red, color.green, color.blue));
    }
    if (text == "reset") return useColor(std::string(seq::RESET_ATTRIBUTES));

    std::istringstream in(text);
    int red, green, blue;
    char first, second;
    // Spaces around the parts are skipped and text after the third number is ignored, so "1; 2; 3
    // x" passes, while "1,2,3" fails on the separators.
    if (!(in >> red >> first >> green >> second >> blue) || first != ';' || second != ';') {
        std::cout << "Unknown color." << std::endl;
        return;
    }
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) {
        std::cout << "RGB values must be between 0 and 255, you noob!" << std::endl;
        return;
    }
    useColor(rgbSequence(red, green, blue));
}

void printText(std::string line) {
    std::size_t open = line.find('"');
    // With no opening quote, `close` takes over npos, so one test catches both a missing opening
    // and a missing closing quote.
    std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) {
        std::cout << "Invalid syntax, put your text in quotes! Skill issue " << std::endl;
        return;
    }
    std::string text = line.substr(open + 1, close - open - 1);

    std::string color;
    long long count = 1;
    bool countTooLarge = false;
    std::istringstream words(line.substr(close + 1));
    // A later option replaces an earlier one of the same kind: with -red -3 -blue the text is
    // printed three times in blue. Words without a dash are skipped, and a count of 0 prints
    // nothing.
    for (std::string word; words >> word;) {
        if (word[0] != '-') continue;
        std::string option = word.substr(1);
        if (option.empty() || !std::isdigit(static_cast<unsigned char>(option[0]))) {
            color = option;
            continue;
        }
        count = *text::integerPrefix(option);  // the option begins with a digit
        countTooLarge = count > MAX_COUNT;
    }

    // Saved before setColor, which overwrites currentOsColor. An unknown name leaves the colour as
    // it is, and the text is still printed.
    std::string saved = currentOsColor;
    if (!color.empty()) setColor(color);
    if (countTooLarge) {
        std::cout << "That count is too big for me, Captain. Printing it once." << std::endl;
        count = 1;
    }
    for (long long i = 0; i < count; ++i) std::cout << text << '\n';
    std::cout.flush();
    useColor(saved);
}

}  // namespace ondrix
