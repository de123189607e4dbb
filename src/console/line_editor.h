// The program's own line editor, which the forms read their answers through: a line is
// echoed where it is typed, corrected with the usual editing keys, and handed over only
// when Enter ends it. The rules and the layout here are pure; readInputLine drives them
// over the console's keys and screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/platform_console.h"

// The line being typed: its bytes and the cursor, a byte offset that always stands at the
// start of a character (a whole UTF-8 sequence, or a single byte that is not part of one).
struct LineEdit {
    std::string text;
    std::size_t cursor = 0;
};

enum class LineKeyEffect {
    Changed,     // the text or the cursor moved
    Unchanged,   // the key does nothing in a line
    Finished,    // Enter: the line is done
    EndOfInput,  // Ctrl+D on an empty line
};

// Keys the editor knows besides those of console.h.
inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_LINE_FEED = 10;
inline constexpr int KEY_CTRL_D = 4;
inline constexpr int KEY_CTRL_U = 21;
inline constexpr int KEY_HOME = 71;
inline constexpr int KEY_END = 79;

// Applies one key to the line. Text bytes (32 and up, and Tab) are inserted at the cursor;
// Backspace and Del remove a character, Left, Right, Home and End move, Esc and Ctrl+U
// clear the line. Every other control code and extended key leaves the line as it is.
LineKeyEffect applyLineKey(LineEdit& line, KeyPress key);

// Where on the screen a line may be shown: it starts at `start` (just after its prompt),
// rows are `width` columns wide, and it may run on down to `lastRow`.
struct LineArea {
    ScreenPoint start;
    int width;
    int lastRow;
};

// One row of a laid-out line: `shown` is drawn from `column` on, and the row is blank from
// its end to the right edge.
struct LineRow {
    int row;
    int column;
    std::string shown;
    int shownColumns;
};

struct LineLayout {
    std::vector<LineRow> rows;  // from the start row down, one per row the line takes
    ScreenPoint cursor;         // where the cursor stands
    int scroll;                 // columns of the last row's text scrolled off to the left
};

// Lays the line out as text runs on a console: from its start to the right edge, then on
// the next rows from column 0. When the rows down to `lastRow` are not enough, the last of
// them shows a window onto the rest of the line, moved sideways from `scroll` just enough
// to hold the cursor. A Tab shows as a blank; broken UTF-8 as TEXT_PLACEHOLDER.
LineLayout layOutLine(const LineEdit& line, const LineArea& area, int scroll);

// Byte length of the character that starts at `at` in the text.
std::size_t characterLengthAt(std::string_view text, std::size_t at);
