// The console layer on the Windows console: text through the wide-character console calls,
// the cursor, colours and clearing through the console functions, keys from the console's
// input events. Standard input that is no console (a pipe, a file) gives its bytes to the
// same decoder as a POSIX terminal's, so scripts work alike on both.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/console_key_events.h"
#include "console/input_queue.h"
#include "console/platform_console.h"
#include "console/vt_output.h"

namespace {

// ---------------------------------------------------------------------------------------
// Shared with the control handler, which runs on a thread of its own.

// Held by every console call of the drawing and by the control handler, which keeps it to
// the end: once the console is handed back, nothing is drawn on it any more.
CRITICAL_SECTION& consoleLock() {
    static CRITICAL_SECTION lock;
    // Set up in place, once: a critical section must not be copied.
    static const bool initialized = (InitializeCriticalSection(&lock), true);
    (void)initialized;
    return lock;
}

class ConsoleLockHeld {
  public:
    ConsoleLockHeld() { EnterCriticalSection(&consoleLock()); }
    ~ConsoleLockHeld() { LeaveCriticalSection(&consoleLock()); }
    ConsoleLockHeld(const ConsoleLockHeld&) = delete;
    ConsoleLockHeld& operator=(const ConsoleLockHeld&) = delete;
};

std::atomic<bool> consoleTaken{false};

// What startConsole found, to be given back at every end.
struct OriginalConsole {
    bool outputModeKnown = false;
    DWORD outputMode = 0;
    bool inputModeKnown = false;
    DWORD inputMode = 0;
    bool cursorKnown = false;
    CONSOLE_CURSOR_INFO cursor{};
    bool attributesKnown = false;
    WORD attributes = 0;
    UINT inputCodePage = 0;
    UINT outputCodePage = 0;
};
OriginalConsole original;

// ---------------------------------------------------------------------------------------
// Output

// The console standard output reaches, looked up once at start-up; INVALID_HANDLE_VALUE
// when standard output is no console.
HANDLE consoleOutputOf(HANDLE handle) {
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}
HANDLE outputHandle = consoleOutputOf(GetStdHandle(STD_OUTPUT_HANDLE));

ConsoleOutputStats outputStats{0, 0};

// Text ready for the console, not yet written: runs of text that follow one another on the
// screen are written in one call.
std::wstring outgoing;
// Whether `outgoing` holds nothing but printable ASCII and line ends, whose every character
// takes one cell: then the console's cursor ends where trackedCursor says.
bool outgoingIsPlain = true;

// Where the console's cursor stands once `outgoing` is written; the text is kept inside the
// window by it.
ScreenPoint trackedCursor{0, 0};
// The window's size when last asked; a resize is an input event, after which the screens ask.
ConsoleSize knownSize{-1, -1};

bool isPlain(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte >= 0x7F) && byte != '\r' && byte != '\n') {
            return false;
        }
    }
    return true;
}

void appendUtf16(std::wstring& to, std::string_view utf8) {
    if (utf8.empty()) {
        return;
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return;
    }
    const std::size_t start = to.size();
    to.resize(start + static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &to[start], length);
}

// Text for a standard output that is no console, already cut where a console of the assumed
// width would cut it.
std::string textForNoConsole;

// Writes every byte to a standard output that is no console, as it is.
void writeBytes(std::string_view bytes) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) {
            return;  // an output that has gone away takes nothing more
        }
        bytes.remove_prefix(written);
    }
}

ScreenPoint consoleCursor() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(outputHandle, &info)) {
        return trackedCursor;
    }
    return {info.dwCursorPosition.X, info.dwCursorPosition.Y};
}

// Sends the console what `outgoing` holds.
void writeOutgoing() {
    if (!textForNoConsole.empty()) {
        writeBytes(textForNoConsole);
        ++outputStats.writes;
        outputStats.bytes += textForNoConsole.size();
        textForNoConsole.clear();
    }
    if (outgoing.empty()) {
        return;
    }
    const wchar_t* data = outgoing.data();
    std::size_t left = outgoing.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
        if (!WriteConsoleW(outputHandle, data, size, &written, nullptr) || written == 0) {
            break;
        }
        data += written;
        left -= written;
    }
    ++outputStats.writes;
    outputStats.bytes += outgoing.size();
    outgoing.clear();
    if (!outgoingIsPlain) {
        // Characters that take other than one cell: the console knows where it ended.
        trackedCursor = consoleCursor();
    }
    outgoingIsPlain = true;
}

// Takes the text written to standard output so far: for the console, kept inside the window
// and made ready to write; for anything else, cut as a console of the assumed width would
// cut it, whose cursor the placements move without being sent.
void takePendingText() {
    // What waits is taken at the next cursor placement, colour change or key read.
    const std::string pending = takeHeldOutput();
    if (pending.empty()) {
        return;
    }
    if (outputHandle == INVALID_HANDLE_VALUE) {
        textForNoConsole += keepWithinTerminal(trackedCursor, pending, knownSize.columns, -1);
        return;
    }
    const std::string shown =
        keepWithinTerminal(trackedCursor, pending, knownSize.columns, knownSize.rows);
    outgoingIsPlain = outgoingIsPlain && isPlain(shown);
    appendUtf16(outgoing, shown);
}

// Every piece of text reaches the console before the cursor moves or the colours change.
void sendPendingText() {
    takePendingText();
    writeOutgoing();
}

ConsoleSize askConsoleSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return {assumedColumns(), -1};
    }
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
}

void setCursorVisible(bool visible) {
    ConsoleLockHeld held;
    sendPendingText();
    CONSOLE_CURSOR_INFO cursor;
    if (GetConsoleCursorInfo(outputHandle, &cursor)) {
        cursor.bVisible = visible ? TRUE : FALSE;
        SetConsoleCursorInfo(outputHandle, &cursor);
    }
}

// ---------------------------------------------------------------------------------------
// Life cycle

// Everything startConsole changed, as it was. Runs on the control handler's thread too, so
// it touches nothing but the console.
void giveConsoleBack() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (outputHandle != INVALID_HANDLE_VALUE) {
        if (original.attributesKnown) {
            SetConsoleTextAttribute(outputHandle, original.attributes);
        }
        if (original.cursorKnown) {
            SetConsoleCursorInfo(outputHandle, &original.cursor);
        }
        // The cursor goes below the banner, or to the window's last row, for what comes next.
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(outputHandle, &info)) {
            const SHORT below = static_cast<SHORT>(BANNER_ORIGIN.y + 8);
            SetConsoleCursorPosition(
                outputHandle,
                COORD{0, below < info.srWindow.Bottom ? below : info.srWindow.Bottom});
        }
        if (original.outputModeKnown) {
            SetConsoleMode(outputHandle, original.outputMode);
        }
    }
    if (original.inputModeKnown) {
        SetConsoleMode(input, original.inputMode);
    }
    if (original.inputCodePage != 0) {
        SetConsoleCP(original.inputCodePage);
    }
    if (original.outputCodePage != 0) {
        SetConsoleOutputCP(original.outputCodePage);
    }
}

// The status a console program ends with when Ctrl+C ends it.
constexpr UINT CONTROL_C_EXIT_STATUS = 0xC000013A;

// Ctrl+C, Ctrl+Break, the window closed, the user logging off: the console is handed back
// and the process ends as a console program ends on Ctrl+C. A save under way is finished
// first: the store's own handler, registered later and so asked before this one, waits for
// it and keeps the next one from starting.
BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Kept until the process ends, so the main thread draws nothing over what is
            // given back. The text it was writing is dropped with the process.
            EnterCriticalSection(&consoleLock());
            if (consoleTaken.exchange(false)) {
                giveConsoleBack();
            }
            ExitProcess(CONTROL_C_EXIT_STATUS);
        default:
            return FALSE;
    }
}

// What the program writes to standard output and standard error goes out as it is, with
// line feeds, as on every platform: the C runtime's text mode would add carriage returns.
const bool standardStreamsInBinaryMode = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

// ---------------------------------------------------------------------------------------
// Input

HANDLE inputHandle = INVALID_HANDLE_VALUE;
bool inputIsConsole = false;
bool inputEnded = false;

// Key presses taken from the console's events and not yet read, in the order of the events.
std::deque<KeyPress> pendingKeys;
ConsoleKeyState keyState;

// Bytes from a standard input that is no console, waiting to be decoded or read as a line.
InputQueue byteInput;

// Moves the console's waiting input events into `pendingKeys`. With `wait`, first waits
// until an event gives a key press (or a resize); either way, also takes every event that is
// there without waiting.
void takeConsoleEvents(bool wait) {
    bool mayBlock = wait;
    for (;;) {
        DWORD available = 0;
        if (!GetNumberOfConsoleInputEvents(inputHandle, &available)) {
            inputEnded = true;
            return;
        }
        if (available == 0) {
            if (!mayBlock) {
                return;
            }
            available = 1;  // the read waits for the next event
        }
        INPUT_RECORD records[128];
        DWORD got = 0;
        if (!ReadConsoleInputW(inputHandle, records, std::min<DWORD>(available, 128), &got)) {
            inputEnded = true;
            return;
        }
        std::vector<KeyPress> presses;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
                const ConsoleKeyEvent event{
                    key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
                    static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
                presses.clear();
                appendKeyPresses(event, keyState, presses);
                pendingKeys.insert(pendingKeys.end(), presses.begin(), presses.end());
            } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                // One redraw for a run of resizes: the screen is drawn for the last size.
                const bool redrawQueued = !pendingKeys.empty() &&
                                          pendingKeys.back().prefix == NO_KEY_PREFIX &&
                                          pendingKeys.back().code == KEY_SCREEN_CHANGED;
                if (!redrawQueued) {
                    pendingKeys.push_back({NO_KEY_PREFIX, KEY_SCREEN_CHANGED});
                }
            }
        }
        mayBlock = wait && pendingKeys.empty();
    }
}

bool inputIsPipe() {
    return GetFileType(inputHandle) == FILE_TYPE_PIPE;
}

// Bytes a pipe holds that a read takes without waiting; -1 once the writer has gone.
long long bytesInPipe() {
    DWORD available = 0;
    if (!PeekNamedPipe(inputHandle, nullptr, 0, nullptr, &available, nullptr)) {
        return -1;
    }
    return available;
}

InputWait readInputBytes(std::string& bytes, DWORD wanted) {
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(inputHandle, chunk, std::min<DWORD>(wanted, sizeof chunk), &got, nullptr) ||
        got == 0) {
        return InputWait::Ended;
    }
    bytes.append(chunk, got);
    return InputWait::Arrived;
}

// Waits up to `timeoutMs` (WAIT_FOR_EVER: for ever) for bytes and adds what has arrived.
// Only a pipe can be waited on for a while; other input gives what it has at once. A
// resize reaches a program that reads bytes only through the console's events, which it
// does not read, so there is no wake-up to watch for.
InputWait fillInputQueue(std::string& bytes, int timeoutMs, bool) {
    if (timeoutMs == WAIT_FOR_EVER || !inputIsPipe()) {
        return readInputBytes(bytes, 4096);
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        const long long available = bytesInPipe();
        if (available < 0) {
            return InputWait::Ended;
        }
        if (available > 0) {
            return readInputBytes(bytes, static_cast<DWORD>(available));
        }
        if (GetTickCount64() >= deadline) {
            return InputWait::TimedOut;
        }
        Sleep(1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Output operations

void lookUpOutputHandle() {
    outputHandle = consoleOutputOf(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool outputIsTerminal() {
    return outputHandle != INVALID_HANDLE_VALUE;
}

void setOutputIsTerminal(bool terminal) {
    outputHandle = terminal ? GetStdHandle(STD_OUTPUT_HANDLE) : INVALID_HANDLE_VALUE;
}

void gotoXY(int x, int y) {
    if (x < 0 || y < 0) {
        return;
    }
    ConsoleLockHeld held;
    takePendingText();
    const ScreenPoint target{x, y};
    if (outputHandle == INVALID_HANDLE_VALUE) {
        trackedCursor = target;  // followed, so the text after it is cut where it would be
        return;
    }
    if (target.x == trackedCursor.x && target.y == trackedCursor.y && outgoingIsPlain) {
        return;  // the next text goes on where the last ended: one write for both
    }
    writeOutgoing();
    trackedCursor = target;
    if (x <= SHRT_MAX && y <= SHRT_MAX) {
        // Outside the screen buffer the console refuses the placement; the text written
        // there is not sent, as on a terminal.
        SetConsoleCursorPosition(outputHandle, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
    }
}

void gotoXY(ScreenPoint point) {
    gotoXY(point.x, point.y);
}

void setColor(ColorPair colors) {
    setColor(colors.foreground, colors.background);
}

void setColor(int foreground, int background) {
    ConsoleLockHeld held;
    sendPendingText();
    // The console's palette numbers are the attribute's own: no mapping. Without colours the
    // console's own stay, and a highlight is their reverse.
    const int attribute = colorAttribute(foreground, background);
    if (drawWithoutColors()) {
        const WORD own =
            original.attributesKnown
                ? static_cast<WORD>(original.attributes & ~COMMON_LVB_REVERSE_VIDEO)
                : static_cast<WORD>(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
        SetConsoleTextAttribute(outputHandle, static_cast<WORD>(drawnInReverseVideo(attribute)
                                                                    ? own | COMMON_LVB_REVERSE_VIDEO
                                                                    : own));
        return;
    }
    SetConsoleTextAttribute(outputHandle, static_cast<WORD>(attribute));
}

void hideCursor() {
    setCursorVisible(false);
}

void showCursor() {
    setCursorVisible(true);
}

ConsoleSize consoleSize() {
    const ConsoleSize size = askConsoleSize();
    knownSize = size;
    return size;
}

int consoleWidth() {
    return consoleSize().columns;
}

void eraseScreen() {
    ConsoleLockHeld held;
    // What was written before is cleared away with everything else.
    takePendingText();
    outgoing.clear();
    outgoingIsPlain = true;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(outputHandle, &info)) {
        return;
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(outputHandle, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(outputHandle, info.wAttributes, cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(outputHandle, COORD{0, 0});
    if (info.srWindow.Top != 0) {
        // The window goes back to the top of the buffer, where the screens draw.
        const SMALL_RECT top{info.srWindow.Left, 0, info.srWindow.Right,
                             static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
        SetConsoleWindowInfo(outputHandle, TRUE, &top);
    }
    trackedCursor = {0, 0};
}

void flushConsole() {
    if (!outputIsHeld()) {
        std::cout.flush();  // standard output was pointed elsewhere, as tests do
        return;
    }
    ConsoleLockHeld held;
    sendPendingText();
}

ConsoleOutputStats consoleOutputStats() {
    return outputStats;
}

// ---------------------------------------------------------------------------------------
// Life cycle

void startConsole() {
    lookUpOutputHandle();
    holdOutputForOneWrite();
    inputHandle = GetStdHandle(STD_INPUT_HANDLE);
    original.inputModeKnown = inputHandle != nullptr && inputHandle != INVALID_HANDLE_VALUE &&
                              GetConsoleMode(inputHandle, &original.inputMode);
    inputIsConsole = original.inputModeKnown;
    if (inputHandle == nullptr || inputHandle == INVALID_HANDLE_VALUE) {
        inputEnded = true;  // no standard input at all: at its end at once
        byteInput.ended = true;
    }
    if (outputHandle != INVALID_HANDLE_VALUE) {
        original.outputModeKnown = GetConsoleMode(outputHandle, &original.outputMode);
        original.cursorKnown = GetConsoleCursorInfo(outputHandle, &original.cursor);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(outputHandle, &info)) {
            original.attributesKnown = true;
            original.attributes = info.wAttributes;
            trackedCursor = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
        }
    }
    consoleSize();  // also the width that text for an output that is no console is cut at
    // Text is UTF-8 throughout: the console's code pages are too, for the run.
    original.inputCodePage = GetConsoleCP();
    original.outputCodePage = GetConsoleOutputCP();
    if (original.inputCodePage != 0) {
        SetConsoleCP(CP_UTF8);
    }
    if (original.outputCodePage != 0) {
        SetConsoleOutputCP(CP_UTF8);
    }
    consoleTaken = true;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    std::atexit(restoreConsole);
    if (original.outputModeKnown) {
        // A line that reaches the window's right edge must not wrap onto the next row.
        SetConsoleMode(outputHandle, (original.outputMode | ENABLE_PROCESSED_OUTPUT) &
                                         ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    }
    if (inputIsConsole) {
        // Key events one at a time and unechoed, resizes as events; Ctrl+C stays the
        // system's, so it reaches the control handler. The program does its own line editing.
        SetConsoleMode(inputHandle, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                                        ENABLE_EXTENDED_FLAGS |
                                        (original.inputMode & ENABLE_QUICK_EDIT_MODE));
    }
}

// The Windows console places the cursor, whatever TERM says.
bool terminalPlacesTheCursor() {
    return true;
}

void restoreConsole() {
    if (!consoleTaken) {
        return;
    }
    flushConsole();
    ConsoleLockHeld held;
    if (consoleTaken.exchange(false)) {
        giveConsoleBack();
    }
}

// ---------------------------------------------------------------------------------------
// Input

KeyPress readKeyPress() {
    flushConsole();
    for (;;) {
        if (!pendingKeys.empty()) {
            const KeyPress key = pendingKeys.front();
            pendingKeys.pop_front();
            return key;
        }
        if (inputEnded) {
            return {NO_KEY_PREFIX, KEY_INPUT_ENDED};
        }
        if (!inputIsConsole) {
            return readQueuedKey(byteInput, fillInputQueue);
        }
        takeConsoleEvents(true);
    }
}

bool keyPressWaiting() {
    if (!pendingKeys.empty() || inputEnded) {
        return true;
    }
    if (inputIsConsole) {
        takeConsoleEvents(false);
        return !pendingKeys.empty() || inputEnded;
    }
    if (!queuedInput(byteInput).empty() || byteInput.ended) {
        return true;
    }
    return !inputIsPipe() || bytesInPipe() != 0;
}

bool inputIsInteractive() {
    return inputIsConsole;
}

std::string readRawInputLine() {
    flushConsole();
    return readQueuedLine(byteInput, fillInputQueue);
}

void endInput() {
    inputEnded = true;
    pendingKeys.clear();
    byteInput = InputQueue{};
    byteInput.ended = true;
}

ScreenPoint cursorPosition() {
    flushConsole();
    if (outputHandle == INVALID_HANDLE_VALUE) {
        return trackedCursor;
    }
    ConsoleLockHeld held;
    // The console's own answer: it also knows the cells that characters beyond ASCII take.
    trackedCursor = consoleCursor();
    return trackedCursor;
}
