#include <iostream>

#include "console/console.h"

const char* const BANNER_TITLE = "Zelvaro Project";
const char* const BANNER_AUTHOR = CONTACTBOOK_BANNER_AUTHOR;
const char* const BANNER_EMAIL = CONTACTBOOK_BANNER_EMAIL;
const char* const BANNER_RELEASE_DATE = CONTACTBOOK_BANNER_RELEASE_DATE;

void drawRule() {
    std::cout << std::string(RULE_LENGTH, '-') << '\n';
}

void drawBanner() {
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
