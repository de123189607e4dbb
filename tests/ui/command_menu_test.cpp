// The command menu under the search line and the names of keys.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/fake_terminal.h"
#include "test_support.h"
#include "ui/command_menu.h"

namespace {

// The rule is 72 dashes whatever the window's width; the menu draws it on row 17, above its
// entries.
const std::string RULE = std::string(72, '-');
// A line is "- ", the name padded to its width plus one, the key's name padded likewise, and the
// line end. With widths 6 and 6 "Add" gets four blanks (7 columns) and "Ctrl+N" one (7 columns).
const std::string ADD_LINE = "- Add    Ctrl+N \n";
const std::string EDIT_LINE = "- Edit   Ctrl+E \n";
const std::string DELETE_LINE = "- Delete Del    \n";
const std::string EXIT_LINE = "- Exit   Ctrl+Q \n";

// One call of formatMenuLine and the exact text it must return. `what` labels the case in a
// failure message.
struct MenuLineCase {
    const char* what;
    std::string name;
    int key;
    int nameWidth;
    int keyWidth;
    std::string line;
};

// Pins the edges of the padding: a name as long as its field or longer is neither cut nor given a
// gap, and a key without a name adds nothing, not even the blanks of its field. Widths 0 still
// leave one column for each field, which "Add" and "Enter" overrun.
TEST(MenuLine, ExactLines) {
    const MenuLineCase cases[] = {
        {"Add", "Add", KEY_CTRL_N, 6, 6, ADD_LINE},
        {"Edit", "Edit", KEY_CTRL_E, 6, 6, EDIT_LINE},
        {"Delete", "Delete", KEY_DEL, 6, 6, DELETE_LINE},
        {"Exit", "Exit", KEY_CTRL_Q, 6, 6, EXIT_LINE},
        {"key without a name", "Add", KEY_UP, 6, 6, "- Add    \n"},
        {"key code 0 has no name", "Exit", 0, 6, 6, "- Exit   \n"},
        {"name filling its field", "Refresh", KEY_CTRL_N, 6, 6, "- RefreshCtrl+N \n"},
        {"name longer than its field", "Contacts", KEY_CTRL_E, 6, 6, "- ContactsCtrl+E \n"},
        {"name longer, no key name", "Contacts", KEY_UP, 6, 6, "- Contacts\n"},
        {"empty name", "", KEY_ESC, 6, 6, "-        Esc    \n"},
        {"widths 0", "Add", KEY_ENTER, 0, 0, "- AddEnter\n"},
        {"wider fields", "Add", KEY_ENTER, 8, 7, "- Add      Enter   \n"},
    };
    // Every case fails on the same line, so the trace is what tells them apart.
    for (const MenuLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formatMenuLine(c.name, c.key, c.nameWidth, c.keyWidth), c.line);
    }
    // 2 for "- ", 7 for the name, 7 for the key and 1 for the line end.
    EXPECT_EQ(ADD_LINE.size(), 17u);  // 16 characters and the line end
}

// std::left stays set on a stream until it is changed, so a formatter that used std::cout for its
// padding would shift later output. The flags are compared directly and then by their effect.
TEST(MenuLine, AlignmentStaysOffStandardOutput) {
    const std::ios::fmtflags before = std::cout.flags();
    const std::streamsize widthBefore = std::cout.width();
    formatMenuLine("Add", KEY_CTRL_N, 6, 6);
    EXPECT_EQ(std::cout.flags(), before);
    EXPECT_EQ(std::cout.width(), widthBefore);
    // Swaps the buffer of std::cout but not its flags, so a left alignment left behind would show
    // here as "7   ".
    CapturedOutput out(false);
    std::cout << std::setw(4) << 7;
    EXPECT_EQ(out.text(), "   7");  // still right-aligned
}

struct KeyNameCase {
    int key;
    std::string name;
};

// Codes without a name give an empty string, negative ones and 0 included. Letters are not told
// apart from second codes of special keys, hence 'S'.
TEST(KeyNames, NameOfEachCode) {
    const KeyNameCase cases[] = {
        {KEY_ENTER, "Enter"},
        {KEY_ESC, "Esc"},
        {KEY_DEL, "Del"},
        {KEY_CTRL_Q, "Ctrl+Q"},
        {KEY_CTRL_S, "Ctrl+S"},
        {KEY_CTRL_E, "Ctrl+E"},
        {KEY_CTRL_F, "Ctrl+F"},
        {KEY_CTRL_N, "Ctrl+N"},
        {0, ""},
        {KEY_UP, ""},
        {KEY_BACKSPACE, ""},
        {224, ""},
        {-1, ""},
        {'S', "Del"},  // the second code of Del is capital S
    };
    for (const KeyNameCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyNameFor(c.key), c.name);
    }
}

// The result is the length of the longest name among the first `count` entries, and 0 for a count
// of 0 or below.
TEST(KeyNames, LongestName) {
    struct Case {
        int count;
        std::size_t longest;
    };
    // The results also fix the order of keyNames: its first name has 3 characters, its second 5
    // and its fourth 6. Reordering the table breaks these cases.
    for (const Case c :
         {Case{-1, 0}, Case{0, 0}, Case{1, 3}, Case{2, 5}, Case{3, 5}, Case{4, 6}, Case{8, 6}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(longestKeyName(keyNames, c.count), c.longest);
    }
    // Any table, not only the program's own: the first `count` entries count.
    const KeyName table[] = {{"ab", 1}, {"abcdefghij", 2}, {"abc", 3}, {"", 4}};
    EXPECT_EQ(longestKeyName(table, 1), 2u);
    EXPECT_EQ(longestKeyName(table, 2), 10u);
    EXPECT_EQ(longestKeyName(table, 4), 10u);
    // Starts at "abc", so the ten-character name before it must not count.
    EXPECT_EQ(longestKeyName(table + 2, 2), 3u);
    // The longest name on the menu is "Delete".
    EXPECT_EQ(longestMenuName(), 6u);
}

// Without a window the menu's half rows are blanked as in one of the assumed width.
TEST(Menu, PlainLines) {
    // Four rows, each blanked over half the columns. The halving comes before the multiplication,
    // as each row rounds down by itself for an odd width.
    const std::string halfRows(4 * static_cast<std::size_t>(assumedColumns() / 2), ' ');
    EXPECT_EQ(drawInWindow(-1, false, [] { drawMenu(true); }).text,
              halfRows + RULE + "\n" + ADD_LINE + EDIT_LINE + DELETE_LINE + EXIT_LINE);
    // All four rows are blanked even when just two entries follow; that is what clears the entries
    // of a longer menu.
    EXPECT_EQ(drawInWindow(-1, false, [] { drawMenu(false); }).text,
              halfRows + RULE + "\n" + ADD_LINE + EXIT_LINE);
}

// Turns a menu line into what its screen row shows: the line end dropped, blanks up to column
// `blankTo`. The text must not be longer than that, as the unsigned subtraction would wrap.
// ADD_LINE has 16 characters, so 24 blanks follow for 40.
std::string menuRow(const std::string& line, std::size_t blankTo) {
    const std::string text = line.substr(0, line.size() - 1);
    return text + std::string(blankTo - text.size(), ' ');
}

TEST(Menu, OnScreenRows17To21) {
    for (int width : {80, 81}) {
        SCOPED_TRACE("window " + std::to_string(width));
        const int half = width / 2;  // 40 for both
        // Filled with X so that a blanked cell can be told from one that was not written.
        ScreenModel screen(100, 36, 'X');
        const Drawing full = drawInWindow(width, true, [] { drawMenu(true); });
        // Stops here if the window did not get the width asked for, since each column below
        // depends on it.
        ASSERT_EQ(full.windowWidth, width);
        screen.feed(full.text);
        EXPECT_EQ(screen.text(17, 0, 72), RULE);
        EXPECT_EQ(screen.text(18, 0, half), menuRow(ADD_LINE, 40));
        EXPECT_EQ(screen.text(19, 0, half), menuRow(EDIT_LINE, 40));
        EXPECT_EQ(screen.text(20, 0, half), menuRow(DELETE_LINE, 40));
        EXPECT_EQ(screen.text(21, 0, half), menuRow(EXIT_LINE, 40));
        // Blanking must end at the middle of the window; 100 - 40 = 60 cells keep their X.
        for (int row = 18; row <= 21; ++row) {
            EXPECT_EQ(screen.text(row, half, 100), std::string(60, 'X'));  // half the window
        }
        // The rows just above and below the menu must stay as they were.
        EXPECT_EQ(screen.rowText(16), std::string(100, 'X'));
        EXPECT_EQ(screen.rowText(22), std::string(100, 'X'));
        EXPECT_EQ(screen.colourChanges(), 0);

        // The menu shrinks when the table empties: the old Delete and Exit lines are gone.
        screen.feed(drawInWindow(width, true, [] { drawMenu(false); }).text);
        // The second drawing goes onto the same screen, so Exit has to replace Edit on row 19 and
        // rows 20 and 21 have to be blanked.
        EXPECT_EQ(screen.text(18, 0, half), menuRow(ADD_LINE, 40));
        EXPECT_EQ(screen.text(19, 0, half), menuRow(EXIT_LINE, 40));
        EXPECT_EQ(screen.text(20, 0, half), std::string(40, ' '));
        EXPECT_EQ(screen.text(21, 0, half), std::string(40, ' '));
        EXPECT_EQ(screen.rowText(22), std::string(100, 'X'));
        // Rule on 17, Add on 18, Exit on 19: the last line end leaves the cursor at the start of
        // row 20.
        EXPECT_EQ(screen.row(), 20);
        EXPECT_EQ(screen.column(), 0);
    }
}

TEST(Menu, TinyWindowBlanksNothing) {
    // Half of a one-column window is 0 columns.
    ScreenModel screen(100, 36, 'X');
    screen.feed(drawInWindow(1, true, [] { drawMenu(false); }).text);
    // The entry itself is written whole although the window has one column; the comparison leaves
    // out its line end.
    EXPECT_EQ(screen.text(18, 0, 16), ADD_LINE.substr(0, 16));
    EXPECT_EQ(screen.text(18, 16, 100), std::string(84, 'X'));
    // With nothing blanked, the rows of the missing entries keep their X.
    EXPECT_EQ(screen.text(20, 0, 100), std::string(100, 'X'));
}

}  // namespace
