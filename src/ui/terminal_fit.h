// Whether the terminal can hold the screens, and the notice shown in their place when it
// cannot. Every screen asks before it draws and again after every resize.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

// The main screen's rules are 72 columns wide and its menu ends on row 21.
inline constexpr int MIN_TERMINAL_COLUMNS = RULE_LENGTH;
inline constexpr int MIN_TERMINAL_ROWS = MENU_ORIGIN.y + 5;

// True when the terminal is at least MIN_TERMINAL_COLUMNS by MIN_TERMINAL_ROWS, or its size
// is not known (output that is not a terminal).
bool terminalHoldsTheScreens();

// Runs `draw` when the terminal can hold the screens; otherwise draws the notice. True when
// the screen was drawn.
bool drawScreenOrNotice(const std::function<void()>& draw);

// Clears the screen and shows, from its top left, "Terminal too small: W x H. The contact
// book needs at least 72 x 22." with the terminal's size now, wrapped to the terminal's
// width (wrapNotice); the rows the terminal lacks are left out. The cursor hidden.
void drawTerminalTooSmall();

// The rows that show `text` (ASCII) in `width` columns: broken at blanks, each row as many
// whole words as fit; a word longer than the width takes a row of its own, cut to it.
std::vector<std::string> wrapNotice(std::string_view text, int width);
