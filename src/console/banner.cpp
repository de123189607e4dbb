#include <iostream>

#include "console/console.h"
#include "console/platform_console.h"

const char* const BANNER_TITLE = "Zelvaro Project";
const char* const BANNER_AUTHOR = CONTACTBOOK_BANNER_AUTHOR;
const char* const BANNER_EMAIL = CONTACTBOOK_BANNER_EMAIL;
const char* const BANNER_RELEASE_DATE = CONTACTBOOK_BANNER_RELEASE_DATE;

void drawRule() {
    std::cout << std::string(RULE_LENGTH, '-') << '\n';
}

// The banner is drawn whole or not at all: on a terminal too short for it (it takes rows 27
// to 34 and leaves the cursor on row 35) or too narrow for its rules, it is left out.
bool bannerFits() {
    const ConsoleSize size = consoleSize();
    return (size.columns <= 0 || size.columns >= RULE_LENGTH) &&
           (size.rows <= 0 || size.rows > BANNER_ORIGIN.y + 8);
}

void drawBanner() {
    if (!bannerFits()) {
        return;
    }
    gotoXY(BANNER_ORIGIN);
    drawRule();
    drawRule();
    std::cout << BANNER_TITLE << '\n';
    std::cout << "Programmer : " << BANNER_AUTHOR << '\n';
    std::cout << "Email : " << BANNER_EMAIL << '\n';
    std::cout << "Release Date : " << BANNER_RELEASE_DATE << '\n';
    drawRule();
    drawRule();
}

void clearRow(int row, int width) {
    if (width <= 0) {
        return;
    }
    // One placement and a run of blanks blank the same cells as a placement per column,
    // at a fraction of the bytes.
    gotoXY(0, row);
    std::cout << std::string(static_cast<std::size_t>(width), ' ');
}

void clearScreen() {
    eraseScreen();
    drawBanner();
}
