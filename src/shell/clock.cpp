#include "shell/clock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include "base/screen_io.hpp"
#include "base/sequences.hpp"
#include "base/terminal.hpp"
#include "base/text.hpp"
#include "shell/shell.hpp"

namespace ondrix {
namespace clock::detail {
namespace {

constexpr int SCALE[8] = {262, 294, 330, 349, 392, 440, 494, 523};
constexpr int CHORDS[4][3] = {{0, 2, 4}, {3, 5, 0}, {4, 6, 1}, {0, 2, 4}};
constexpr float RHYTHM[8] = {0.25f, 0.25f, 0.5f, 0.25f, 0.25f, 0.5f, 0.25f, 0.75f};
constexpr int CADENCE[4] = {4, 2, 1, 0};

std::string sixDecimals(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << value;
    return text.str();
}

std::string twoDigits(long long value) {
    std::string text = std::to_string(value);
    if (value <= 9) text.insert(text.begin(), '0');
    return text;
}

int clampIndex(int index) {
    return std::clamp(index, 0, 7);
}

}  // namespace

std::string toneCommand(const Tone& tone) {
    return "play -q -n synth " + tone.length + " sine " + std::to_string(tone.frequency);
}

void playSong(int mode, const RandomSource& random, const TonePlayer& player) {
    auto draw = [&](int n) { return random() % n; };
    int melody[8];
    for (int& index : melody) {
        index = CHORDS[0][draw(3)];
        if (draw(100) < 40) index = clampIndex(index + draw(3) - 1);
    }
    std::cout << "Composing..." << std::endl;

    const int bars = mode == 0 ? 2 : mode == 1 ? 4 : 8;
    for (int bar = 0; bar < bars; ++bar) {
        const int* chord = CHORDS[bar % 4];
        for (int p = 0; p < 8; ++p) {
            int index = melody[p];
            if (draw(100) <= 54) index = chord[draw(3)];
            if (draw(100) <= 14) index = clampIndex(index + draw(3) - 1);
            player({sixDecimals(RHYTHM[p]), SCALE[index]});
        }
    }
    const int endings = mode == 0 ? 1 : mode == 1 ? 2 : 5;
    for (int ending = 0; ending < endings; ++ending) {
        for (int p = 0; p < 8; ++p)
            player({sixDecimals(RHYTHM[p]), SCALE[std::min(melody[p] + 2, 7)]});
        for (int index : CADENCE) player({"0.45", SCALE[index]});
    }
}

std::string clockText(long long totalSeconds) {
    return twoDigits(totalSeconds / 3600) + ":" + twoDigits(totalSeconds % 3600 / 60) + ":" +
           twoDigits(totalSeconds % 60);
}

TimerRequest parseTimer(const std::string& line) {
    TimerRequest request;
    std::istringstream words(line);
    std::string command, timeText;
    words >> command >> timeText;
    for (std::string word; words >> word;) {
        if (word == "-silent" || word == "-quiet" || word == "-normal" || word == "-loud")
            request.volume = word.substr(1);
        else
            request.message += (request.message.empty() ? "" : " ") + word;
    }
    if (request.message.empty())
        request.message = "Time is up! (Time is not really up but you get what I mean :P )";

    // A number, then one unit character. Capped so that a time past the int range is seen as
    // such rather than wrapped.
    constexpr std::int64_t CAP = 1'000'000'000'000LL;
    std::optional<std::int64_t> amount = text::integerPrefix(timeText);
    if (!amount) return request;  // no number: a 0-second timer
    std::size_t unitAt =
        timeText.find_first_not_of("0123456789", timeText.find_first_of("0123456789"));
    char unit = unitAt == std::string::npos ? 0 : timeText[unitAt];
    long long scale = unit == 'm' ? 60 : unit == 'h' ? 3600 : 1;
    request.seconds = std::clamp(*amount, -CAP, CAP) * scale;
    return request;
}

std::string alarmCommand(const std::string& volume) {
    if (volume == "silent") return "";
    double duration = 0.4, level = 0.35;
    if (volume == "quiet") duration = 0.15, level = 0.15;
    if (volume == "loud") duration = 0.8, level = 0.7;
    return "play -q -n synth " + sixDecimals(duration) + " sine 700 vol " + sixDecimals(level);
}

}  // namespace clock::detail

using namespace clock::detail;

void showTime() {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    std::cout << "Time: " << clockText(local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec)
              << std::endl;
}

void showDate() {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    std::cout << "Date: " << local.tm_mday << "/" << local.tm_mon + 1 << "/" << local.tm_year + 1900
              << std::endl;
}

void showUptime() {
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - ondrixStart);
    std::cout << "Ondrix uptime: " << clockText(elapsed.count()) << std::endl;
}

void stopwatch() {
    auto start = std::chrono::steady_clock::now();
    std::cout << "Press ENTER to stop.\n" << std::flush;
    // At end of input the descriptor reads as ready, so the watch stops there too.
    while (!inputReady(0)) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        std::ostringstream shown;
        shown << "\r" << clockText(ms / 1000) << "." << std::setw(3) << std::setfill('0')
              << ms % 1000;
        std::cout << shown.str() << std::flush;
        wait(10);
    }
    // Both lines, the one that stopped the watch and the ENTER that closes it, are the watch's
    // own: a stray rest of either must not reach the prompt as a command.
    for (int line = 0; line < 2; ++line)
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    resetInputStream();
    std::cout << std::endl;
}

void startTimer(std::string line) {
    TimerRequest request = parseTimer(line);
    if (request.seconds > std::numeric_limits<int>::max() ||
        request.seconds < std::numeric_limits<int>::min()) {
        std::cout << "That is longer than I can count, Captain: timers go up to "
                  << std::numeric_limits<int>::max() << " seconds. No timer started." << std::endl;
        return;
    }
    std::cout << "Timer started for " << request.seconds << " seconds." << std::endl;
    for (long long left = request.seconds; left > 0; --left) {
        // Clear what a longer reading left ("100:00:00" before "99:59:59").
        std::cout << "\r" << clockText(left) << seq::CLEAR_LINE_END << std::flush;
        wait(1000);
    }
    std::cout << "\n" << request.message << std::endl;
    std::string alarm = alarmCommand(request.volume);
    // Ctrl+C while the alarm plays ends the shell, as at any other moment.
    if (!alarm.empty()) runOwnShellCommand(alarm);
}

void playSong(int mode) {
    screen_io::seedFromClock();
    clock::detail::playSong(mode, cRandom,
                            [](const Tone& tone) { runOwnShellCommand(toneCommand(tone)); });
}

}  // namespace ondrix
