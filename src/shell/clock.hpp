// Clock commands: time, date, uptime, stopwatch, timer and the beep song.
#pragma once

#include <functional>
#include <string>

#include "base/platform.hpp"

namespace ondrix {

void showTime();
void showDate();
void showUptime();
void stopwatch();
void startTimer(std::string line);
// 0 short, 1 normal, 2 long.
void playSong(int mode);

namespace clock::detail {

// One tone as the player is asked for it: its length as written on the command line.
struct Tone {
    std::string length;
    int frequency;
    bool operator==(const Tone&) const = default;
};
using TonePlayer = std::function<void(const Tone&)>;

std::string toneCommand(const Tone& tone);
// Composes the song from `random` and hands each tone to `player`, in order.
void playSong(int mode, const RandomSource& random, const TonePlayer& player);

// hh:mm:ss, each part at least two digits.
std::string clockText(long long totalSeconds);

struct TimerRequest {
    long long seconds = 0;
    std::string message;
    std::string volume = "normal";
};
TimerRequest parseTimer(const std::string& line);
// The alarm's command line for a volume mode, empty for "silent".
std::string alarmCommand(const std::string& volume);

}  // namespace clock::detail
}  // namespace ondrix
