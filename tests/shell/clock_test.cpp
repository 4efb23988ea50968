// Clock commands: the song's composition, the timer's parsing and its alarm, through stubs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <set>
#include <thread>

#include "shell/clock.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/random_source.hpp"
#include "support/stub_bin.hpp"
#include "support/tmux_screen.hpp"

using namespace ondrix::clock::detail;
using namespace testing_support;

namespace {

// Collects the tones through the callback that would otherwise play them, so no player is needed
// and nothing sounds. The captured output is checked on every call, which keeps the announcement
// to exactly one line.
std::vector<Tone> compose(int mode, const ondrix::RandomSource& random) {
    std::vector<Tone> tones;
    CoutCapture out;
    playSong(mode, random, [&](const Tone& tone) { tones.push_back(tone); });
    EXPECT_EQ(out.text(), "Composing...\n");
    return tones;
}

}  // namespace

// A song is a main part of 8 tones per bar followed by endings of 12 tones, 8 of melody and 4 of
// cadence. The counts follow from that: 2 bars and 1 ending give 28, 4 bars and 2 endings give 56,
// 8 bars and 5 endings give 124. Several seeds are used because these rules must hold whatever is
// drawn.
TEST(Song, ToneCountsScaleRhythmAndCadence) {
    const std::set<int> scale = {262, 294, 330, 349, 392, 440, 494, 523};
    const std::vector<std::string> rhythm = {"0.250000", "0.250000", "0.500000", "0.250000",
                                             "0.250000", "0.500000", "0.250000", "0.750000"};
    const std::pair<int, std::size_t> modes[] = {{0, 28}, {1, 56}, {2, 124}};
    for (auto [mode, count] : modes) {
        for (unsigned seed : {1u, 7u, 12345u}) {
            std::vector<Tone> tones = compose(mode, seededRandom(seed));
            ASSERT_EQ(tones.size(), count) << mode;
            const int bars = mode == 0 ? 2 : mode == 1 ? 4 : 8;
            for (std::size_t i = 0; i < tones.size(); ++i) {
                EXPECT_TRUE(scale.count(tones[i].frequency)) << tones[i].frequency;
                std::size_t main = bars * 8;
                // In the shortest song the main part ends at 16, so tone 27 is number 11 of its
                // ending and thus the last cadence tone, 262. The melody tones of an ending, 0 to
                // 7, reuse the rhythm of a bar.
                bool cadence = i >= main && (i - main) % 12 >= 8;
                std::size_t position = i < main ? i % 8 : (i - main) % 12;
                if (cadence) {
                    const int expected[] = {392, 330, 294, 262};
                    EXPECT_EQ(tones[i], (Tone{"0.45", expected[position - 8]}));
                } else {
                    // Lengths are compared as text, since they go into the player's command as
                    // they are: six decimals for the rhythm, but a plain "0.45" for the cadence.
                    EXPECT_EQ(tones[i].length, rhythm[position]);
                }
            }
        }
    }
}

TEST(Song, FollowsTheDrawsInOrder) {
    // Every draw 0: base melody all C (index 0, no shift as 0 < 40 adds 0 - 1 clamped to 0);
    // main part takes chord index 0 of each row, then shifts by -1, clamped.
    std::vector<Tone> tones = compose(0, [] { return 0; });
    // Each group of eight is one bar. The same draw gives 262 in the first and 330 in the second
    // because each bar has its own chord row.
    const int expectedMain[] = {262, 262, 262, 262, 262, 262, 262, 262,
                                330, 330, 330, 330, 330, 330, 330, 330};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tones[i].frequency, expectedMain[i]) << i;
    // The ending lifts the melody by two scale steps: index 2.
    for (int i = 16; i < 24; ++i) EXPECT_EQ(tones[i].frequency, 330) << i;
    EXPECT_EQ(toneCommand(tones[0]), "play -q -n synth 0.250000 sine 262");
    EXPECT_EQ(toneCommand(tones[27]), "play -q -n synth 0.45 sine 262");
}

TEST(Timer, ParsesTimeUnitsVolumeAndMessage) {
    struct Case {
        const char* line;
        long long seconds;
        const char* message;
        const char* volume;
    };
    const char* fallback = "Time is up! (Time is not really up but you get what I mean :P )";
    // A unit directly after the number multiplies it, m by 60 and h by 3600; anything else there
    // leaves seconds, so "10x" is 10 and "5-3m" is 5. Volume flags may stand among the message
    // words, are not part of the message, match only in lower case, and the last one wins. The
    // message words are joined by single spaces, and without any the fallback text is used.
    const Case cases[] = {
        {"timer 90", 90, fallback, "normal"},
        {"timer 2m", 120, fallback, "normal"},
        {"timer 1h", 3600, fallback, "normal"},
        {"timer 10x", 10, fallback, "normal"},
        {"timer 7s", 7, fallback, "normal"},
        {"timer -5", -5, fallback, "normal"},
        {"timer abc", 0, fallback, "normal"},
        {"timer m", 0, fallback, "normal"},
        {"timer 5 tea is ready -loud", 5, "tea is ready", "loud"},
        {"timer 5 -silent", 5, fallback, "silent"},
        {"timer 5 -quiet x -loud", 5, "x", "loud"},
        {"timer 3 a   b", 3, "a b", "normal"},
        {"timer 5 -LOUD", 5, "-LOUD", "normal"},
        {"timer 999999999h", 999999999LL * 3600, fallback, "normal"},
        {"timer +2m", 120, fallback, "normal"},
        {"timer -2m", -120, fallback, "normal"},
        {"timer 5-3m", 5, fallback, "normal"},
        {"timer --5", 0, fallback, "normal"},
        // Far past any int: capped, never wrapped into a small or negative time.
        {"timer 99999999999999999999999h", 1'000'000'000'000LL * 3600, fallback, "normal"},
    };
    for (const Case& c : cases) {
        TimerRequest request = parseTimer(c.line);
        EXPECT_EQ(request.seconds, c.seconds) << c.line;
        EXPECT_EQ(request.message, c.message) << c.line;
        EXPECT_EQ(request.volume, c.volume) << c.line;
    }
}

// Hours get at least two digits but are not cut or wrapped at 100. The volume changes both the
// length and the loudness of the alarm, and "silent" gives an empty command, meaning there is
// nothing to run.
TEST(Timer, ClockTextAndAlarms) {
    EXPECT_EQ(clockText(90), "00:01:30");
    EXPECT_EQ(clockText(100 * 3600 + 2 * 60 + 3), "100:02:03");
    EXPECT_EQ(clockText(9 * 3600 + 5 * 60 + 7), "09:05:07");
    EXPECT_EQ(alarmCommand("normal"), "play -q -n synth 0.400000 sine 700 vol 0.350000");
    EXPECT_EQ(alarmCommand("quiet"), "play -q -n synth 0.150000 sine 700 vol 0.150000");
    EXPECT_EQ(alarmCommand("loud"), "play -q -n synth 0.800000 sine 700 vol 0.700000");
    EXPECT_EQ(alarmCommand("silent"), "");
}

TEST(ClockCommands, TimerCountsDownAndRingsThroughPlay) {
    StubBin bin;
    bin.add("play");
    PtySession shell({.path = bin.pathFirst()});
    shell.expect("Captain> ");
    std::string shown = unixLines(shell.command("timer 2 tea   time"));
    // Each reading returns to the start of the line and erases what is left behind it. Two seconds
    // give two readings, and the message follows on a new line without a reading of zero.
    EXPECT_EQ(shown, "Timer started for 2 seconds.\n\r00:00:02\x1b[K\r00:00:01\x1b[K\ntea time\n");
    EXPECT_EQ(bin.calls("play"),
              (std::vector<std::vector<std::string>>{
                  {"-q", "-n", "synth", "0.400000", "sine", "700", "vol", "0.350000"}}));

    // Zero seconds shows no reading and goes straight to the message.
    EXPECT_EQ(unixLines(shell.command("timer 0 -silent")),
              "Timer started for 0 seconds.\n\nTime is up! (Time is not really up but you get "
              "what I mean :P )\n");
    // 99999999 hours are 359999996400 seconds, above the limit named in the reply, so the timer is
    // refused before any countdown.
    EXPECT_EQ(unixLines(shell.command("timer 99999999h")),
              "That is longer than I can count, Captain: timers go up to 2147483647 seconds. No "
              "timer started.\n");
    // Still the one call of the first timer: neither the silent timer nor the refused one ran the
    // player.
    EXPECT_EQ(bin.calls("play").size(), 1u);
}

// Seen on a terminal: a shorter reading leaves nothing of the longer one before it.
TEST(ClockScreen, CountdownRedrawsItsWholeLine) {
    TmuxScreen screen;
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("timer 100h");
    // The first reading, 100:00:00, is one character longer than 99:59:59. Without erasing, its
    // last 0 would stay on the screen behind the shorter one, so the pattern below allows only
    // spaces up to the line's end.
    ASSERT_TRUE(screen.waitFor("\n99:59:5"));
    std::string shown = screen.screen();
    EXPECT_TRUE(std::regex_search(shown, std::regex("\n99:59:5[0-9] *(\n|$)"))) << shown;
    // Interrupts the countdown, which would otherwise go on for a hundred hours.
    screen.keys({"C-c"});
}

TEST(ClockCommands, SongRunsOnePlayPerTone) {
    StubBin bin;
    bin.add("play");
    PtySession shell({.path = bin.pathFirst()});
    shell.expect("Captain> ");
    // The shell draws its own random numbers here, so only what no draw can change is checked: the
    // 28 tones of the shortest song, the shape of each command and the cadence length at the end.
    EXPECT_EQ(unixLines(shell.command("song short")), "Composing...\n");
    auto calls = bin.calls("play");
    ASSERT_EQ(calls.size(), 28u);
    for (const auto& call : calls) {
        // The size is asserted first because the checks below index into the call.
        ASSERT_EQ(call.size(), 6u);
        EXPECT_EQ((std::vector<std::string>(call.begin(), call.begin() + 3)),
                  (std::vector<std::string>{"-q", "-n", "synth"}));
        EXPECT_EQ(call[4], "sine");
    }
    EXPECT_EQ(calls.back()[3], "0.45");
}

TEST(ClockCommands, TimeDateUptimeAndStopwatch) {
    PtySession shell({.environment = {"TZ=UTC"}});
    shell.expect("Captain> ");
    // The clock cannot be fixed from here, so the patterns check form, not value. Seconds may
    // reach the sixties, which leaves room for a leap second.
    EXPECT_TRUE(std::regex_match(unixLines(shell.command("time")),
                                 std::regex("Time: [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n")));
    EXPECT_TRUE(std::regex_match(unixLines(shell.command("date")),
                                 std::regex("Date: [1-9][0-9]?/[1-9][0-9]?/[0-9]{4}\n")));
    EXPECT_TRUE(std::regex_match(unixLines(shell.command("uptime")),
                                 std::regex("Ondrix uptime: 00:00:[0-9][0-9]\n")));
    shell.sendLine("stopwatch");
    shell.expect("Press ENTER to stop.");
    ASSERT_TRUE(shell.waitFor("\r00:00:00."));  // the display runs
    // The watch needs two lines: the first stops it and the second closes it and brings the prompt
    // back.
    shell.sendLine("");
    shell.sendLine("");
    std::string shown = shell.expect("Captain> ");
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}")))
        << shown;
}

// Whatever is typed on the lines that stop and close the watch is the watch's own input: none of
// it may run at the prompt, such as the "ls" of "xxls".
TEST(ClockCommands, StopwatchKeepsTheTextOfItsTwoLines) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.sendLine("stopwatch");
    ASSERT_TRUE(shell.waitFor("\r00:00:00."));
    shell.sendLine("xxls");
    shell.sendLine("abcversion");
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("version")),
              "Ondrix v0.04 very skibidi sigma omega epsilon\n");
    // Only the two real commands are listed, so the text typed into the watch was not recorded as
    // commands either. The history command does not count itself.
    EXPECT_EQ(unixLines(shell.command("history")),
              "2 commands rendered\n------------------------\n  1  stopwatch\n  2  version\n");
}

// Ctrl+C while a tone plays ends the shell, as it does at any other moment, instead of only
// cutting that one tone short.
TEST(ClockCommands, CtrlCDuringATonePlayerEndsTheShell) {
    for (const char* line : {"song long", "timer 0"}) {
        SCOPED_TRACE(line);
        StubBin bin;
        bin.link("sleep");
        bin.add("play", 0, "sleep 10");
        PtySession shell({.path = bin.pathFirst()});
        shell.expect("Captain> ");
        shell.sendLine(line);
        // Waits up to 15 seconds, 1500 rounds of 10 ms, for the player to start. An interrupt sent
        // earlier would hit the shell outside a tone and test something else.
        for (int i = 0; i < 1500 && bin.calls("play").empty(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(bin.calls("play").size(), 1u);
        shell.send("\x03");
        int status = shell.waitExit(15s);
        // The shell has to die from the signal itself; an ordinary exit with some status does not
        // pass. The call count below then shows that the song did not move on to its next tone.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_EQ(bin.calls("play").size(), 1u);
    }
}
