#include "ui/terminal_fit.h"

#include <iostream>

bool terminalHoldsTheScreens() {
    const int columns = consoleWidth();
    const int rows = consoleHeight();
    return (columns <= 0 || columns >= MIN_TERMINAL_COLUMNS) &&
           (rows <= 0 || rows >= MIN_TERMINAL_ROWS);
}

void drawTerminalTooSmall() {
    clearScreen();  // the banner is left out: it cannot fit either
    hideCursor();
    gotoXY(0, 0);
    std::cout << "Terminal too small: " << consoleWidth() << " x " << consoleHeight()
              << ". The contact book needs at least " << MIN_TERMINAL_COLUMNS << " x "
              << MIN_TERMINAL_ROWS << ".";
}
