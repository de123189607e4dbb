// The console layer: everything the program draws and every key it reads goes through here.
//
// Screens write their text to the standard output stream and place the cursor, set colours
// and show or hide the cursor through the calls below. Every piece of text reaches the
// screen before the next placement or colour change, and nothing is ever drawn outside the
// terminal. When standard output is not a terminal, only the text goes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A cell of the screen: column and row, counted from 0 at the top left.
struct ScreenPoint {
    int x;
    int y;
};

// Console colour numbers 0 to 15 in the classic console palette: bit 0 blue, bit 1 green,
// bit 2 red, bit 3 bright. 0 is black, 7 grey, 15 bright white.
struct ColorPair {
    int foreground;
    int background;
};

inline constexpr ColorPair HIGHLIGHT_COLORS{0, 15};
inline constexpr ColorPair NORMAL_COLORS{15, 0};

inline constexpr int RULE_LENGTH = 72;

// Fixed places on the screen. The rows below the page bar follow from it.
inline constexpr ScreenPoint HEADER_ORIGIN{0, 0};
inline constexpr ScreenPoint FORM_ORIGIN{0, 0};
inline constexpr ScreenPoint LIST_ORIGIN{0, 2};
inline constexpr ScreenPoint PAGE_BAR_ORIGIN{0, 13};
inline constexpr ScreenPoint SEARCH_BAR_ORIGIN{0, PAGE_BAR_ORIGIN.y + 2};
inline constexpr ScreenPoint MENU_ORIGIN{0, SEARCH_BAR_ORIGIN.y + 2};
inline constexpr ScreenPoint BANNER_ORIGIN{0, MENU_ORIGIN.y + 10};
inline constexpr ScreenPoint DIALOG_ORIGIN{15, 10};

extern const char* const BANNER_TITLE;
extern const char* const BANNER_AUTHOR;
extern const char* const BANNER_EMAIL;
extern const char* const BANNER_RELEASE_DATE;

// ---------------------------------------------------------------------------------------
// Output

void gotoXY(int x, int y);
void gotoXY(ScreenPoint point);
void setColor(ColorPair colors);
void setColor(int foreground, int background);
void hideCursor();
void showCursor();

// Width of the terminal window in columns, asked anew on every call; -1 when unknown.
int consoleWidth();

// Width and height of the terminal window, asked anew (in one question) on every call.
// Where the width cannot be read (an output that is no terminal) it is assumedColumns(), so
// what one screen writes stays bounded; a height that cannot be read is -1.
struct ConsoleSize {
    int columns;
    int rows;
};
ConsoleSize consoleSize();

// Blanks columns 0 to width - 1 of the row; the cursor then stands after the last blank.
void clearRow(int row, int width);

// RULE_LENGTH dashes and a line end.
void drawRule();

// True when the terminal holds the whole banner block: at least 72 columns and 36 rows, or
// a size that is not known.
bool bannerFits();

// The banner block on rows 27 to 34; the cursor then stands at column 0 of row 35. Where
// the banner does not fit, nothing is drawn and the cursor stays where it was.
void drawBanner();

// Clears the whole screen, then draws the banner.
void clearScreen();

// Sends everything written so far to the terminal.
void flushConsole();

// ---------------------------------------------------------------------------------------
// What the environment asks of the drawing

// The width drawn for where the window's own cannot be read, unless COLUMNS names another
// from LEAST_ASSUMED_COLUMNS to MOST_ASSUMED_COLUMNS.
inline constexpr int ASSUMED_COLUMNS = 80;
inline constexpr int LEAST_ASSUMED_COLUMNS = 72;
inline constexpr int MOST_ASSUMED_COLUMNS = 10000;

// The width that `columnsSetting` (the value of COLUMNS, or null) names, or ASSUMED_COLUMNS
// when it names none in the range (pure).
int columnsForUnknownWidth(const char* columnsSetting);
// True when `noColorSetting` (the value of NO_COLOR, or null) refuses colours: any value
// but the empty one (pure).
bool colorsRefused(const char* noColorSetting);

// The two above as this run's environment gives them, read once.
int assumedColumns();
bool drawWithoutColors();

// False when standard output is a terminal that cannot place the cursor (TERM=dumb), where
// no full-screen book can be shown. Asked before the console is taken; touches nothing.
bool terminalPlacesTheCursor();

// ---------------------------------------------------------------------------------------
// The colour rule (pure)

// The 8-bit attribute for a colour pair: background in the high nibble, foreground in the
// low one; a foreground equal to its background is moved to the next colour.
int colorAttribute(int foreground, int background);

// Without colours (NO_COLOR), text on any background but black, as the highlight is, is
// drawn in reverse video, which shows it without a colour.
bool drawnInReverseVideo(int attribute);

// ---------------------------------------------------------------------------------------
// Text from outside (pure)

// Placeholder shown for a byte that must not reach the terminal as it is.
inline constexpr char TEXT_PLACEHOLDER = '?';

// The text as it may be shown: control characters (C0, DEL, C1) and bytes that are not
// valid UTF-8 become TEXT_PLACEHOLDER; everything else is kept.
std::string terminalSafeText(std::string_view text);

// Display columns that terminalSafeText(text) takes on the screen.
int displayColumns(std::string_view text);

// terminalSafeText(text) filled with blanks to at least `width` display columns. Longer
// text is kept whole.
std::string fitToColumns(std::string_view text, int width);

// ---------------------------------------------------------------------------------------
// Keys

// Key codes the screens act on: control keys and the second codes of extended keys.
inline constexpr int KEY_CTRL_E = 5;
inline constexpr int KEY_CTRL_F = 6;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_CTRL_N = 14;
inline constexpr int KEY_CTRL_Q = 17;
inline constexpr int KEY_CTRL_S = 19;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_UP = 72;
inline constexpr int KEY_LEFT = 75;
inline constexpr int KEY_RIGHT = 77;
inline constexpr int KEY_DOWN = 80;
inline constexpr int KEY_DEL = 83;

// Codes readKey gives besides the key codes 0 to 255.
inline constexpr int KEY_INPUT_ENDED = -1;     // standard input is at its end or hung up
inline constexpr int KEY_SCREEN_CHANGED = -2;  // window resized or program resumed: redraw

// Prefixes of an extended key, given before the key's own code.
inline constexpr int EXTENDED_KEY_PREFIX = 224;
inline constexpr int FUNCTION_KEY_PREFIX = 0;

// Reads one key code without echo and without waiting for Enter. An arrow key, Del and
// the other extended keys give a prefix first and their own code on the next call.
// Flushes the output first.
int readKey();

// ---------------------------------------------------------------------------------------
// Life cycle

// Takes the terminal: remembers its settings, installs the handlers that give it back on
// every end (exit, SIGINT, SIGTERM, SIGHUP, Ctrl+Z), turns automatic wrapping off, and puts
// the input in the one mode it keeps for the whole run: single keys without echo.
void startConsole();

// Hands the terminal back as it was: input modes, cursor, colours, wrapping. What the
// screen shows stays. Safe to call more than once.
void restoreConsole();

// Draws the screen that reads a line afresh, as after a resize, and leaves the cursor where
// the line goes; false when the terminal cannot hold that screen now.
using RedrawScreen = std::function<bool()>;

// Reads one line for a form, its line end included; empty at the end of input. At a
// terminal the line is typed at the cursor through the program's own line editor: echoed,
// corrected with Backspace, Del, Left, Right, Home, End, Esc and Ctrl+U, and handed over
// when Enter ends it, the cursor then at the start of the row below; Ctrl+D on an empty
// line ends the input. Input that is not interactive gives its lines as they come. Keys
// typed ahead of the line, and after it, stay in the one input queue in their order.
// When the screen changes size, `redraw` draws it afresh and the line is drawn again where
// the cursor then stands. While the screen is not shown (`screenShown` false at the start,
// or `redraw` gave false) the line is not drawn and keys are dropped, but what was typed
// before stays.
std::string readInputLine(const RedrawScreen& redraw, bool screenShown);

// Draws a line at the cursor as readInputLine leaves it once Enter has ended it, and moves
// to the start of the row below: for drawing a form afresh.
void drawEnteredLine(std::string_view line);
