// Text from outside, made safe for a terminal.
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Printable, ControlCharactersShowAsQuestionMarksAndTheRestStays) {
    const struct {
        std::string in, shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"t\x1b]0;title\x07x", "t?]0;title?x"},
        {"tab\there\nnew\rline\x7f", "tab?here?new?line?"},
        {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},
        {"c\xc2\x9b"
         "31m",
         "c?31m"},  // CSI as UTF-8
        {"c\x9b"
         "31m",
         "c?31m"},                         // CSI as one byte, for an 8-bit terminal
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // the first character past the C1 range
        {"latin\xe9", "latin\xe9"},        // an invalid byte that controls nothing stays
        {"cut\xc2", "cut\xc2"},
    };
    for (const auto& c : cases) EXPECT_EQ(ondrix::text::printable(c.in), c.shown) << c.in;
}
