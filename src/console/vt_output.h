// What of the program's output a VT terminal gets, and where its cursor goes. The console
// layer follows the cursor through everything it sends, so it can tell where the next text
// lands without asking the terminal (whose answer would come back mixed into the keys typed
// ahead), and so it can keep every byte of text inside the terminal.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

// Gives the bytes to send for `bytes`, written with automatic wrapping off and a line feed
// sent as a carriage return and a line feed, and moves `cursor` over them:
// - text advances the cursor by its display columns; what lies past the right edge is not
//   sent, and a wide character cut by the edge leaves a blank in the last column;
// - "ESC [ row ; column H" places the cursor, also outside the screen, where text is then
//   not sent until the cursor is placed back inside;
// - a line end on the last row is sent as a carriage return, so the terminal never scrolls;
// - every other sequence is sent as it is and does not move the cursor.
// The cursor's column may then stand at `columns`, just past the last column. `columns`
// and `rows` of 0 or less are unknown and set no bound.
std::string keepWithinTerminal(ScreenPoint& cursor, std::string_view bytes, int columns, int rows);

// The cell where the terminal shows a cursor that keepWithinTerminal has moved.
ScreenPoint visibleCursor(ScreenPoint cursor, int columns, int rows);
