// Drawing the list view: header, contact rows with the highlight, page bar, the empty-list
// notice and the search line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/fake_terminal.h"
#include "search/search_filter.h"
#include "test_support.h"
#include "ui/list_view.h"

namespace {

// The rule keeps its 72 columns in a window of any width tested here.
const std::string RULE = std::string(72, '-');

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Pads to a 20-column field by counting bytes, so it fits ASCII text of up to 20 characters. A
// longer text would make the unsigned subtraction wrap; tests of long or non-ASCII fields spell
// out their padding.
std::string field(const std::string& text) {
    return text + blanks(20 - text.size());
}

std::string padded3(const std::string& a, const std::string& b, const std::string& c) {
    return field(a) + field(b) + field(c);
}

// Position i is named N(100 + i), so a row's name tells its index. The names stay in sorted order
// up to 900 of them, where three digits end.
std::vector<std::string> names(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        list.push_back("N" + std::to_string(100 + i));
    }
    return list;
}

// The row of contactsNamed's contact with this first name and id.
std::string contactRow(const std::string& name, int id) {
    // Has to follow the rule by which contactsNamed makes last name and number: "Ann" with id 1
    // gives Ann, Annson, 5551.
    return field(name) + field(name + "son") + field("555" + std::to_string(id));
}

// Page and selection are set after the reset, which puts both to 0. The page comes before the
// selection in the parameters.
void show(std::vector<Contact> list, int page, int selected) {
    resetProgramState(std::move(list));
    currentPage = page;
    selectedIndex = selected;
}

// The screen after `draw`, on a screen 100 columns wide that held "X" in every cell.
template <typename Draw>
ScreenModel drawnScreen(int windowWidth, Draw draw) {
    const Drawing drawing = drawInWindow(windowWidth, true, draw);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a ScreenModel cannot do.
    EXPECT_EQ(drawing.windowWidth, windowWidth);
    ScreenModel screen(100, 36, 'X');
    screen.feed(drawing.text);
    return screen;
}

// Three titles in fields of 20 columns, then the rule.
TEST(ListHeader, ColumnTitlesAndRule) {
    resetProgramState(contactsNamed({"Ann"}));
    const std::string header =
        "First Name" + blanks(10) + "Last Name" + blanks(11) + "Mobile" + blanks(14);
    ASSERT_EQ(header.size(), 60u);
    EXPECT_EQ(drawInWindow(-1, false, [] { drawListHeader(); }).text, header + "\n" + RULE + "\n");

    const ScreenModel screen = drawnScreen(80, [] { drawListHeader(); });
    EXPECT_EQ(screen.text(0, 0, 60), header);
    // The header clears nothing beside itself: the cells after column 60 keep their X.
    EXPECT_EQ(screen.text(0, 60, 100), std::string(40, 'X'));
    EXPECT_EQ(screen.text(1, 0, 72), RULE);
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.column(), 0);
    EXPECT_EQ(screen.colourChanges(), 0);
}

// Without a window the rows are blanked to the assumed width, as in a window that wide.
std::string toAssumedEdge(std::size_t columns) {
    // The blanks from `columns` to the assumed width. `columns` must not exceed that width, or the
    // unsigned subtraction wraps.
    return blanks(static_cast<std::size_t>(assumedColumns()) - columns);
}

// Without a terminal the selected row looks like the others, as no colour sequences are sent.
TEST(ContactRows, PlainTextOfAShortPage) {
    show(contactsNamed({"Ann", "Bob", "Cid"}), 0, 1);
    const std::string text = drawInWindow(-1, false, [] { drawContactRows(-1); }).text;
    std::string expected;
    for (const std::string& row :
         {contactRow("Ann", 1), contactRow("Bob", 2), contactRow("Cid", 3)}) {
        expected += row + toAssumedEdge(60) + "\n";
    }
    // A page has ten rows; the seven unused ones are blanked to the full width and, unlike contact
    // rows, have no line end.
    for (int j = 0; j < 7; ++j) {
        expected += blanks(60) + toAssumedEdge(60);
    }
    EXPECT_EQ(text, expected);
}

// A list state, the index passed to drawContactRows, and the screen row expected in highlight
// colours.
struct HighlightCase {
    const char* what;
    int count;
    int page;
    int selected;
    // An index in the whole list, not on the page; -1 leaves the choice to selectedIndex.
    int highlightIndex;
    int highlightedRow;  // screen row of the highlight; -1 for none
};

// Contact rows start at screen row 2, so the highlight is on 2 + index - first index of the page:
// selection 14 on page 1 gives 2 + 14 - 10 = 6. An index asked for wins over the selection, and a
// selection on another page highlights nothing.
TEST(ContactRows, HighlightBar) {
    const HighlightCase cases[] = {
        {"selected row", 3, 0, 1, -1, 3},
        {"first row selected", 3, 0, 0, -1, 2},
        {"last row of a full page", 10, 0, 9, -1, 11},
        {"second page", 25, 1, 14, -1, 6},
        {"selection off the page, no row asked for", 25, 1, 3, -1, -1},
        {"row asked for, selection elsewhere", 25, 1, 3, 10, 2},
        {"row asked for overrides the selection on the page", 25, 1, 12, 15, 7},
        {"single row of the last page", 11, 1, 10, -1, 2},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.what);
        show(contactsNamed(names(c.count)), c.page, c.selected);
        const int highlight = c.highlightIndex;
        const ScreenModel screen = drawnScreen(80, [highlight] { drawContactRows(highlight); });
        // For 11 contacts on page 1 first and last index are both 10, which makes one row.
        const int shown = lastIndexOnPage() - firstIndexOnPage() + 1;
        for (int row = 2; row < 2 + shown; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const int index = firstIndexOnPage() + row - 2;
            EXPECT_EQ(screen.text(row, 0, 60),
                      contactRow("N" + std::to_string(100 + index), index + 1));
            // The whole 60-column bar takes the row's colours; the rest of the row, to the
            // window's edge, is blanked in the normal ones.
            EXPECT_TRUE(screen.allInColours(row, 0, 60,
                                            row == c.highlightedRow ? HIGHLIGHT_SGR : NORMAL_SGR));
            EXPECT_EQ(screen.text(row, 60, 80), blanks(20));
            EXPECT_TRUE(screen.allInColours(row, 60, 80, NORMAL_SGR));
            EXPECT_EQ(screen.text(row, 80, 100), std::string(20, 'X'));
        }
        // Whatever is drawn next must not inherit the highlight.
        EXPECT_EQ(screen.currentSgr(), NORMAL_SGR);
    }
}

// Checks the order of bytes, which the screen model cannot show: the normal colours return before
// the blanks to the window's edge and before the line end, so the highlight does not spread past
// the 60 columns.
TEST(ContactRows, HighlightedRowIsFollowedByNormalColours) {
    show(contactsNamed({"Ann", "Bob"}), 0, 0);
    const std::string text = drawInWindow(80, true, [] { drawContactRows(-1); }).text;
    // The sequence counts rows and columns from 1, so 3;1 is row 2, column 0 of the screen model.
    EXPECT_EQ(text.substr(0, 6), "\x1b[3;1H");
    const std::string highlighted =
        HIGHLIGHT_SGR + contactRow("Ann", 1) + NORMAL_SGR + blanks(20) + "\n";
    const std::string normal = NORMAL_SGR + contactRow("Bob", 2) + NORMAL_SGR + blanks(20) + "\n";
    EXPECT_EQ(text.substr(6, highlighted.size() + normal.size()), highlighted + normal);
}

struct BlankingCase {
    int count;
    int page;
    int rowsShown;
};

// Rows 2 to 11 belong to the table. Those below the last contact must be cleared, as a fuller page
// may have been there before; a full page leaves none to clear.
TEST(ContactRows, RowsBelowAShortPageAreBlanked) {
    const BlankingCase cases[] = {
        {1, 0, 1},   {3, 0, 3},  {9, 0, 9},   {10, 0, 10},
        {11, 0, 10}, {11, 1, 1}, {20, 1, 10}, {21, 2, 1},
    };
    for (const BlankingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " contacts, page " + std::to_string(c.page));
        show(contactsNamed(names(c.count)), c.page, -1);
        // Highlights the first row, though nothing is selected, so that blanks drawn after a
        // highlight are tested: they must be in the normal colours.
        const ScreenModel screen = drawnScreen(80, [] { drawContactRows(firstIndexOnPage()); });
        // With 3 contacts this checks rows 5 to 11; with 10 it starts at 12 and checks nothing.
        for (int row = 2 + c.rowsShown; row <= 11; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(screen.text(row, 0, 80), blanks(80));
            EXPECT_TRUE(screen.allInColours(row, 0, 80, NORMAL_SGR));
            EXPECT_EQ(screen.text(row, 80, 100), std::string(20, 'X'));  // beyond the window
        }
        // The header's rule above and the row under the table stay untouched.
        EXPECT_EQ(screen.rowText(1), std::string(100, 'X'));
        EXPECT_EQ(screen.rowText(12), std::string(100, 'X'));
    }
}

// Fields are not cut. A first name of 25 characters moves the rest by 5, so the row takes 25 + 20
// + 20 = 65 columns, and a field of exactly 20 touches the next without a gap.
TEST(ContactRows, LongFieldPushesLaterColumns) {
    const std::string longName(25, 'L');
    show({{7, longName, "Smith", "0123"}, {8, "Amy", std::string(20, 'S'), "9"}}, 0, -1);
    const std::string text = drawInWindow(-1, false, [] { drawContactRows(-1); }).text;
    const std::string first = longName + field("Smith") + field("0123") + toAssumedEdge(65) + "\n";
    const std::string second =
        field("Amy") + std::string(20, 'S') + field("9") + toAssumedEdge(60) + "\n";
    // The blanked rows after the two contacts are left out of the comparison.
    EXPECT_EQ(text.substr(0, first.size() + second.size()), first + second);
}

// A long row drawn over by a shorter one in a later pass: nothing of the long one is left,
// in a window wider than the row and one narrower.
TEST(ContactRows, AShorterRowLeavesNothingOfALongerOne) {
    for (int width : {80, 70}) {
        SCOPED_TRACE("window " + std::to_string(width));
        ScreenModel screen(100, 36, 'X');
        // 40 + 20 + 20 = 80 columns, so in the window of 70 the last ten lie past the edge.
        show({{7, std::string(40, 'L'), "Smith", "0123"}}, 0, 0);
        screen.feed(drawInWindow(width, true, [] { drawContactRows(-1); }).text);
        show({{8, "Amy", "Lee", "9"}}, 0, 0);
        screen.feed(drawInWindow(width, true, [] { drawContactRows(-1); }).text);
        // The second row has 60 columns of fields; the rest, 20 or 10 up to the window's edge,
        // must be blanks in the normal colours.
        EXPECT_EQ(screen.text(2, 0, width),
                  padded3("Amy", "Lee", "9") + blanks(static_cast<std::size_t>(width) - 60));
        EXPECT_TRUE(screen.allInColours(2, 60, width, NORMAL_SGR));
    }
}

// Padding goes by columns on the screen, not bytes. The first name has 5 bytes but 4 columns, the
// last name 6 bytes but 2 x 2 = 4 columns; each gets 16 blanks.
TEST(ContactRows, FieldsAreFilledToDisplayColumns) {
    const std::string jose = "Jos\xC3\xA9";
    const std::string li = "\xE6\x9D\x8E\xE9\x9B\xB7";  // 李雷, two wide characters
    show({{1, jose, li, "+34"}}, 0, 0);
    const std::string text = drawInWindow(-1, false, [] { drawContactRows(-1); }).text;
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              jose + blanks(16) + li + blanks(16) + field("+34") + toAssumedEdge(60) + "\n");
}

// Stored text with ESC, BEL, CR or a lone 0x9B must not act on the terminal when shown. A '?'
// stands for the ESC and for the CR.
TEST(ContactRows, ControlBytesInFieldsNeverReachTheTerminal) {
    show({{1, "Ev\x1b[2Jil", "Bad\x07\x9b", "5\r5"}}, 0, 0);
    const std::string text = drawInWindow(-1, false, [] { drawContactRows(-1); }).text;
    const std::string row = text.substr(0, text.find('\n'));
    // unsigned char matters: with a signed char each byte from 0x80 up would be negative and count
    // as below 0x20. The range 0x80 to 0x9F also holds bytes of valid UTF-8 characters, so the
    // check suits just a row without any.
    for (unsigned char c : row) {
        EXPECT_FALSE(c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) << int{c};
    }
    EXPECT_EQ(row.substr(0, 20), field("Ev?[2Jil"));
    // The offset 40 also shows that the second field, with its two control bytes, fills exactly 20
    // columns.
    EXPECT_EQ(row.substr(40, 20), field("5?5"));
    EXPECT_EQ(contacts.contactAt(0).firstName, "Ev\x1b[2Jil");  // the stored text is unchanged
}

struct PageBarCase {
    int count;
    int page;
    std::string bar;
    // The first column of the cell; highlightTo is the one after its last, so {1, 4} means columns
    // 1 to 3.
    int highlightFrom;  // columns of the current page's cell
    int highlightTo;
};

// A cell is the page number between two blanks, followed by '|'. Cells up to page 9 take 4 columns
// with their bar, so page 3 starts at 1 + 2 * 4 = 9. Page 10 starts at 1 + 9 * 4 = 37 and is one
// wider, which puts page 11 at 42.
TEST(PageBar, CellsAndCurrentPage) {
    const PageBarCase cases[] = {
        {1, 0, "| 1 |", 1, 4},
        {10, 0, "| 1 |", 1, 4},
        {11, 0, "| 1 | 2 |", 1, 4},
        {11, 1, "| 1 | 2 |", 5, 8},
        {21, 1, "| 1 | 2 | 3 |", 5, 8},
        {21, 2, "| 1 | 2 | 3 |", 9, 12},
        {100, 9, "| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 |", 37, 41},
        {120, 10, "| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 |", 42, 46},
    };
    for (const PageBarCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " contacts, page " + std::to_string(c.page));
        show(contactsNamed(names(c.count)), c.page, 0);
        const ScreenModel screen = drawnScreen(80, [] { drawPageBar(); });
        const int size = static_cast<int>(c.bar.size());
        EXPECT_EQ(screen.text(13, 0, size), c.bar);
        EXPECT_EQ(screen.text(13, size, 80), blanks(80 - static_cast<std::size_t>(size)));
        EXPECT_EQ(screen.text(13, 80, 100), std::string(20, 'X'));  // blanked to the window
        EXPECT_EQ(screen.text(13, c.highlightFrom, c.highlightTo),
                  " " + std::to_string(c.page + 1) + " ");
        for (int col = 1; col < size; ++col) {
            SCOPED_TRACE("column " + std::to_string(col));
            // The bars on both sides of the current cell keep the normal colours; just the number
            // and its two blanks are highlighted.
            const bool current = col >= c.highlightFrom && col < c.highlightTo;
            EXPECT_EQ(screen.cell(13, col).sgr, current ? HIGHLIGHT_SGR : NORMAL_SGR);
        }
        EXPECT_EQ(screen.currentSgr(), NORMAL_SGR);
        EXPECT_EQ(screen.rowText(12), std::string(100, 'X'));
        EXPECT_EQ(screen.rowText(14), std::string(100, 'X'));
    }
}

// The whole bar without a limit on its width: 1 + 4 * pages characters up to 9 pages, and 5 more
// for each page of two digits.
std::string fullBar(int pages) {
    std::string bar = "|";
    for (int page = 1; page <= pages; ++page) {
        bar += " " + std::to_string(page) + " |";
    }
    return bar;
}

// Without a window the bar is drawn as in one of the assumed width: blanked, and cells drawn
// while they start inside it.
TEST(PageBar, WithoutAWindowStopsAtTheAssumedWidth) {
    // 250 contacts make 25 pages, a bar of 37 + 16 * 5 = 117 characters. The list must be long
    // enough for its bar to reach assumedColumns(), or the bar would end before the limit being
    // tested.
    show(contactsNamed(names(250)), 3, 0);
    std::size_t pages = 0;
    // Finds the smallest number of pages whose bar reaches the assumed width. The last cell starts
    // inside that width and is written whole, so the text may run past it: at a width of 80, 17
    // pages give 77 characters and 18 give 82.
    while (fullBar(static_cast<int>(pages)).size() < static_cast<std::size_t>(assumedColumns())) {
        ++pages;
    }
    EXPECT_EQ(drawInWindow(-1, false, [] { drawPageBar(); }).text,
              toAssumedEdge(0) + fullBar(static_cast<int>(pages)));
}

// The widths cut the bar at different places: 20 and 41 just before a '|', 30 and 50 inside a
// cell. What fits must be the start of the full bar, with no cell left out or shortened early.
TEST(PageBar, NarrowWindowShowsTheStartOfTheBar) {
    for (int width : {20, 30, 41, 50}) {
        SCOPED_TRACE("window " + std::to_string(width));
        show(contactsNamed(names(500)), 0, 0);
        const ScreenModel screen = drawnScreen(width, [] { drawPageBar(); });
        EXPECT_EQ(screen.text(13, 0, width),
                  fullBar(50).substr(0, static_cast<std::size_t>(width)));
        EXPECT_TRUE(screen.allInColours(13, 1, 4, HIGHLIGHT_SGR));
        EXPECT_EQ(screen.currentSgr(), NORMAL_SGR);
    }
}

TEST(NoContacts, NoticeOverBlankRows) {
    resetProgramState();
    std::string blanked;
    // Rows 0 to 14, which hold the header, the table and the page bar, are blanked before the
    // notice is written on row 0.
    for (int row = 0; row <= 14; ++row) {
        blanked += toAssumedEdge(0);
    }
    EXPECT_EQ(drawInWindow(-1, false, [] { drawNoContacts(); }).text,
              blanked + "No Contact Exists!\n");

    const ScreenModel screen = drawnScreen(50, [] { drawNoContacts(); });
    // The notice has 18 characters, and 18 + 32 = 50.
    EXPECT_EQ(screen.text(0, 0, 50), "No Contact Exists!" + blanks(32));
    for (int row = 0; row <= 14; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        if (row > 0) {
            EXPECT_EQ(screen.text(row, 0, 50), blanks(50));
        }
        EXPECT_EQ(screen.text(row, 50, 100), std::string(50, 'X'));
    }
    // Row 15 belongs to the search bar and must survive.
    EXPECT_EQ(screen.rowText(15), std::string(100, 'X'));
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.column(), 0);
    EXPECT_EQ(screen.colourChanges(), 0);
}

// The rule is on row 15 and the search line on row 16. Just the search line needs blanking, as its
// length changes while the rule's does not; hence one run of blanks in the plain text.
TEST(SearchBar, RuleAndSearchText) {
    for (const std::string text : {"", "jo", "555123"}) {
        SCOPED_TRACE("search text \"" + text + "\"");
        resetProgramState();
        searchText = text;
        EXPECT_EQ(drawInWindow(-1, false, [] { drawSearchBar(); }).text,
                  toAssumedEdge(0) + RULE + "\n" + "Search For : " + text);

        const ScreenModel screen = drawnScreen(40, [] { drawSearchBar(); });
        // The rule is written at its full 72 columns though the window has 40.
        EXPECT_EQ(screen.text(15, 0, 72), RULE);
        const std::string line = "Search For : " + text;
        EXPECT_EQ(screen.text(16, 0, 40), line + blanks(40 - line.size()));
        EXPECT_EQ(screen.text(16, 40, 100), std::string(60, 'X'));
        EXPECT_EQ(screen.rowText(14), std::string(100, 'X'));
        EXPECT_EQ(screen.rowText(17), std::string(100, 'X'));
        EXPECT_EQ(screen.row(), 16);
        // The cursor is left right after the text, with no line end: column 13 for an empty
        // search, 15 for "jo".
        EXPECT_EQ(screen.column(), static_cast<int>(line.size()));
        EXPECT_EQ(screen.colourChanges(), 0);
    }
}

// A search text longer than the row: only what the row shows is written, in a window and
// without one, so a pass costs no more for a longer text.
TEST(SearchBar, OnlyWhatTheRowShowsIsWritten) {
    resetProgramState();
    searchText = std::string(500, 'q');
    for (const int width : {80, 100}) {
        SCOPED_TRACE("window " + std::to_string(width));
        const std::string text = drawInWindow(width, true, [] { drawSearchBar(); }).text;
        // The label takes 13 columns, so a window of 80 leaves 67 for the search text. It is the
        // start of the text that is shown.
        EXPECT_TRUE(text.ends_with("Search For : " +
                                   std::string(static_cast<std::size_t>(width) - 13, 'q')))
            << text;
        // At 80 the limit is 320: blanks, rule and search line come to about 80 + 72 + 80 plus a
        // few sequences, while writing all 500 characters would exceed it.
        EXPECT_LT(text.size(), 4u * static_cast<std::size_t>(width));
    }
    const std::string plain = drawInWindow(-1, false, [] { drawSearchBar(); }).text;
    EXPECT_TRUE(plain.ends_with("\nSearch For : " +
                                std::string(static_cast<std::size_t>(assumedColumns()) - 13, 'q')));
}

// Both drawings go onto one screen. Without the blanking, "ab" would be followed by the "cdef" of
// the first; 13 + 2 columns are used and 65 must be blank.
TEST(SearchBar, ShorterTextLeavesNothingOfTheLongerOne) {
    resetProgramState();
    ScreenModel screen(100, 36, 'X');
    searchText = "abcdef";
    screen.feed(drawInWindow(80, true, [] { drawSearchBar(); }).text);
    searchText = "ab";
    screen.feed(drawInWindow(80, true, [] { drawSearchBar(); }).text);
    EXPECT_EQ(screen.text(16, 0, 80), "Search For : ab" + blanks(65));
}

}  // namespace
