// The SGR sequences that show the console's colour attributes on a VT terminal, which only
// the POSIX console draws with. Defined in vt_colors.cpp; for the console's POSIX files only.
#pragma once

#include <string>

// The SGR sequence that shows a colour attribute, e.g. 0xF0 -> "\x1b[30;107m".
std::string sgrForAttribute(int attribute);

// The SGR sequence that shows a colour attribute without a colour: reverse video for what
// drawnInReverseVideo takes for a highlight, plain video for the rest.
std::string sgrWithoutColors(int attribute);
