// Where a VT terminal's cursor goes as the program's own output reaches it, so the console
// layer can tell where the next text lands without asking the terminal (whose answer would
// come back mixed into the keys typed ahead).
#pragma once

#include <string_view>

#include "console/console.h"

// Moves `cursor` over `bytes` as the terminal moves it with automatic wrapping off and a
// line feed taken as a carriage return and a line feed: text advances it by its display
// columns up to the last column, "ESC [ row ; column H" places it, a line end moves to the
// start of the next row (the last row scrolls). Other sequences do not move it. `columns`
// and `rows` of 0 or less are unknown and set no bound.
void followTerminalOutput(ScreenPoint& cursor, std::string_view bytes, int columns, int rows);
