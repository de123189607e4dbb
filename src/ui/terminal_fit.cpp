#include "ui/terminal_fit.h"

#include <iostream>

bool terminalHoldsTheScreens() {
    const ConsoleSize size = consoleSize();
    return (size.columns <= 0 || size.columns >= MIN_TERMINAL_COLUMNS) &&
           (size.rows <= 0 || size.rows >= MIN_TERMINAL_ROWS);
}

bool drawScreenOrNotice(const std::function<void()>& draw) {
    if (!terminalHoldsTheScreens()) {
        drawTerminalTooSmall();
        return false;
    }
    draw();
    return true;
}

void drawTerminalTooSmall() {
    clearScreen();  // the banner is left out: it cannot fit either
    hideCursor();
    gotoXY(0, 0);
    const ConsoleSize size = consoleSize();
    std::cout << "Terminal too small: " << size.columns << " x " << size.rows
              << ". The contact book needs at least " << MIN_TERMINAL_COLUMNS << " x "
              << MIN_TERMINAL_ROWS << ".";
}
