#include "ui/list_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "search/search_filter.h"

int selectedIndex = 0;
int currentPage = 0;

int pageSize() {
    const int count = visibleCount();
    return count >= ROWS_PER_PAGE ? ROWS_PER_PAGE : count;
}

int pageCount() {
    const int pages = static_cast<int>(std::ceil(static_cast<float>(visibleCount()) / 10.0f));
    return pages == 0 ? 1 : pages;
}

int firstIndexOnPage() {
    return pageSize() * currentPage;
}

int lastIndexOnPage() {
    const int last = pageSize() * currentPage + pageSize() - 1;
    const int count = visibleCount();
    // Compared without sign: a negative end is past every count.
    return static_cast<unsigned>(last) < static_cast<unsigned>(count) ? last : count - 1;
}

bool isSelectionOnPage() {
    return firstIndexOnPage() <= selectedIndex && selectedIndex <= lastIndexOnPage();
}

void drawListHeader() {
    gotoXY(HEADER_ORIGIN);
    std::cout << fitToColumns("First Name", COLUMN_WIDTH) << fitToColumns("Last Name", COLUMN_WIDTH)
              << fitToColumns("Mobile", COLUMN_WIDTH) << '\n';
    drawRule();
}

namespace {

// Blanks from `column` to the window's right edge, in the colours now set: what a longer
// row drawn there before left beyond this row's text is gone.
void blankToRightEdge(int column, int width) {
    if (column < width) {
        std::cout << std::string(static_cast<std::size_t>(width - column), ' ');
    }
}

}  // namespace

void drawContactRows(int highlightIndex) {
    const int width = consoleWidth();
    gotoXY(LIST_ORIGIN);
    const int first = firstIndexOnPage();
    std::string row;
    for (int i = first; i <= lastIndexOnPage(); ++i) {
        const bool highlighted =
            (highlightIndex == -1 && i == selectedIndex) || highlightIndex == i;
        setColor(highlighted ? HIGHLIGHT_COLORS : NORMAL_COLORS);
        const Contact contact = visibleContact(i);
        row = fitToColumns(contact.firstName, COLUMN_WIDTH);
        row += fitToColumns(contact.lastName, COLUMN_WIDTH);
        row += fitToColumns(contact.mobile, COLUMN_WIDTH);
        std::cout << row;
        setColor(NORMAL_COLORS);
        blankToRightEdge(LIST_ORIGIN.x + displayColumns(row), width);
        std::cout << '\n';
    }
    const int shown = lastIndexOnPage() - first + 1;
    for (int j = 0; j < ROWS_PER_PAGE - shown; ++j) {
        gotoXY(LIST_ORIGIN.x, LIST_ORIGIN.y + shown + j);
        std::cout << std::string(BLANK_ROW_WIDTH, ' ');
        blankToRightEdge(LIST_ORIGIN.x + BLANK_ROW_WIDTH, width);
    }
}

void drawPageBar() {
    const int width = consoleWidth();
    clearRow(PAGE_BAR_ORIGIN.y, width);
    gotoXY(PAGE_BAR_ORIGIN);
    setColor(NORMAL_COLORS);
    // The cells in normal colours go out together, as one run of text between the colour
    // changes of the highlighted page: a bar of many pages is written at once.
    std::string run = "|";
    // With many pages the bar runs past the right edge of the window. What lies beyond it
    // cannot be seen, so a terminal of known width is sent only the cells it shows.
    int column = 1;
    const int pages = pageCount();
    for (int page = 0; page < pages && (width <= 0 || column < width); ++page) {
        char digits[16];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, page + 1);
        (void)error;
        const std::string_view number(digits, static_cast<std::size_t>(end - digits));
        if (page == currentPage) {
            std::cout << run;
            run.clear();
            setColor(HIGHLIGHT_COLORS);
            std::cout << ' ' << number << ' ';
            setColor(NORMAL_COLORS);
        } else {
            run += ' ';
            run += number;
            run += ' ';
        }
        run += '|';
        column += static_cast<int>(number.size()) + 3;
    }
    std::cout << run;
}

void drawNoContacts() {
    for (int row = 0; row < SEARCH_BAR_ORIGIN.y; ++row) {
        clearRow(row, consoleWidth());
    }
    gotoXY(HEADER_ORIGIN);
    std::cout << NO_CONTACTS_NOTICE << '\n';
}

void drawSearchBar() {
    const int width = consoleWidth();
    clearRow(SEARCH_BAR_ORIGIN.y + 1, width);
    gotoXY(SEARCH_BAR_ORIGIN);
    drawRule();
    // Only what the row shows is written (the search text holds letters and digits alone,
    // a column each), so a long search text costs a pass no more than a short one.
    const std::string_view prompt = SEARCH_PROMPT;
    const auto room =
        static_cast<std::size_t>(std::max(width - static_cast<int>(prompt.size()), 0));
    std::cout << prompt << std::string_view(searchText).substr(0, room);
}
