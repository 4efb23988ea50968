#include "tools/piano.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/platform.hpp"
#include "base/screen_io.hpp"
#include "base/terminal.hpp"

namespace ondrix {
namespace {

struct PianoKey {
    char keyChar;
    std::string noteName;
    int midiNote;
};

const PianoKey PIANO_KEYS[piano::detail::KEY_COUNT] = {
    {'a', "C", 60}, {'s', "D", 62}, {'d', "E", 64}, {'f', "F", 65},
    {'g', "G", 67}, {'h', "A", 69}, {'j', "B", 71}, {'k', "C", 72},
};

constexpr int SAMPLE_RATE = 44100;
constexpr int FADE_SAMPLES = 441;
constexpr double AMPLITUDE = 12000;
constexpr double TWO_PI = 6.283185307179586;
constexpr double NOTE_SECONDS = 0.5;
constexpr int POLL_MS = 5;
constexpr const char* SCRATCH_FOLDER = "/tmp/ondrix_piano";

void putLittleEndian(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Only a folder made here, by this user, and not a link: /tmp is everybody's, so a name
// there may have been planted to point the note writes somewhere else.
bool isOwnFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

std::string makeScratchFolder(const std::string& fixedPath) {
    if (mkdir(fixedPath.c_str(), 0700) == 0 && isOwnFolder(fixedPath)) {
        chmod(fixedPath.c_str(), 0700);  // whatever the umask took away
        return fixedPath;
    }
    std::string beside = fixedPath + ".XXXXXX";
    return mkdtemp(beside.data()) ? beside : "";
}

// What removeScratch deletes, as plain data a signal handler may read: the notes, then
// their folder.
constexpr std::size_t PATH_CAPACITY = 4096;
char keptPaths[piano::detail::KEY_COUNT + 1][PATH_CAPACITY];
volatile std::sig_atomic_t pathsKept = 0;

bool keepPaths(const piano::detail::Scratch& scratch) {
    for (std::size_t i = 0; i <= scratch.notes.size(); ++i) {
        const std::string& path = i < scratch.notes.size() ? scratch.notes[i] : scratch.folder;
        if (path.size() >= PATH_CAPACITY) return false;
        std::memcpy(keptPaths[i], path.c_str(), path.size() + 1);
    }
    // The paths are whole before a handler may see them as kept.
    std::atomic_signal_fence(std::memory_order_release);
    pathsKept = 1;
    return true;
}

void printChart(bool havePlayer) {
    std::cout << "=====================================\n"
              << "   ONDRIX PIANO - skibidi edition\n"
              << "=====================================\n"
              << "  A    S    D    F    G    H    J    K\n"
              << "  C    D    E    F    G    A    B    C\n"
              << "=====================================\n";
    if (!havePlayer)
        std::cout << "(no aplay or paplay found, playing silent. install alsa-utils for sound)\n";
    std::cout << "press keys to play, q to quit\n" << std::endl;
}

// Plays keys until q or Q, or until input has ended for good.
void playKeys(const piano::detail::Scratch& scratch, const std::string& player) {
    for (;;) {
        char byte = 0;
        KeyRead got = readByte(byte);
        if (got == KeyRead::Ended) return;
        if (got == KeyRead::Nothing) {
            wait(POLL_MS);
            continue;
        }
        if (byte == 'q' || byte == 'Q') return;
        for (int k = 0; k < piano::detail::KEY_COUNT; ++k) {
            if (PIANO_KEYS[k].keyChar != byte) continue;
            std::cout << "\r" << PIANO_KEYS[k].noteName << " " << std::flush;
            // In the background, so notes overlap and the next key is read at once.
            if (!player.empty()) runShellCommand(player + shellQuote(scratch.notes[k]) + " &");
            break;
        }
    }
}

}  // namespace

namespace piano::detail {

Scratch prepareScratch(const std::string& fixedPath) {
    Scratch scratch{makeScratchFolder(fixedPath), {}};
    // Without a folder of its own the player is still asked, and says the note is missing.
    const std::string& base = scratch.folder.empty() ? fixedPath : scratch.folder;
    for (int k = 0; k < KEY_COUNT; ++k)
        scratch.notes[k] = base + "/note_" + PIANO_KEYS[k].keyChar + ".wav";
    if (scratch.folder.empty()) return scratch;
    if (!keepPaths(scratch)) {
        rmdir(scratch.folder.c_str());
        scratch.folder.clear();
        return scratch;
    }
    for (int k = 0; k < KEY_COUNT; ++k)
        writeNoteWav(scratch.notes[k], midiToFreq(PIANO_KEYS[k].midiNote), NOTE_SECONDS);
    return scratch;
}

void removeScratch() {
    if (!pathsKept) return;
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int k = 0; k < KEY_COUNT; ++k) unlink(keptPaths[k]);
    rmdir(keptPaths[KEY_COUNT]);
    pathsKept = 0;
}

std::string playerPrefix(const std::function<bool(std::string_view)>& exists) {
    if (exists("aplay")) return "aplay -q ";
    if (exists("paplay")) return "paplay ";
    return "";
}

}  // namespace piano::detail

double midiToFreq(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void writeNoteWav(const std::string& path, double frequency, double seconds) {
    const int count = std::max(0, static_cast<int>(SAMPLE_RATE * seconds));
    const auto dataSize = static_cast<std::uint32_t>(count) * 2;
    std::string wav = "RIFF";
    putLittleEndian(wav, dataSize + 36, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2);  // PCM
    putLittleEndian(wav, 1, 2);  // mono
    putLittleEndian(wav, SAMPLE_RATE, 4);
    putLittleEndian(wav, SAMPLE_RATE * 2, 4);
    putLittleEndian(wav, 2, 2);
    putLittleEndian(wav, 16, 2);
    wav += "data";
    putLittleEndian(wav, dataSize, 4);
    wav.reserve(wav.size() + dataSize);
    for (int i = 0; i < count; ++i) {
        double t = i / static_cast<double>(SAMPLE_RATE);
        double s = std::sin((TWO_PI * frequency) * t);
        double envelope = i < FADE_SAMPLES           ? static_cast<double>(i) / FADE_SAMPLES
                          : i > count - FADE_SAMPLES ? static_cast<double>(count - i) / FADE_SAMPLES
                                                     : 1.0;
        auto sample = static_cast<std::int16_t>(static_cast<int>(AMPLITUDE * (s * envelope)));
        putLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(wav.data(), wav.size());
}

void runPiano() {
    using namespace piano::detail;
    {
        // Armed before the notes exist, so that a signal at any point takes them away again.
        TerminalGuard guard("", removeScratch);
        Scratch scratch = prepareScratch(SCRATCH_FOLDER);
        std::string player = playerPrefix(commandExists);
        printChart(!player.empty());
        guard.apply(screen_io::POLLED_KEY_MODE);
        playKeys(scratch, player);
        guard.restore();
        removeScratch();
    }
    std::cout << "\nback to the shell\n" << std::flush;
}

}  // namespace ondrix
