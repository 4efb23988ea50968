// The piano: eight letter keys play one octave of synthesised notes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace ondrix {

void runPiano();
// Frequency in Hz of a MIDI note number (69 is the A at 440 Hz).
double midiToFreq(int note);
// One sine note as a mono 16-bit 44.1 kHz WAV file, faded in and out over 10 ms.
void writeNoteWav(const std::string& path, double frequency, double seconds);

namespace piano::detail {

constexpr int KEY_COUNT = 8;

struct Scratch {
    std::string folder;  // empty when no private folder could be made
    std::array<std::string, KEY_COUNT> notes;
};

// A folder only this user can reach: made fresh at `fixedPath`, or beside it when that name
// is already taken by anything at all. The eight notes are written into it and remembered,
// with the folder, for removeScratch.
Scratch prepareScratch(const std::string& fixedPath);
// Removes the remembered notes and their folder, nothing else; safe in a signal handler.
void removeScratch();
// The player's command prefix; empty when neither player is installed.
std::string playerPrefix(const std::function<bool(std::string_view)>& exists);

}  // namespace piano::detail
}  // namespace ondrix
