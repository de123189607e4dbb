// What each platform's console file gives the portable parts of the console layer: clearing
// the screen for clearScreen, and keys for the key reader of the screens and the line
// editor of the forms. There is one queue of input for the whole run: both readers take
// their keys from it in the order they were typed.
#pragma once

#include <string>

#include "console/console.h"

// Once the console is taken (holdOutputForOneWrite), what is written to standard output
// waits in one buffer until the platform sends it, so that one pass of a screen reaches the
// terminal in one write. Whether standard output is that buffer (a test may point it
// elsewhere):
bool outputIsHeld();
// What was written since the last take; empty when nothing was or the output is not held.
std::string takeHeldOutput();

// Erases the whole screen; the cursor goes to its top left.
void eraseScreen();

// Marks a key press that is a character byte or a control code, not an extended key.
inline constexpr int NO_KEY_PREFIX = -1;

// One key as it was pressed. An extended key (an arrow, Del, Home, a function key) carries
// its prefix, EXTENDED_KEY_PREFIX or FUNCTION_KEY_PREFIX, and its own code; every other key
// has NO_KEY_PREFIX and its character byte or control code, so a text byte 224 is text.
// KEY_INPUT_ENDED and KEY_SCREEN_CHANGED come with NO_KEY_PREFIX.
struct KeyPress {
    int prefix;
    int code;
};

// Waits for the next key press. Flushes the output first.
KeyPress readKeyPress();

// True when input has arrived that readKeyPress can take without waiting for the user.
bool keyPressWaiting();

// True when standard input is an interactive terminal; false for a pipe or a file.
bool inputIsInteractive();

// The bytes of standard input up to and including the next line feed, from the same queue
// as the keys; what is left before the end of input when no line feed comes. Empty at the
// end of input. For input that is not interactive.
std::string readRawInputLine();

// The user ended the input (Ctrl+D on an empty line): every later read reports the end.
void endInput();

// The cell the next text written will go to.
ScreenPoint cursorPosition();
