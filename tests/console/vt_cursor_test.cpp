// Following the terminal's cursor through the program's own output.
#include "console/vt_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how followTerminalOutput moves a cursor through output bytes, with no terminal needed.
// Each case copies its start point, lets the function change it in place and compares the result;
// points count from zero, while the escape sequences count from one. Within 80 by 24 the cursor is
// held at the edges.
struct FollowCase {
    std::string name;
    ScreenPoint from;
    std::string bytes;
    ScreenPoint to;
};

TEST(TerminalCursor, FollowsTextPlacementsAndLineEnds) {
    const int columns = 80;
    const int rows = 24;
    // In the third case, row 11 and column 16 become {15, 10}, and seven characters bring x to 22.
    const std::vector<FollowCase> cases = {
        {"text advances by its columns", {0, 0}, "First Name : ", {13, 0}},
        {"placement is one-based", {5, 5}, "\x1b[1;1H", {0, 0}},
        {"placement then text", {0, 0}, "\x1b[11;16Hare you", {22, 10}},
        {"placement with missing numbers", {9, 9}, "\x1b[H", {0, 0}},
        {"placement with the row only", {9, 9}, "\x1b[4H", {0, 3}},
        {"a line end goes to the start of the next row", {13, 0}, "Ann\n", {0, 1}},
        {"two line ends", {13, 0}, "\n\nLast Name : ", {12, 2}},
        {"colours, cursor visibility and clearing do not move it",
         {3, 4},
         "\x1b[30;107m\x1b[?25l\x1b[0m\x1b[?7l\x1b[2J",
         {3, 4}},
        {"UTF-8 letters take one column, wide ones two", {0, 0}, "\xc3\xa9\xe4\xb8\xad", {3, 0}},
        {"text stops at the last column with wrapping off", {75, 2}, "abcdefghij", {79, 2}},
        {"a line end on the last row scrolls and stays there", {4, 23}, "\n", {0, 23}},
        {"a placement past the edges is held inside", {0, 0}, "\x1b[99;200H", {79, 23}},
        {"carriage return and backspace", {10, 3}, "\rab\b", {1, 3}},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPoint cursor = c.from;
        followTerminalOutput(cursor, c.bytes, columns, rows);
        EXPECT_EQ(cursor.x, c.to.x);
        EXPECT_EQ(cursor.y, c.to.y);
    }
}

TEST(TerminalCursor, UnknownSizeSetsNoBound) {
    ScreenPoint cursor{0, 0};
    // Sizes of 0 and -1 hold nothing back: x reaches 300, the placement gives {399, 499}, and the
    // line end {0, 500}.
    followTerminalOutput(cursor, std::string(300, 'x') + "\x1b[500;400H" + "\n", 0, -1);
    EXPECT_EQ(cursor.x, 0);
    EXPECT_EQ(cursor.y, 500);
}

}  // namespace
