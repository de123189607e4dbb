/*
 * Puts a size check in front of drawing: drawScreenOrNotice runs the caller's draw function only
 * when the terminal is large enough, and otherwise fills the screen with a notice wrapped to the
 * width. The check and the notice each ask for the size anew, so nothing is kept between calls and
 * a resize is seen at the next one.
 */
#include "ui/terminal_fit.h"

#include <iostream>

bool terminalHoldsTheScreens() {
    const ConsoleSize size = consoleSize();
    // Each dimension passes on its own when unknown: 0 columns by 10 rows is still refused, for
    // its rows.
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
    const ConsoleSize size = consoleSize();
    const std::string notice = "Terminal too small: " + std::to_string(size.columns) + " x " +
                               std::to_string(size.rows) + ". The contact book needs at least " +
                               std::to_string(MIN_TERMINAL_COLUMNS) + " x " +
                               std::to_string(MIN_TERMINAL_ROWS) + ".";
    const std::vector<std::string> rows = wrapNotice(notice, size.columns);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (size.rows > 0 && static_cast<int>(row) >= size.rows) {
            break;  // what fits is shown; a line end on the last row would scroll
        }
        gotoXY(0, static_cast<int>(row));
        std::cout << rows[row];
    }
}

std::vector<std::string> wrapNotice(std::string_view text, int width) {
    std::vector<std::string> rows;
    // Also keeps a negative width from becoming a huge unsigned column count below.
    if (width <= 0) {
        rows.emplace_back(text);
        return rows;
    }
    const auto columns = static_cast<std::size_t>(width);
    std::string row;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view word = text.substr(at, end - at);
        at = end;
        // The 1 is the blank between the words: at width 12, "Terminal too" (8 + 1 + 3) just fits,
        // and "small:" starts the next row.
        if (!row.empty() && row.size() + 1 + word.size() <= columns) {
            row += ' ';
            row += word;
            continue;
        }
        if (!row.empty()) {
            rows.push_back(row);
        }
        row = std::string(word.substr(0, columns));
    }
    if (!row.empty()) {
        rows.push_back(row);
    }
    return rows;
}
