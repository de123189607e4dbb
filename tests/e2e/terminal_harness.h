// Runs the contact book (or any program) the way a user does: in a pseudo-terminal of a
// fixed size, with everything it writes fed to a terminal emulator (libvterm), so a test
// can read the screen back cell by cell: characters, colours and the cursor.
//
// Nothing here sleeps for a fixed time. Every wait polls the pseudo-terminal with poll()
// until a condition holds (screen content, terminal mode, process exit) or a timeout ends.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "job_shell.h"
#include "program_runs.h"
#include "temp_dir.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

using proc::ExitStatus;
using proc::reapChild;

using namespace std::chrono_literals;

// Colour value reported for a cell drawn in the terminal's own default colour.
inline constexpr int DEFAULT_COLOR = -1;
// Colour value reported for a cell drawn in a direct RGB colour (no palette index).
inline constexpr int RGB_COLOR = -2;

// One cell of the emulated screen.
struct Cell {
    // UTF-8 of the cell's character, " " for a blank cell, "" for the right half of a
    // double-width character.
    std::string text;
    // Palette index 0-255 of the colours the cell is seen in (reverse video already
    // applied), DEFAULT_COLOR for the terminal's own default, RGB_COLOR for a direct colour.
    int fg = DEFAULT_COLOR;
    int bg = DEFAULT_COLOR;
    int width = 1;
    // Drawn in reverse video (the colours above already swapped).
    bool reverse = false;
};

struct CursorPosition {
    int row = 0;
    int col = 0;
};

// Settings of the terminal: input, output, control and local modes and control characters.
bool sameTerminalSettings(const termios& a, const termios& b);
std::string describeTerminalSettings(const termios& settings);

struct TerminalOptions {
    int rows = 40;
    int cols = 100;
    // Standard input from a pipe instead of the terminal; sendKeys then writes to the pipe
    // and closeInput() ends it. Standard output still goes to the terminal.
    bool inputFromPipe = false;
    // When not empty, standard error goes to this file instead of the terminal.
    std::string stderrPath;
    // The program runs as a job of a small shell with job control: Ctrl+Z stops it, the
    // shell then writes JOB_STOPPED_NOTICE and waits for the line "fg" (typeInLineMode),
    // which continues the program in the terminal's foreground. pid() is the shell's.
    bool asJobOfAShell = false;
    // The program's arguments.
    std::vector<std::string> arguments;
    // Runs in the child before the program starts (to set a resource limit, say); only
    // async-signal-safe calls.
    std::function<void()> inChild;
    // The line the screen shows, from its top left, before the program's first byte: what
    // the user's shell left there. The cursor then stands at the start of the row below.
    std::string shellLine;
    // Variables added to the program's environment (NAME=VALUE), or set anew.
    std::vector<std::string> environment;
    // The program runs as the other user (other_user.h); the tests must run as root.
    bool asOtherUser = false;
};

class Terminal {
  public:
    // Starts `binary` (with options.arguments) in `workDir` with TERM=xterm-256color, PATH and HOME
    // (set to `workDir`) as its whole environment (plus any sanitizer options in force).
    Terminal(std::string binary, std::string workDir, TerminalOptions options = {});
    ~Terminal();  // kills the program with SIGKILL if it still runs and reaps it
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    pid_t pid() const { return pid_; }
    bool running() const { return !status_.has_value(); }

    // ---- The screen, as read now (call waitFor... first to take in new output)

    // The row's characters with trailing blanks trimmed; the right half of a double-width
    // character adds nothing.
    std::string rowText(int row) const;
    // True when some row holds the text.
    bool screenHolds(std::string_view text) const;
    Cell cellAt(int row, int col) const;
    bool cursorVisible() const { return cursorVisible_; }
    // Whether the terminal shows its alternate screen, and how often the program has
    // switched to it.
    bool onAlternateScreen() const { return alternateScreen_; }
    int alternateScreenEntries() const { return alternateScreenEntries_; }
    // options.shellLine.
    const std::string& shellLine() const { return shellLine_; }
    CursorPosition cursorPosition() const;
    int bellCount() const { return bells_; }
    // Rows that output has scrolled off the top of the screen since the start.
    int scrolledRows() const { return scrolledRows_; }
    // Every row, numbered, for failure messages.
    std::string screenDump() const;
    // Every byte the program has written to the terminal.
    const std::string& transcript() const { return transcript_; }

    // ---- Input

    // Waits until the program reads keys (the terminal is out of line mode and echo is
    // off; not waited for with inputFromPipe), then writes the bytes in one write. Keys
    // sent while the terminal is still in line mode would be echoed and edited by it.
    // Returns false when that wait times out.
    bool sendKeys(std::string_view bytes, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits until the program reads keys, writes `first`, lets `gap` pass while taking in
    // the output, then writes `second`: a key whose bytes arrive in two parts.
    bool sendKeysApart(std::string_view first, std::string_view second,
                       std::chrono::milliseconds gap);
    // sendKeys, then waits until the program has read that many more bytes (from
    // /proc/PID/io): it may not have acted on them yet, but it takes them in before it sees
    // a later resize. For keys that change nothing on the screen.
    bool sendKeysUntilRead(std::string_view bytes,
                           std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Writes the bytes at once, whatever mode the terminal is in: typing at a shell.
    void typeInLineMode(std::string_view bytes);
    // Ends standard input (inputFromPipe only).
    void closeInput();
    // Feeds bytes straight to the emulated screen, as if another program wrote them to the
    // terminal (for example the shell after the program has ended). A frame the program
    // writes may come in pieces: where what has come in so far stops inside an escape
    // sequence or a character, the rest of it is waited for first, so that the two are not
    // mixed. The rest of the frame may still come after these bytes.
    void feedScreen(std::string_view bytes);
    // Sends a signal to the program.
    void signal(int sig) const;
    // Changes the window size: the terminal's (the kernel then sends SIGWINCH) and the
    // emulated screen's.
    void resize(int rows, int cols);

    // ---- Terminal settings

    // The settings the terminal had before the program started.
    const termios& settingsBeforeStart() const { return before_; }
    // The settings the terminal has now.
    termios currentSettings() const;
    // True while the terminal is out of line mode with echo off, as the key reader sets it.
    bool inKeyMode() const;

    // ---- Waiting: each takes in the program's output while it waits and returns false
    // (nullopt) when the timeout ends first.

    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    bool waitForRowText(int row, std::string_view text,
                        std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    bool waitForKeyMode(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits for the program to end, then takes in all it wrote before it ended.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

  private:
    // Takes in output for at most `wait`; returns when some arrived or the wait is over.
    void pump(std::chrono::milliseconds wait);
    void feed(const char* bytes, std::size_t length);
    void reap(bool block);
    friend struct TerminalCallbacks;  // libvterm's callbacks

    int rows_;
    int cols_;
    std::unique_ptr<proc::Child> child_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool masterClosed_ = false;  // the program and all it started have let go of the terminal
    std::optional<ExitStatus> status_;
    termios before_{};
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
    bool alternateScreen_ = false;
    int alternateScreenEntries_ = 0;
    std::string shellLine_;
    int bells_ = 0;
    int scrolledRows_ = 0;
    std::string transcript_;
    std::size_t fedToScreen_ = 0;  // of transcript_
};

}  // namespace e2e
