// The piano's notes, its scratch folder, and the piano as a user plays it.
#include "tools/piano.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/piped.hpp"
#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_screen.hpp"

using namespace testing_support;
namespace fs = std::filesystem;
namespace detail = ondrix::piano::detail;

namespace {

// Compared character for character by the terminal and pipe tests, so even a changed space in the
// banner fails them. Terminal output passes through unixLines first, which is why plain newlines
// suffice here.
const char* CHART =
    "=====================================\n"
    "   ONDRIX PIANO - skibidi edition\n"
    "=====================================\n"
    "  A    S    D    F    G    H    J    K\n"
    "  C    D    E    F    G    A    B    C\n"
    "=====================================\n";
const char* NO_PLAYER =
    "(no aplay or paplay found, playing silent. install alsa-utils for sound)\n";
const char* PRESS = "press keys to play, q to quit\n\n";

// Reads a little-endian number by walking from the last byte down to the first. The bytes 44 AC 00
// 00 become 0x0000AC44, which is 44100. The width may be at most 4, and the caller must make sure
// the bytes exist.
std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Samples follow the 44-byte header, two bytes apiece, so sample 3 starts at byte 50. The cast to
// a signed 16-bit type restores the sign: 0xFFFF reads as -1, not 65535.
int sampleAt(const std::string& wav, int i) {
    return static_cast<std::int16_t>(little(wav, 44 + 2 * static_cast<std::size_t>(i), 2));
}

// Checks a half-second note: every header field, every sample against the faded sine it must
// be (truncated toward zero, so never louder), and its pitch from the zero crossings alone.
void expectNote(const std::string& wav, double frequency) {
    // Half a second at 44100 samples per second is 22050 samples, or 44100 bytes, plus the 44-byte
    // header. This is an ASSERT because everything below indexes into the string; it leaves this
    // function but not the calling test.
    ASSERT_EQ(wav.size(), 44144u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and the size field, eight bytes in all: 44144 - 8 =
    // 44136.
    EXPECT_EQ(little(wav, 4, 4), 44136u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little(wav, 16, 4), 16u);
    EXPECT_EQ(little(wav, 20, 2), 1u);
    EXPECT_EQ(little(wav, 22, 2), 1u);
    EXPECT_EQ(little(wav, 24, 4), 44100u);
    // Bytes per second: 44100 samples of two bytes on one channel.
    EXPECT_EQ(little(wav, 28, 4), 88200u);
    EXPECT_EQ(little(wav, 32, 2), 2u);
    EXPECT_EQ(little(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(little(wav, 40, 4), 44100u);

    const int count = 22050;
    EXPECT_EQ(sampleAt(wav, 0), 0);
    int peak = 0, wrong = 0;
    for (int i = 0; i < count; ++i) {
        // The fade lasts 441 samples, 10 ms, at either end. Sample 0 is silent, sample 220 is at
        // about half strength, and the final sample, 22049, still has 1/441 of its strength.
        double fade = i < 441 ? i / 441.0 : i > count - 441 ? (count - i) / 441.0 : 1.0;
        double ideal = 12000 * std::sin(2 * M_PI * frequency * i / 44100) * fade;
        int sample = sampleAt(wav, i);
        peak = std::max(peak, std::abs(sample));
        // An ideal value of 123.7 must be stored as 123, and -123.7 as -123. The 1e-6 absorbs
        // floating-point noise where the ideal is almost whole. A stored zero has no sign to
        // compare, since -0.4 also truncates to 0.
        if (std::abs(sample) > std::abs(ideal) + 1e-6 ||
            std::abs(sample) < std::abs(ideal) - 1 - 1e-6 ||
            (sample != 0 && (sample > 0) != (ideal > 0)))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << frequency;
    EXPECT_LE(peak, 12000);
    EXPECT_GE(peak, 11900);

    // Rising zero crossings, placed between samples by straight-line interpolation.
    double first = -1, last = -1;
    // Starts at -1 because the first crossing only opens a cycle: three crossings enclose two
    // cycles.
    int cycles = -1;
    for (int i = 1; i < count; ++i) {
        int before = sampleAt(wav, i - 1), now = sampleAt(wav, i);
        // A sample of exactly 0 completes the crossing, and the following step from 0 upwards does
        // not count again because it does not start below zero.
        if (before < 0 && now >= 0) {
            // With -300 at sample 10 and 100 at sample 11, the crossing lies at 10 + 300/400 =
            // 10.75. The divisor is positive, since before is negative and now is not.
            last = i - 1 + static_cast<double>(-before) / (now - before);
            if (first < 0) first = last;
            ++cycles;
        }
    }
    // Ten cycles spread over 1002.27 samples give 440 Hz. Fewer than two crossings make the
    // divisor zero, and the resulting infinity or NaN fails the check too.
    EXPECT_NEAR(cycles * 44100 / (last - first), frequency, 0.5);
}

// Polls every 10 ms and returns false once the timeout has passed. Existence is all it checks, so
// whoever creates the file must give it its final name when its contents are complete.
bool waitForFile(const fs::path& file, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Keeps a folder open, so that it is told apart from a later folder of the same name (tests
// run side by side, each piano using the same fixed name).
class HeldFolder {
  public:
    // Must be built while the folder still exists. If opening fails, the descriptor stays negative
    // and removed() answers false, so a test cannot pass by mistake.
    explicit HeldFolder(const fs::path& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {}
    ~HeldFolder() {
        if (fd_ >= 0) close(fd_);
    }
    // The open descriptor keeps referring to the original folder after its name is gone. A link
    // count of zero then shows that this very folder was deleted, whatever now bears its name.
    bool removed() const {
        struct stat info {};
        return fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_nlink == 0;
    }

  private:
    int fd_;
};

// The folder of the notes the player was first asked to play.
fs::path playedFolder(const StubBin& bin) {
    // Argument 0 is the -q flag and argument 1 the note's path. With no logged call, or one that
    // is too short, the result is an empty path.
    auto calls = bin.calls("aplay");
    return calls.empty() || calls[0].size() < 2 ? fs::path() : fs::path(calls[0][1]).parent_path();
}

// A player that logs what it is asked to play and keeps a copy of it.
void addCopyingPlayer(StubBin& bin) {
    // The script below calls cp and mv by bare name, so both must be found on the PATH the piano
    // runs with.
    bin.link("cp");
    bin.link("mv");
    std::string keep = (bin.dir() / "played_").string();
    bin.add("aplay", 0,
            "cp \"$2\" '" + keep + "'\"${2##*/}.part\" && mv '" + keep + "'\"${2##*/}.part\" '" +
                keep + "'\"${2##*/}\"");
}

}  // namespace

TEST(PianoNotes, FrequenciesOfTheMidiNotes) {
    // Twelve notes make an octave and double the frequency: 57, 69 and 81 give 220, 440 and 880
    // Hz.
    const std::pair<int, double> cases[] = {{60, 261.6256}, {69, 440.0}, {72, 523.2511},
                                            {57, 220.0},    {81, 880.0}, {71, 493.8833}};
    for (auto [note, hertz] : cases) EXPECT_NEAR(ondrix::midiToFreq(note), hertz, 1e-3) << note;
    EXPECT_EQ(ondrix::midiToFreq(69), 440.0);
}

TEST(PianoNotes, WavFileFieldByFieldAndSampleBySample) {
    TempDir dir;
    for (double hertz : {261.63, 440.0, 523.25}) {
        fs::path file = dir / "note.wav";
        // At 50000 bytes the old file is longer than the 44144-byte note, so leftover bytes would
        // fail the size check. The temporary stream closes at the end of this statement, before
        // the note is written.
        std::ofstream(file) << std::string(50000, 'x');  // an older, longer file is replaced
        ondrix::writeNoteWav(file, hertz, 0.5);
        expectNote(readFileText(file), hertz);
    }
}

TEST(PianoNotes, PlayerIsAplayThenPaplayThenNone) {
    using Installed = std::vector<std::string_view>;
    const std::pair<Installed, std::string> cases[] = {{{"aplay", "paplay"}, "aplay -q "},
                                                       {{"paplay"}, "paplay "},
                                                       {{"aplay"}, "aplay -q "},
                                                       {{}, ""}};
    for (const auto& [installed, prefix] : cases) {
        // Stands in for the search of installed programs, so the result does not depend on the
        // machine running the test.
        auto exists = [&installed = installed](std::string_view name) {
            return std::find(installed.begin(), installed.end(), name) != installed.end();
        };
        EXPECT_EQ(detail::playerPrefix(exists), prefix);
    }
}

TEST(PianoScratch, FreshPrivateFolderWithEightNotesRemovedAfterwards) {
    TempDir dir;
    fs::path fixed = dir / "ondrix_piano";
    detail::Scratch scratch = detail::prepareScratch(fixed);
    ASSERT_EQ(scratch.folder, fixed.string());
    struct stat info {};
    // lstat does not follow links, so a link to a folder would not pass as the folder itself.
    ASSERT_EQ(lstat(fixed.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string keys = "asdfghjk";
    // The notes are stored in keyboard order, so index 5 is the H key, the A at 440 Hz checked
    // below.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(scratch.notes[k], (fixed / ("note_" + keys.substr(k, 1) + ".wav")).string());
        EXPECT_EQ(fs::file_size(scratch.notes[k]), 44144u);
    }
    expectNote(readFileText(scratch.notes[5]), 440.0);
    // Takes no argument: it removes what the preceding prepareScratch set up, so the two calls
    // belong together in this order.
    detail::removeScratch();
    EXPECT_FALSE(fs::exists(fixed));
}

// Whatever already holds the name, the notes go elsewhere and what was there stays untouched.
TEST(PianoScratch, TakenNameLeadsToAFreshFolderBesideIt) {
    const char* plants[] = {"link to a folder", "dangling link", "file", "folder"};
    for (std::string plant : plants) {
        SCOPED_TRACE(plant);
        TempDir dir;
        fs::path fixed = dir / "ondrix_piano";
        fs::path victim = dir / "victim";
        fs::create_directory(victim);
        dir.write("victim/keep.txt", "mine");
        if (plant == "link to a folder") fs::create_directory_symlink(victim, fixed);
        if (plant == "dangling link") fs::create_symlink(dir / "nowhere", fixed);
        if (plant == "file") dir.write("ondrix_piano", "mine");
        if (plant == "folder") dir.write("ondrix_piano/note_a.wav", "mine");

        detail::Scratch scratch = detail::prepareScratch(fixed);
        ASSERT_NE(scratch.folder, fixed.string());
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the fixed name, a dot, then some suffix.
        EXPECT_EQ(scratch.folder.rfind(fixed.string() + ".", 0), 0u) << scratch.folder;
        EXPECT_EQ(fs::status(scratch.folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::file_size(scratch.notes[0]), 44144u);
        EXPECT_EQ(fs::path(scratch.notes[0]).parent_path(), fs::path(scratch.folder));
        detail::removeScratch();

        EXPECT_FALSE(fs::exists(scratch.folder));
        // Notes written through the dangling link would have created its target.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        // Notes written through the link to a folder would have landed beside keep.txt and raised
        // the count above one.
        EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator{}), 1);
        EXPECT_EQ(readFileText(victim / "keep.txt"), "mine");
        if (plant == "file") {
            EXPECT_EQ(readFileText(fixed), "mine");
        } else if (plant == "folder") {
            EXPECT_EQ(readFileText(fixed / "note_a.wav"), "mine");
        } else {
            EXPECT_TRUE(fs::is_symlink(fixed));
        }
    }
}

TEST(PianoScratch, RemovesOnlyItsOwnNotesNeverAForeignFile) {
    TempDir dir;
    fs::path fixed = dir / "ondrix_piano";
    detail::Scratch scratch = detail::prepareScratch(fixed);
    // A folder that is not empty cannot be removed with a plain rmdir, so this file keeps the
    // folder in place while the notes inside it go.
    dir.write("ondrix_piano/other.txt", "not a note");
    detail::removeScratch();
    EXPECT_FALSE(fs::exists(scratch.notes[0]));
    EXPECT_EQ(readFileText(fixed / "other.txt"), "not a note");
    EXPECT_EQ(std::distance(fs::directory_iterator(fixed), fs::directory_iterator{}), 1);
}

TEST(PianoScratch, NoFolderMeansNoNotesWritten) {
    TempDir dir;
    fs::path fixed = dir / "missing" / "ondrix_piano";
    detail::Scratch scratch = detail::prepareScratch(fixed);
    // An empty folder name reports the failure, yet the note paths are still filled in under the
    // fixed name. Cleaning up afterwards must be harmless, and the missing parent must not be
    // created.
    EXPECT_EQ(scratch.folder, "");
    EXPECT_EQ(scratch.notes[0], (fixed / "note_a.wav").string());
    detail::removeScratch();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PianoTerminal, PlaysKeysThroughThePlayerAndLeavesOnQ) {
    StubBin bin;
    addCopyingPlayer(bin);
    PtyOptions options;
    options.path = bin.path();
    options.echo = true;
    PtySession shell(options);
    shell.expect("Captain> ");
    std::string before = shell.sttyState();

    shell.sendLine("piano");
    // The terminal echoes the typed command, so it comes before the chart in the expected text.
    EXPECT_EQ(unixLines(shell.expect("q to quit\r\n\r\n")), "piano\n" + std::string(CHART) + PRESS);
    ASSERT_TRUE(shell.waitForKeyMode());  // the chart is out a moment before the keys go live
    shell.send("a");
    EXPECT_EQ(shell.expect("\rC "), "\rC ");
    ASSERT_TRUE(waitForFile(bin.dir() / "played_note_a.wav"));
    // The folder has to be held now, while the piano runs; after Q there would be nothing left to
    // open.
    HeldFolder scratch(playedFolder(bin));
    shell.send("Az");  // upper case and unknown keys play nothing
    shell.send("s");
    // The match covers all output since the C, so it also proves that A and z printed nothing.
    EXPECT_EQ(shell.expect("\rD "), "\rD ");
    ASSERT_TRUE(waitForFile(bin.dir() / "played_note_s.wav"));
    expectNote(readFileText(bin.dir() / "played_note_a.wav"), ondrix::midiToFreq(60));
    expectNote(readFileText(bin.dir() / "played_note_s.wav"), ondrix::midiToFreq(62));

    shell.send("Qversion\n");  // keys typed after Q are dropped, never run as a command
    EXPECT_EQ(shell.expect("Captain> "), "\r\nback to the shell\r\nCaptain> ");
    auto calls = bin.calls("aplay");
    ASSERT_EQ(calls.size(), 2u);
    fs::path folder = playedFolder(bin);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-q", (folder / "note_a.wav").string()}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"-q", (folder / "note_s.wav").string()}));
    EXPECT_TRUE(scratch.removed());

    EXPECT_EQ(shell.sttyState(), before);
    EXPECT_FALSE(shell.inputNonBlocking());
    // The echoed command and its answer show that line input works again and that the dropped
    // "version" left nothing behind.
    shell.sendLine("uptime");
    EXPECT_EQ(shell.expect("Ondrix uptime: "), "uptime\r\nOndrix uptime: ");
}

TEST(PianoTerminal, WithoutAPlayerShowsTheNotesSilently) {
    StubBin empty;
    PtyOptions options;
    options.path = empty.path();
    options.echo = true;
    PtySession shell(options);
    shell.expect("Captain> ");
    shell.sendLine("Piano");
    EXPECT_EQ(unixLines(shell.expect("q to quit\r\n\r\n")),
              "Piano\n" + std::string(CHART) + NO_PLAYER + PRESS);
    ASSERT_TRUE(shell.waitForKeyMode());
    // Two keys sent at once must both be shown, in order. K is the upper C, printed with the same
    // letter as A's.
    shell.send("hk");
    EXPECT_EQ(shell.expect("\rC "), "\rA \rC ");
    shell.send("q");
    EXPECT_EQ(shell.expect("Captain> "), "\r\nback to the shell\r\nCaptain> ");
}

TEST(PianoPipe, EndOfInputLeavesAsOnQ) {
    StubBin empty;
    PipedRun run = runPiped("PIANO\n", empty.path());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // Output before the first prompt is skipped. A pipe has no echo, so the typed PIANO does not
    // appear, and the last prompt is followed by the shell's own end of input.
    std::size_t chart = run.output.find("Captain> ");
    ASSERT_NE(chart, std::string::npos);
    EXPECT_EQ(run.output.substr(chart), "Captain> " + std::string(CHART) + NO_PLAYER + PRESS +
                                            "\nback to the shell\nCaptain> \n");
}

// Ctrl+C (a signal from the terminal), SIGTERM and SIGHUP while the keys are live.
TEST(PianoScreen, EverySignalLeavesTheTerminalWorkingAndTheNotesGone) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : signals) {
        SCOPED_TRACE(signal);
        StubBin bin;
        addCopyingPlayer(bin);
        TmuxScreen screen({.path = bin.pathFirst()});
        std::string before = screen.outerStty();
        screen.startOndrix();
        ASSERT_TRUE(screen.waitFor("Captain> "));
        pid_t ondrix = screen.paneChild();
        ASSERT_GT(ondrix, 1);  // never kill(-1, ...) or our own group
        screen.typeLine("piano");
        ASSERT_TRUE(screen.waitFor("q to quit"));
        screen.type("g");
        // Waiting for the copy proves that the keys are live and the scratch folder exists before
        // the signal arrives.
        ASSERT_TRUE(waitForFile(bin.dir() / "played_note_g.wav"));
        HeldFolder scratch(playedFolder(bin));
        // Ctrl+C is typed, so the terminal itself must turn it into SIGINT; the other two are sent
        // straight to the process.
        if (signal == SIGINT)
            screen.keys({"C-c"});
        else
            kill(ondrix, signal);
        ASSERT_TRUE(waitUntilGone(ondrix));

        EXPECT_EQ(screen.outerStty(), before);
        EXPECT_FALSE(screen.outerInputNonBlocking());
        // tmux reports 1 while the cursor is visible.
        EXPECT_EQ(screen.paneFormat("#{cursor_flag}"), "1");
        EXPECT_TRUE(scratch.removed());
    }
}
