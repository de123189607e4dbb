// What the terminal is sent of the program's output, and where its cursor goes.
#include "console/vt_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks keepWithinTerminal, which returns the bytes to send and moves the cursor it is given, and
// visibleCursor, which turns that cursor into the point the terminal shows. Text beyond the right
// or bottom edge is dropped, while colours and placements still pass, so a later placement can
// bring output back inside. A line end on or below the last row is sent as a carriage return,
// which keeps the screen from scrolling. With an unknown size the bytes come back unchanged.
struct OutputCase {
    std::string name;
    ScreenPoint from;
    std::string bytes;
    std::string sent;
    ScreenPoint cursor;  // where the terminal shows it afterwards
};

// Kept apart from the text around it, since a c right after \xad in one literal would be read as
// part of the escape.
const std::string WIDE = "\xe4\xb8\xad";  // 中, two columns

TEST(TerminalOutput, TextStaysInsideTheTerminalAndTheCursorIsFollowed) {
    const int columns = 80;
    const int rows = 24;
    // For the wide character cut by the edge: a and b fill columns 77 and 78, the wide one would
    // need 79 and 80, so a blank goes to 79 and c is dropped.
    const std::vector<OutputCase> cases = {
        {"text advances by its columns", {0, 0}, "First Name : ", "First Name : ", {13, 0}},
        {"placement is one-based", {5, 5}, "\x1b[1;1H", "\x1b[1;1H", {0, 0}},
        {"placement then text", {0, 0}, "\x1b[11;16Hare you", "\x1b[11;16Hare you", {22, 10}},
        {"placement with missing numbers", {9, 9}, "\x1b[H", "\x1b[H", {0, 0}},
        {"placement with the row only", {9, 9}, "\x1b[4H", "\x1b[4H", {0, 3}},
        {"a line end goes to the start of the next row", {13, 0}, "Ann\n", "Ann\n", {0, 1}},
        {"two line ends", {13, 0}, "\n\nLast Name : ", "\n\nLast Name : ", {12, 2}},
        {"colours, cursor visibility and clearing pass and do not move it",
         {3, 4},
         "\x1b[30;107m\x1b[?25l\x1b[0m\x1b[?7l\x1b[2J",
         "\x1b[30;107m\x1b[?25l\x1b[0m\x1b[?7l\x1b[2J",
         {3, 4}},
        {"UTF-8 letters take one column, wide ones two",
         {0, 0},
         "\xc3\xa9" + WIDE,
         "\xc3\xa9" + WIDE,
         {3, 0}},
        // The right edge.
        {"text past the right edge is not sent", {75, 2}, "abcdefghij", "abcde", {79, 2}},
        {"the last column keeps the character that belongs there",
         {0, 0},
         std::string(78, 'x') + "yz!",
         std::string(78, 'x') + "yz",
         {79, 0}},
        {"a wide character cut by the edge leaves a blank",
         {77, 0},
         "ab" + WIDE + "c",
         "ab ",
         {79, 0}},
        {"after the edge, a line end starts the next row", {78, 0}, "abcd\nef", "ab\nef", {2, 1}},
        {"colours past the edge still pass", {79, 5}, "ab\x1b[0mcd", "a\x1b[0m", {79, 5}},
        // The bottom edge.
        {"a line end on the last row does not scroll", {4, 23}, "abc\nde", "abc\rde", {2, 23}},
        {"text placed below the screen is not sent",
         {0, 0},
         "\x1b[30;1Hbanner\nmore",
         "\x1b[30;1H\r",
         {0, 23}},
        {"placed back inside, text is sent again",
         {0, 0},
         "\x1b[30;1Hgone\x1b[2;1Hhere",
         "\x1b[30;1H\x1b[2;1Hhere",
         {4, 1}},
        {"carriage return and backspace", {10, 3}, "\rab\b", "\rab\b", {1, 3}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPoint cursor = c.from;
        // The call also moves cursor, so it must come before visibleCursor.
        EXPECT_EQ(keepWithinTerminal(cursor, c.bytes, columns, rows), c.sent);
        const ScreenPoint shown = visibleCursor(cursor, columns, rows);
        EXPECT_EQ(shown.x, c.cursor.x);
        EXPECT_EQ(shown.y, c.cursor.y);
    }
}

TEST(TerminalOutput, UnknownSizeSendsEverything) {
    ScreenPoint cursor{0, 0};
    const std::string bytes = std::string(300, 'x') + "\x1b[500;400H" + "\n";
    // 0 columns and -1 rows mean no edge, so the line end after {399, 499} stays a line feed and
    // leads to {0, 500}.
    EXPECT_EQ(keepWithinTerminal(cursor, bytes, 0, -1), bytes);
    EXPECT_EQ(cursor.x, 0);
    EXPECT_EQ(cursor.y, 500);
}

TEST(TerminalOutput, AHugeFieldSendsOnlyTheRowItIsOn) {
    ScreenPoint cursor{0, 2};
    const std::string row = "\x1b[3;1H" + std::string(10'000'000, 'w') + "\n";
    // Width 100 keeps the first 100 of ten million letters. Row 3 of 40 is not the last, so its
    // line end is sent unchanged.
    const std::string sent = keepWithinTerminal(cursor, row, 100, 40);
    EXPECT_EQ(sent, "\x1b[3;1H" + std::string(100, 'w') + "\n");
}

// The row just below the last is where an off-by-one would let text through: a terminal
// takes a placement there to its last row and writes the text over what stands there.
TEST(TerminalOutputBelowTheScreen, TheRowJustBelowTheLastSendsNoText) {
    const int columns = 80;
    const int rows = 24;
    // Row 25 is y 24, one past the last y of 23. Its placement is still sent but its letters are
    // not, and the line end goes out as a carriage return; row 24 is y 23 and gets its text.
    const std::vector<OutputCase> cases = {
        {"text on the row just below", {0, 0}, "\x1b[25;1HFirst Name : ", "\x1b[25;1H", {0, 23}},
        {"a wide letter and a line end there",
         {0, 0},
         "\x1b[25;5H" + WIDE + "\nmore",
         "\x1b[25;5H\r",
         {0, 23}},
        {"the last row itself still gets its text",
         {0, 0},
         "\x1b[24;1HFirst Name : ",
         "\x1b[24;1HFirst Name : ",
         {13, 23}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPoint cursor = c.from;
        EXPECT_EQ(keepWithinTerminal(cursor, c.bytes, columns, rows), c.sent);
        const ScreenPoint shown = visibleCursor(cursor, columns, rows);
        EXPECT_EQ(shown.x, c.cursor.x);
        EXPECT_EQ(shown.y, c.cursor.y);
    }
}

}  // namespace
