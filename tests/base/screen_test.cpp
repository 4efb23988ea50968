// The size check and redraw decisions of the full-screen programs.
#include "base/screen.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

using namespace ondrix::screen;

namespace {

struct Placed {
    int row;
    int column;
    std::string text;
};

// The message as the pieces it puts where, after its leading clear.
std::vector<Placed> placed(const std::string& message) {
    EXPECT_EQ(message.rfind("\x1b[2J", 0), 0u) << message;
    std::vector<Placed> pieces;
    static const std::regex piece("\x1b\\[(\\d+);(\\d+)H([^\x1b]*)");
    for (std::sregex_iterator it(message.begin(), message.end(), piece), end; it != end; ++it)
        pieces.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3]});
    return pieces;
}

}  // namespace

TEST(ScreenSize, MessageSaysBothSizesCentredAndWrappedToTheTerminal) {
    std::vector<Placed> shown = placed(tooSmallMessage({74, 33}, {80, 24}));
    ASSERT_EQ(shown.size(), 3u);
    const std::string lines[] = {"This game needs a terminal of 74 x 33.", "This one is 80 x 24.",
                                 "Make it bigger, or press q to go back."};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i].text, lines[i]);
        EXPECT_EQ(shown[i].row, 11 + i);
        EXPECT_EQ(shown[i].column, (80 - static_cast<int>(lines[i].size())) / 2 + 1);
    }

    // Narrower than the note: it wraps between words, sizes kept whole, each line centred.
    shown = placed(tooSmallMessage({32, 28}, {30, 20}));
    const std::string wrapped[] = {"This game needs a terminal of", "32 x 28.",
                                   "This one is 30 x 20.", "Make it bigger, or press q to",
                                   "go back."};
    ASSERT_EQ(shown.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i].text, wrapped[i]);
        EXPECT_EQ(shown[i].row, 8 + i);
        EXPECT_EQ(shown[i].column, (30 - static_cast<int>(wrapped[i].size())) / 2 + 1);
    }

    // Narrower than a word and lower than the note: nothing beyond its edges.
    shown = placed(tooSmallMessage({42, 23}, {5, 2}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].row, 1);
    EXPECT_EQ(shown[1].row, 2);
    EXPECT_EQ(shown[0].text, "This");
    EXPECT_EQ(shown[1].text, "game");
    for (const Placed& piece : shown) EXPECT_EQ(piece.column, 1);
    EXPECT_EQ(placed(tooSmallMessage({42, 23}, {5, 9}))[7].text, "42 x ");  // a size cut
    EXPECT_TRUE(placed(tooSmallMessage({42, 23}, {0, 0})).empty());
}

TEST(ScreenSize, ReadFromATerminalAndUnknownOtherwise) {
    int master, slave;
    winsize size{};
    size.ws_row = 33;
    size.ws_col = 74;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    EXPECT_EQ(terminalSize(slave), (Size{74, 33}));
    size = {};
    ioctl(slave, TIOCSWINSZ, &size);  // a terminal that does not say
    EXPECT_EQ(terminalSize(slave), std::nullopt);
    close(master);
    close(slave);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(terminalSize(ends[1]), std::nullopt);
    close(ends[0]);
    close(ends[1]);
}

// Each step: the terminal's size as it is then, whether it was resized or continued just
// before, and what the frame must be.
TEST(ScreenWatch, FramesFollowTheTerminal) {
    struct Step {
        std::optional<Size> size;
        bool disturbed;
        Redraw redraw;
        bool fits;
        bool regained;
    };
    const Size needed{40, 20};
    const std::optional<Size> big = Size{80, 24}, small = Size{39, 24}, low = Size{80, 19};
    using enum Redraw;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"fits from the start",
         {{big, false, Whole, true, false},
          {big, false, Changes, true, false},
          {big, true, Whole, true, false},  // resized, still room: drawn whole
          {big, false, Changes, true, false}}},
        {"too small from the start, then room: a start, not a resume",
         {{small, false, Message, false, false},
          {small, false, Nothing, false, false},
          {low, true, Message, false, false},  // a new size to tell
          {big, true, Whole, true, false},
          {big, false, Changes, true, false}}},
        {"room lost mid-play and regained",
         {{big, false, Whole, true, false},
          {low, true, Message, false, false},
          {low, true, Message, false, false},  // continued after a stop: shown again
          {big, true, Whole, true, true},
          {big, false, Changes, true, false}}},
        {"exactly the size needed fits", {{Size{40, 20}, false, Whole, true, false}}},
        {"no size known: as if it fits",
         {{std::nullopt, false, Whole, true, false}, {std::nullopt, false, Changes, true, false}}},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        int sizeAsked = 0;
        ScreenWatch watch(
            needed,
            [&] {
                ++sizeAsked;
                return c.steps[at].size;
            },
            [&] { return c.steps[at].disturbed; });
        for (; at < c.steps.size(); ++at) {
            const Step& step = c.steps[at];
            EXPECT_EQ(watch.next(), step.redraw) << c.name << ", step " << at;
            EXPECT_EQ(watch.fits(), step.fits) << c.name << ", step " << at;
            EXPECT_EQ(watch.regained(), step.regained) << c.name << ", step " << at;
        }
        // Asked at the start and after each disturbance only.
        int disturbances = 0;
        for (const Step& step : c.steps) disturbances += step.disturbed;
        EXPECT_EQ(sizeAsked, 1 + disturbances) << c.name;
    }
}

TEST(ScreenWatch, MessageNamesTheSizeItLastSaw) {
    ScreenWatch watch(
        {40, 20},
        [] {
            return Size{30, 10};
        },
        [] { return false; });
    ASSERT_EQ(watch.next(), Redraw::Message);
    EXPECT_EQ(watch.message(), tooSmallMessage({40, 20}, {30, 10}));
}
