// What the contact book's screens look like, as checks on an emulated terminal.
//
// A test builds the full picture it expects (every row of the main screen, say) and waits
// until the terminal shows all of it. Waiting for the whole picture, not for one row, means
// a frame the program is still writing is never taken for the finished one. On timeout the
// failure names every check that does not hold, with what the screen shows instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_harness.h"

namespace e2e {

// Screen rows of the main screen.
inline constexpr int HEADER_ROW = 0;
inline constexpr int FIRST_LIST_ROW = 2;
inline constexpr int ROWS_PER_PAGE = 10;
inline constexpr int PAGE_BAR_ROW = 13;
inline constexpr int SEARCH_RULE_ROW = 15;
inline constexpr int SEARCH_TEXT_ROW = 16;
inline constexpr int MENU_RULE_ROW = 17;
inline constexpr int BANNER_ROW = 27;
inline constexpr int BAR_WIDTH = 60;  // three columns of 20

inline constexpr int BLACK = 0;
inline constexpr int BRIGHT_WHITE = 15;

// A contact as the file holds it and as the table shows it.
struct Person {
    std::string first;
    std::string last;
    std::string mobile;
};

// `count` contacts First01/Last01/0700000001 ...; every mobile contains "07".
std::vector<Person> numberedPeople(int count);
// The contacts file holding them in this order, ids 1001, 1002, ...
std::string contactsFileFor(const std::vector<Person>& people);

// One check of the screen: empty when it holds, otherwise what differs.
using ScreenCheck = std::function<std::string(const Terminal&)>;
using ScreenChecks = std::vector<ScreenCheck>;

std::string dashes(int count = 72);
// Display columns of UTF-8 text: two for an East Asian wide character, one for any other.
std::size_t displayColumns(std::string_view text);
// Text padded with blanks to `width` display columns.
std::string padded(std::string_view text, std::size_t width);
// A table row as rowText reads it: three 20-column fields, trailing blanks trimmed.
std::string tableRow(const Person& person);

ScreenCheck rowIs(int row, std::string text);
ScreenCheck rowsBlank(int firstRow, int lastRow);
// Every cell from firstCol to lastCol of the row has these colours.
ScreenCheck cellsColoured(int row, int firstCol, int lastCol, int fg, int bg);
ScreenCheck cursorHidden();

// Rows 27 to 34 on a terminal of at least 36 rows and 72 columns; on a smaller one those
// rows (where they exist) are blank.
ScreenChecks banner();

// The main screen over the contacts the table shows: header, rows of `page` (0-based),
// the highlight on screen row `highlightRow` as a 60-column bar and every other table row
// in the normal colours, the page bar with the current page's cell highlighted, the search
// line, the menu, the banner, blank rows everywhere else and the cursor hidden. With no
// contacts: the empty notice over rows 0 to 14 instead of the table.
struct MainScreen {
    std::vector<Person> shown;
    int page = 0;
    int highlightRow = FIRST_LIST_ROW;
    std::string search;
};
ScreenChecks mainScreen(const MainScreen& expected);

// The exit question: nothing on rows 0 to 26 but its two lines, then the banner.
ScreenChecks exitConfirmation();

// Waits until every check holds.
::testing::AssertionResult screenShows(Terminal& terminal, const ScreenChecks& checks,
                                       std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

// After the program has ended: the terminal settings are those from before the start, the
// cursor is visible, the alternate screen is left and the shell's line (when the terminal
// had one) is back with nothing of the program's screens, and text written afterwards is in the
// default colours and wraps at the right edge again (checked on rows 37 and 38, which the program
// never draws on).
::testing::AssertionResult terminalHandedBack(Terminal& terminal);

}  // namespace e2e
