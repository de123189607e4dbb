// What the console layer writes: cursor placement, row blanking, rules and the banner.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/fake_terminal.h"
#include "test_support.h"

namespace {

// Calls the console layer's drawing functions with standard output caught and compares the exact
// bytes, in most tests once as a terminal and once as plain output, where no escape sequences may
// appear. Where it matters which cells change, the caught bytes are replayed on a ScreenModel
// filled with X. Each CapturedOutput has a scope of its own, so one capture ends before the next
// begins.
const std::string RULE = std::string(72, '-') + "\n";

// Eight lines, two rules, four texts and two rules, which is why a banner that starts on row 27
// ends on row 34.
std::string bannerLines() {
    return RULE + RULE + "Zelvaro Project\n" + "Programmer : " + BANNER_AUTHOR + "\n" +
           "Email : " + BANNER_EMAIL + "\n" + "Release Date : " + BANNER_RELEASE_DATE + "\n" +
           RULE + RULE;
}

struct PlacementCase {
    int x;
    int y;
    std::string sequence;
};

TEST(ConsoleOutput, CursorPlacement) {
    // Points count from 0 with the column first, the sequence counts from 1 with the row first: x
    // 15, y 10 gives row 11, column 16.
    const PlacementCase cases[] = {
        {0, 0, "\x1b[1;1H"},
        {0, 13, "\x1b[14;1H"},
        {15, 10, "\x1b[11;16H"},
        {71, 35, "\x1b[36;72H"},
        {-1, 3, ""},  // off the screen: the cursor stays where it is
        {3, -1, ""},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        {
            CapturedOutput out(true);
            gotoXY(c.x, c.y);
            // Both overloads must write the same, hence the sequence is expected twice.
            gotoXY(ScreenPoint{c.x, c.y});
            EXPECT_EQ(out.text(), c.sequence + c.sequence);
        }
        {
            CapturedOutput out(false);
            gotoXY(c.x, c.y);
            EXPECT_EQ(out.text(), "");
        }
    }
}

TEST(ConsoleOutput, CursorVisibility) {
    {
        CapturedOutput out(true);
        hideCursor();
        showCursor();
        EXPECT_EQ(out.text(), "\x1b[?25l\x1b[?25h");
    }
    {
        CapturedOutput out(false);
        hideCursor();
        showCursor();
        EXPECT_EQ(out.text(), "");
    }
}

TEST(ConsoleOutput, ClearRowOfNoWidthWritesNothing) {
    // Not even the cursor placement may be sent for these widths.
    for (int width : {0, -1, -80}) {
        SCOPED_TRACE("width " + std::to_string(width));
        CapturedOutput out(true);
        clearRow(5, width);
        EXPECT_EQ(out.text(), "");
    }
}

TEST(ConsoleOutput, ClearRowBlanksTheStartOfTheRow) {
    {
        CapturedOutput out(true);
        clearRow(5, 7);
        EXPECT_EQ(out.text(), "\x1b[6;1H" + std::string(7, ' '));
    }
    {
        CapturedOutput out(false);
        clearRow(5, 7);
        EXPECT_EQ(out.text(), std::string(7, ' '));
    }
    // On a screen: cells 0 to n - 1 blank, the rest of the row and the other rows untouched,
    // the cursor just after the last blank.
    CapturedOutput out(true);
    clearRow(3, 10);
    // The X filling tells a cell that was blanked from one that was never written.
    ScreenModel screen(40, 6, 'X');
    screen.feed(out.text());
    EXPECT_EQ(screen.rowText(3), std::string(10, ' ') + std::string(30, 'X'));
    EXPECT_EQ(screen.rowText(2), std::string(40, 'X'));
    EXPECT_EQ(screen.rowText(4), std::string(40, 'X'));
    EXPECT_EQ(screen.row(), 3);
    EXPECT_EQ(screen.column(), 10);
}

TEST(ConsoleOutput, DrawRule) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "plain");
        CapturedOutput out(terminal);
        // The rule carries no placement of its own: it is drawn wherever the cursor stands.
        drawRule();
        EXPECT_EQ(out.text(), RULE);
    }
}

TEST(ConsoleOutput, BannerOnRows27To34) {
    {
        CapturedOutput out(true);
        drawBanner();
        EXPECT_EQ(out.text(), "\x1b[28;1H" + bannerLines());
    }
    {
        CapturedOutput out(false);
        drawBanner();
        EXPECT_EQ(out.text(), bannerLines());
    }
    // Drawn from anywhere, onto a screen that held something else.
    CapturedOutput out(true);
    // Leaves the cursor away from the banner's place, so the rows below come out right only if
    // drawBanner places the cursor itself.
    gotoXY(40, 5);
    drawBanner();
    ScreenModel screen(80, 40, 'X');
    screen.feed(out.text());
    const std::string rule = std::string(72, '-') + std::string(8, 'X');
    // The banner does not blank the rest of its rows, so X remains after each text. A text must
    // not exceed 80 characters, or the unsigned subtraction would wrap to a huge count.
    auto line = [](const std::string& text) { return text + std::string(80 - text.size(), 'X'); };
    EXPECT_EQ(screen.rowText(26), std::string(80, 'X'));
    EXPECT_EQ(screen.rowText(27), rule);
    EXPECT_EQ(screen.rowText(28), rule);
    EXPECT_EQ(screen.rowText(29), line("Zelvaro Project"));
    EXPECT_EQ(screen.rowText(30), line(std::string("Programmer : ") + BANNER_AUTHOR));
    EXPECT_EQ(screen.rowText(31), line(std::string("Email : ") + BANNER_EMAIL));
    EXPECT_EQ(screen.rowText(32), line(std::string("Release Date : ") + BANNER_RELEASE_DATE));
    EXPECT_EQ(screen.rowText(33), rule);
    EXPECT_EQ(screen.rowText(34), rule);
    EXPECT_EQ(screen.rowText(35), std::string(80, 'X'));
    // The line feed after the last rule moves the cursor on: 27 + 8 lines = row 35.
    EXPECT_EQ(screen.row(), 35);
    EXPECT_EQ(screen.column(), 0);
    EXPECT_EQ(screen.colourChanges(), 0);  // written in the colours in force
}

TEST(ConsoleOutput, ClearScreenClearsThenDrawsTheBanner) {
    {
        CapturedOutput out(true);
        clearScreen();
        const std::string text = out.text();
        // The banner's placement splits the output in two. The clear must be found before it,
        // since a clear sent later would wipe the banner; what follows must match exactly.
        const std::size_t banner = text.find("\x1b[28;1H");
        ASSERT_NE(banner, std::string::npos);
        EXPECT_NE(text.substr(0, banner).find("\x1b[2J"), std::string::npos);
        EXPECT_EQ(text.substr(banner), "\x1b[28;1H" + bannerLines());
    }
    {
        CapturedOutput out(false);
        clearScreen();
        EXPECT_EQ(out.text(), bannerLines());
    }
}

TEST(ConsoleOutput, WindowWidth) {
    for (int columns : {80, 81, 132}) {
        SCOPED_TRACE(columns);
        // Nothing needs drawing, as drawInWindow reads the width before it calls the lambda. The
        // width comes from descriptor 1, so it is known even though the caught output counts as no
        // terminal.
        EXPECT_EQ(drawInWindow(columns, false, [] {}).windowWidth, columns);
    }
    // Not a terminal: the width drawn for is the assumed one.
    EXPECT_EQ(drawInWindow(-1, false, [] {}).windowWidth, assumedColumns());
}

}  // namespace
