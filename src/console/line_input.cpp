// Reading one line for the forms. At a terminal the line is typed through the program's
// own line editor, echoed where the cursor stands and handed over when Enter ends it;
// input that is not interactive is read line by line as it comes.
#include <algorithm>
#include <iostream>
#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/platform_console.h"

namespace {

// The last row a line may run on to: above the banner, and never the terminal's last row,
// which a line end there would scroll.
int lastFreeRow(int rows) {
    int limit = BANNER_ORIGIN.y;
    if (rows > 0) {
        limit = std::min(limit, rows - 1);
    }
    return limit - 1;
}

class LineOnScreen {
  public:
    explicit LineOnScreen(ScreenPoint start) : start_(start) {}

    // Draws the line as it stands now: the rows it takes, blank after its text, and the
    // rows it took before and no longer does, blanked.
    LineLayout draw(const LineEdit& line) {
        const ConsoleSize size = consoleSize();
        const int width = size.columns;
        if (width <= 0) {
            return {};  // no screen to show it on
        }
        const LineArea area{start_, width, std::max(start_.y, lastFreeRow(size.rows))};
        LineLayout layout = layOutLine(line, area, scroll_);
        scroll_ = layout.scroll;
        for (const LineRow& row : layout.rows) {
            gotoXY(row.column, row.row);
            std::cout << row.shown;
            blankTo(width, row.column + row.shownColumns);
        }
        const int lastRow = layout.rows.empty() ? start_.y : layout.rows.back().row;
        for (int row = lastRow + 1; row <= lastDrawnRow_; ++row) {
            gotoXY(0, row);
            blankTo(width, 0);
        }
        lastDrawnRow_ = lastRow;
        gotoXY(layout.cursor);
        flushConsole();
        return layout;
    }

  private:
    static void blankTo(int width, int fromColumn) {
        if (fromColumn < width) {
            std::cout << std::string(static_cast<std::size_t>(width - fromColumn), ' ');
        }
    }

    ScreenPoint start_;
    int scroll_ = 0;
    int lastDrawnRow_ = -1;
};

// As a console's Enter: the whole line is shown, and the cursor goes to the start of the
// row below it (held on the terminal's last row, which must not scroll).
void endLineOnScreen(LineOnScreen& screen, LineEdit& line) {
    line.cursor = line.text.size();
    const LineLayout layout = screen.draw(line);
    if (layout.rows.empty()) {
        return;
    }
    int below = layout.cursor.y + 1;
    const int rows = consoleSize().rows;
    if (rows > 0 && below > rows - 1) {
        below = rows - 1;
    }
    gotoXY(0, below);
}

std::string readEditedLine(const RedrawScreen& redraw, bool screenShown) {
    LineEdit line;
    LineOnScreen screen(cursorPosition());
    bool stale = true;
    for (;;) {
        // Keys that came together, a paste for one, are taken in before the line is drawn.
        if (screenShown && stale && !keyPressWaiting()) {
            screen.draw(line);
            stale = false;
        }
        const KeyPress key = readKeyPress();
        if (key.prefix == NO_KEY_PREFIX && key.code == KEY_INPUT_ENDED) {
            return {};
        }
        if (key.prefix == NO_KEY_PREFIX && key.code == KEY_SCREEN_CHANGED) {
            screenShown = redraw();
            if (screenShown) {
                screen = LineOnScreen(cursorPosition());
            }
            stale = true;
            continue;
        }
        if (!screenShown) {
            continue;  // not acted on while the screen cannot be shown
        }
        switch (applyLineKey(line, key)) {
            case LineKeyEffect::Unchanged:
                break;
            case LineKeyEffect::Changed:
                stale = true;
                break;
            case LineKeyEffect::EndOfInput:
                endInput();
                return {};
            case LineKeyEffect::Finished:
                endLineOnScreen(screen, line);
                return line.text + "\n";
        }
    }
}

}  // namespace

std::string readInputLine(const RedrawScreen& redraw, bool screenShown) {
    if (!inputIsInteractive()) {
        return readRawInputLine();
    }
    return readEditedLine(redraw, screenShown);
}

void drawEnteredLine(std::string_view text) {
    LineOnScreen screen(cursorPosition());
    LineEdit line{std::string(text), text.size()};
    endLineOnScreen(screen, line);
}
