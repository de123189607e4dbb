/*
 * Describes the screens a terminal should show as lists of small checks, and waits until a
 * terminal meets them. A check is a function that looks at the terminal and returns an empty
 * string when it is met, or else a sentence on what differs. Building a list reads nothing from
 * the terminal: the expected values are copied into the checks, and screenShows runs them later as
 * one condition to wait for. terminalHandedBack stands apart: it looks once at the state the
 * terminal was left in, and writes on the screen to find out part of it.
 */
#include "screen_expectations.h"

#include <cstdio>

#ifndef BANNER_AUTHOR_TEXT
#error "BANNER_AUTHOR_TEXT must be defined by the build"
#endif

namespace e2e {

namespace {

std::string inQuotes(std::string_view text) {
    return "\"" + escapeBytes(text) + "\"";
}

std::string trimmed(std::string text) {
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased. Expected rows are trimmed because rowText is compared whole, and a
    // blank row counts as an empty text.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether a cell seen in `seen` shows the colour `expected`. Wine's console draws its black
// as the terminal's default colour, which on the terminals it serves is black.
bool sameColour(int seen, int expected) {
    if (seen == expected) {
        return true;
    }
    // Only default and black stand for each other, in both directions. Any other difference still
    // fails, and outside wine even this one does.
    return runningUnderWine() && ((seen == DEFAULT_COLOR && expected == BLACK) ||
                                  (seen == BLACK && expected == DEFAULT_COLOR));
}

std::string colours(const Cell& cell) {
    return std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
}

// Columns at which each page's cell (blank, number, blank) starts in "| 1 | 2 |".
struct PageBar {
    std::string text;
    std::vector<std::pair<int, int>> cells;  // first and last column of each page's cell
};

// For two pages the text is "| 1 | 2 |" and the cells are columns 1-3 and 5-7. The separators at
// 0, 4 and 8 belong to no cell. From page 10 on a cell is one column wider, so positions must be
// taken from here and not computed from the page number.
PageBar pageBar(int pages) {
    PageBar bar;
    bar.text = "|";
    for (int page = 1; page <= pages; ++page) {
        std::string cell = " " + std::to_string(page) + " ";
        int first = static_cast<int>(bar.text.size());
        bar.cells.emplace_back(first, first + static_cast<int>(cell.size()) - 1);
        bar.text += cell + "|";
    }
    return bar;
}

}  // namespace

std::vector<Person> numberedPeople(int count) {
    std::vector<Person> people;
    for (int i = 1; i <= count; ++i) {
        char number[16];
        // Two digits keep the names in the same order as text and as numbers up to 99; "First100"
        // would sort before "First11".
        std::snprintf(number, sizeof number, "%02d", i);
        people.push_back({std::string("First") + number, std::string("Last") + number,
                          std::string("07000000") + number});
    }
    return people;
}

std::string contactsFileFor(const std::vector<Person>& people) {
    std::string file;
    // Ids rise by one in the order of the list, so no two contacts share one.
    long id = 1001;
    for (const Person& person : people) {
        file += contactLine(id++, person.first, person.last, person.mobile);
    }
    return file;
}

std::string dashes(int count) {
    return std::string(static_cast<std::size_t>(count), '-');
}

// Decodes UTF-8 by hand to count screen columns instead of bytes. The text must be well-formed, as
// the bytes are not checked. For example, e6 9d 8e decodes to 0x674e, which lies in a wide range
// and counts as two columns.
std::size_t displayColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves just the value bits of the lead byte: for three bytes 0x7F >> 3 is
        // 0x0F, so 0xe6 gives 6. Each byte that follows adds six bits.
        uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        // The second condition stops at the end of the text when its last character is cut short.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // East Asian wide characters (the ranges the test texts use) take two columns.
        bool wide = (codePoint >= 0x1100 && codePoint <= 0x115F) ||
                    (codePoint >= 0x2E80 && codePoint <= 0xA4CF) ||
                    (codePoint >= 0xAC00 && codePoint <= 0xD7A3) ||
                    (codePoint >= 0xF900 && codePoint <= 0xFAFF) ||
                    (codePoint >= 0xFF00 && codePoint <= 0xFF60) ||
                    (codePoint >= 0x20000 && codePoint <= 0x3FFFD);
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

// The width is in columns: "Zo\xc3\xab" has four bytes but three columns, so 17 blanks bring it to
// 20. A text that already fills the width comes back unchanged; nothing is cut off.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    std::size_t columns = displayColumns(text);
    if (columns < width) {
        out.append(width - columns, ' ');
    }
    return out;
}

std::string tableRow(const Person& person) {
    // Trimming comes last, so a missing last name still keeps its 20 blanks before the number and
    // only the right end is shortened.
    return trimmed(padded(person.first, 20) + padded(person.last, 20) + padded(person.mobile, 20));
}

ScreenCheck rowIs(int row, std::string text) {
    // The text is moved into the check, which therefore owns it and can run long after this call
    // has returned.
    return [row, text = std::move(text)](const Terminal& terminal) -> std::string {
        std::string actual = terminal.rowText(row);
        if (actual == text) {
            return {};
        }
        return "row " + std::to_string(row) + " should be " + inQuotes(text) + " but is " +
               inQuotes(actual);
    };
}

// Both ends are included, and a first row beyond the last one checks nothing, so the check then
// passes.
ScreenCheck rowsBlank(int firstRow, int lastRow) {
    return [firstRow, lastRow](const Terminal& terminal) -> std::string {
        for (int row = firstRow; row <= lastRow; ++row) {
            std::string actual = terminal.rowText(row);
            if (!actual.empty()) {
                return "row " + std::to_string(row) + " should be blank but is " + inQuotes(actual);
            }
        }
        return {};
    };
}

ScreenCheck cellsColoured(int row, int firstCol, int lastCol, int fg, int bg) {
    // Everything is captured by value because the check runs later. It stops at the first wrong
    // column but names the whole range, so the message shows where the colour breaks off.
    return [=](const Terminal& terminal) -> std::string {
        for (int col = firstCol; col <= lastCol; ++col) {
            Cell cell = terminal.cellAt(row, col);
            if (!sameColour(cell.fg, fg) || !sameColour(cell.bg, bg)) {
                return "row " + std::to_string(row) + " columns " + std::to_string(firstCol) + "-" +
                       std::to_string(lastCol) + " should be " + std::to_string(fg) + "/" +
                       std::to_string(bg) + " (fg/bg) but column " + std::to_string(col) + " is " +
                       colours(cell);
            }
        }
        return {};
    };
}

ScreenCheck cursorHidden() {
    return [](const Terminal& terminal) -> std::string {
        return terminal.cursorVisible() ? "the cursor should be hidden but is visible" : "";
    };
}

ScreenChecks banner() {
    const std::string lines[] = {
        dashes(),
        dashes(),
        "Zelvaro Project",
        trimmed(std::string("Programmer : ") + BANNER_AUTHOR_TEXT),
        trimmed(std::string("Email : ") + BANNER_EMAIL_TEXT),
        trimmed(std::string("Release Date : ") + BANNER_RELEASE_DATE_TEXT),
        dashes(),
        dashes(),
    };
    ScreenChecks checks;
    for (int i = 0; i < 8; ++i) {
        const int row = BANNER_ROW + i;
        checks.push_back([row, line = lines[i]](const Terminal& terminal) -> std::string {
            // The banner is drawn whole where it fits and left out where it does not.
            if (terminal.rows() < BANNER_ROW + 9 || terminal.cols() < 72) {
                return rowsBlank(row, row)(terminal);
            }
            return rowIs(row, line)(terminal);
        });
    }
    return checks;
}

ScreenChecks mainScreen(const MainScreen& expected) {
    ScreenChecks checks;
    auto add = [&checks](ScreenChecks more) {
        checks.insert(checks.end(), more.begin(), more.end());
    };
    // `shown` is the whole list over all pages, not one page of it, and `page` counts from 0.
    const bool hasContacts = !expected.shown.empty();
    if (hasContacts) {
        const int count = static_cast<int>(expected.shown.size());
        // Rounds up: ROWS_PER_PAGE contacts make one page, one contact more makes two.
        const int pages = (count + ROWS_PER_PAGE - 1) / ROWS_PER_PAGE;
        checks.push_back(rowIs(
            HEADER_ROW,
            trimmed(padded("First Name", 20) + padded("Last Name", 20) + padded("Mobile", 20))));
        checks.push_back(rowIs(HEADER_ROW + 1, dashes()));
        for (int slot = 0; slot < ROWS_PER_PAGE; ++slot) {
            const int row = FIRST_LIST_ROW + slot;
            const int index = expected.page * ROWS_PER_PAGE + slot;
            // Slots after the last contact must be blank, which catches rows left over from a
            // fuller page.
            checks.push_back(index < count ? rowIs(row, tableRow(expected.shown[index]))
                                           : rowsBlank(row, row));
            // highlightRow is a row of the screen, not an index into the list. A value outside the
            // list rows means that no row may be highlighted.
            if (row == expected.highlightRow) {
                // Exactly the 60-column bar: the cell after it is not part of it.
                checks.push_back(cellsColoured(row, 0, BAR_WIDTH - 1, BLACK, BRIGHT_WHITE));
                checks.push_back([row](const Terminal& terminal) -> std::string {
                    Cell after = terminal.cellAt(row, BAR_WIDTH);
                    if (after.bg == BRIGHT_WHITE) {
                        return "the highlight on row " + std::to_string(row) +
                               " should end at column 59 but column 60 is " + colours(after);
                    }
                    return {};
                });
            } else {
                // The other rows are checked for their colours too, empty ones included, so a
                // highlight left behind after a move is found.
                checks.push_back(cellsColoured(row, 0, BAR_WIDTH - 1, BRIGHT_WHITE, BLACK));
            }
        }
        checks.push_back(rowsBlank(12, 12));
        PageBar bar = pageBar(pages);
        checks.push_back(rowIs(PAGE_BAR_ROW, bar.text));
        // The leading "|" comes before the bar sets any colour: on the first pass it is in
        // the terminal's own colours, so only the cells after it are checked.
        int col = 1;
        for (int page = 0; page < pages; ++page) {
            auto [first, last] = bar.cells[static_cast<std::size_t>(page)];
            // `col` is the first column not checked yet. Before page 1 it equals `first`, so there
            // is nothing between; before page 2 it is 4 and `first` is 5, so the "|" at column 4
            // is checked.
            if (col < first) {
                checks.push_back(cellsColoured(PAGE_BAR_ROW, col, first - 1, BRIGHT_WHITE, BLACK));
            }
            if (page == expected.page) {
                checks.push_back(cellsColoured(PAGE_BAR_ROW, first, last, BLACK, BRIGHT_WHITE));
            } else {
                checks.push_back(cellsColoured(PAGE_BAR_ROW, first, last, BRIGHT_WHITE, BLACK));
            }
            col = last + 1;
        }
        // `col` now stands on the closing "|": column 4 for one page, column 8 for two.
        checks.push_back(cellsColoured(PAGE_BAR_ROW, col, col, BRIGHT_WHITE, BLACK));
        checks.push_back(rowsBlank(14, 14));
    } else {
        checks.push_back(rowIs(HEADER_ROW, "No Contact Exists!"));
        // Catches any part of a list or page bar that stayed on the screen when the list became
        // empty.
        checks.push_back(rowsBlank(1, 14));
    }
    checks.push_back(rowIs(SEARCH_RULE_ROW, dashes()));
    // With an empty search the text would end in a blank, which the row as read does not have.
    checks.push_back(rowIs(SEARCH_TEXT_ROW, trimmed("Search For : " + expected.search)));
    checks.push_back(rowIs(MENU_RULE_ROW, dashes()));
    if (hasContacts) {
        checks.push_back(rowIs(18, "- Add    Ctrl+N"));
        checks.push_back(rowIs(19, "- Edit   Ctrl+E"));
        checks.push_back(rowIs(20, "- Delete Del"));
        checks.push_back(rowIs(21, "- Exit   Ctrl+Q"));
    } else {
        checks.push_back(rowIs(18, "- Add    Ctrl+N"));
        checks.push_back(rowIs(19, "- Exit   Ctrl+Q"));
        // The menu without contacts is two lines shorter, so these rows would still show the end
        // of the longer one if it were not cleared.
        checks.push_back(rowsBlank(20, 21));
    }
    checks.push_back(rowsBlank(22, BANNER_ROW - 1));
    add(banner());
    // The last row is known only from the terminal, so the range is worked out when the check
    // runs. The banner's own checks cover the eight rows before it.
    checks.push_back([](const Terminal& terminal) -> std::string {
        return rowsBlank(BANNER_ROW + 8, terminal.rows() - 1)(terminal);
    });
    checks.push_back(cursorHidden());
    return checks;
}

// The rows above the banner are covered without a gap, so anything left of the main screen fails
// the check. Unlike mainScreen, this tests neither colours nor the cursor.
ScreenChecks exitConfirmation() {
    ScreenChecks checks = {
        rowsBlank(0, 9),
        rowIs(10, std::string(15, ' ') + "are you sure want to exit?"),
        rowsBlank(11, 11),
        rowIs(12, std::string(15, ' ') + "(Enter:Yes,i want to leave - Esc:No,i want stay)"),
        rowsBlank(13, BANNER_ROW - 1),
    };
    ScreenChecks bannerChecks = banner();
    checks.insert(checks.end(), bannerChecks.begin(), bannerChecks.end());
    checks.push_back([](const Terminal& terminal) -> std::string {
        return rowsBlank(BANNER_ROW + 8, terminal.rows() - 1)(terminal);
    });
    return checks;
}

::testing::AssertionResult screenShows(Terminal& terminal, const ScreenChecks& checks,
                                       std::chrono::milliseconds timeout) {
    // Runs every check instead of stopping at the first failure, so that one message lists all
    // differences. An empty result means that all of them passed.
    auto failures = [&] {
        std::string all;
        for (const ScreenCheck& check : checks) {
            std::string failure = check(terminal);
            if (!failure.empty()) {
                all += "  - " + failure + "\n";
            }
        }
        return all;
    };
    if (terminal.waitFor([&] { return failures().empty(); }, timeout)) {
        return ::testing::AssertionSuccess();
    }
    // The checks run once more here, so the listed differences belong to the screen as it is after
    // the timeout, like the dump that follows.
    return ::testing::AssertionFailure()
           << "the screen did not come to the expected picture within " << timeout.count() << " ms"
           << (terminal.running() ? "" : " (the program has ended)") << ":\n"
           << failures() << terminal.screenDump();
}

::testing::AssertionResult terminalHandedBack(Terminal& terminal) {
    // Problems are collected rather than returned one by one, so a single failure shows everything
    // that was left changed.
    std::string problems;
    if (!sameTerminalSettings(terminal.settingsBeforeStart(), terminal.currentSettings())) {
        problems += "  - terminal settings differ from those before the start:\n      before " +
                    describeTerminalSettings(terminal.settingsBeforeStart()) + "\n      after  " +
                    describeTerminalSettings(terminal.currentSettings()) + "\n";
    }
    if (!terminal.cursorVisible()) {
        problems += "  - the cursor is still hidden\n";
    }
    if (terminal.onAlternateScreen()) {
        problems += "  - the terminal still shows its alternate screen\n";
    }
    // The user's own screen is back: the shell's line, and nothing the program drew.
    if (!terminal.shellLine().empty()) {
        if (terminal.rowText(0) != terminal.shellLine()) {
            problems += "  - row 0 is " + inQuotes(terminal.rowText(0)) + ", not the shell's " +
                        inQuotes(terminal.shellLine()) + "\n";
        }
        // Row 0 can be right while remains stand further down, so the whole screen is searched for
        // words from the program's screens.
        for (const char* drawn : {"Zelvaro Project", "Search For", "are you sure", "First Name"}) {
            if (terminal.screenHolds(drawn)) {
                problems +=
                    "  - what the program drew is still on the screen: " + inQuotes(drawn) + "\n";
            }
        }
    }
    // What the shell writes next: a line longer than the window from column 0 of row 37.
    const int row = 37;
    // This overwrites rows 37 and 38, so it must come after the checks of the old screen. The
    // escape sequence counts rows from 1, hence row + 1. With 80 columns, 85 letters are sent: 80
    // fill row 37 and five wrap onto row 38. With wrapping off, row 38 would get none. The window
    // needs at least 39 rows for this.
    terminal.feedScreen("\x1b[" + std::to_string(row + 1) + ";1H" +
                        std::string(static_cast<std::size_t>(terminal.cols() + 5), 'x'));
    if (terminal.rowText(row + 1) != "xxxxx") {
        problems +=
            "  - a line longer than the window does not wrap onto the next row "
            "(automatic wrapping still off): row " +
            std::to_string(row + 1) + " is " + inQuotes(terminal.rowText(row + 1)) + "\n";
    }
    // The letters take on whatever colours are in force, so the first of them shows whether the
    // colours were reset.
    Cell written = terminal.cellAt(row, 0);
    // Wine's console sends colours only with the cells it draws, so the terminal keeps its
    // last ones after the program has given its console's colours back.
    if (!runningUnderWine() && (written.fg != DEFAULT_COLOR || written.bg != DEFAULT_COLOR)) {
        problems += "  - text written afterwards is in colours " + colours(written) +
                    " instead of the terminal's defaults\n";
    }
    if (problems.empty()) {
        return ::testing::AssertionSuccess();
    }
    // The dump is taken after the long line was written, so the letters x on rows 37 and 38 come
    // from this function and not from the program.
    return ::testing::AssertionFailure() << "the terminal was not handed back as it was:\n"
                                         << problems << terminal.screenDump();
}

}  // namespace e2e
