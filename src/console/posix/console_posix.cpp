// The console layer on POSIX terminals: VT sequences out, raw-mode keys in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/input_queue.h"
#include "console/platform_console.h"
#include "console/posix/vt_colors.h"
#include "console/vt_output.h"

namespace {

// ---------------------------------------------------------------------------------------
// Output: one buffer, one write per flush.

ConsoleOutputStats outputStats{0, 0};

// Writes every byte, going on after interruptions and short writes. A terminal that has
// gone away takes nothing more; the program learns of it from the end of its input.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                // An output that takes no more for now (a full pipe that another program
                // made non-blocking): wait until it does, without spinning.
                struct pollfd room = {fd, POLLOUT, 0};
                ::poll(&room, 1, -1);
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The terminal that standard output reaches, looked up once at start-up; -1 when standard
// output is not a terminal.
constexpr int NO_TERMINAL = -1;
int outputHandle = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : NO_TERMINAL;

void sendControl(std::string_view sequence) {
    if (outputHandle != NO_TERMINAL) {
        std::cout.write(sequence.data(), static_cast<std::streamsize>(sequence.size()));
    }
}

constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view WRAP_OFF = "\x1b[?7l";
// The book is drawn on the terminal's alternate screen, as full-screen programs are: what
// the user had on the screen before is untouched, and comes back at the end.
constexpr std::string_view ALTERNATE_SCREEN_ON = "\x1b[?1049h";
// Default colours, visible cursor, wrapping on, cursor under the banner (for a terminal
// without an alternate screen), then the user's own screen back with its cursor.
constexpr char RESTORE_SEQUENCE[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[36;1H\x1b[?1049l";

// ---------------------------------------------------------------------------------------
// Input state. Read by the signal handlers, so kept in plain objects.

bool inputIsTerminal = false;
struct termios originalTermios;
volatile sig_atomic_t rawModeOn = 0;
volatile sig_atomic_t cursorHidden = 0;
volatile sig_atomic_t consoleTaken = 0;
int wakeUpPipe[2] = {-1, -1};

// Every byte read from standard input waits here until a reader takes it.
InputQueue input;

// Where the terminal's cursor stands once everything sent so far has reached it. For an
// output that is no terminal, where the cursor would stand on a terminal of the assumed
// width: the placements are followed, not sent.
ScreenPoint trackedCursor{0, 0};

// Text for an output that is no terminal, already cut where such a terminal would cut it.
std::string textForNoTerminal;

// Takes what was written since the last placement into textForNoTerminal, cut at the
// right edge as a terminal would cut it.
void takeTextForNoTerminal() {
    // Nothing where standard output was pointed elsewhere, as tests do.
    const std::string pending = takeHeldOutput();
    if (pending.empty()) {
        return;
    }
    textForNoTerminal += keepWithinTerminal(trackedCursor, pending, consoleSize().columns, -1);
}

struct termios rawTermios() {
    struct termios t = originalTermios;
    // Keys arrive one at a time and unechoed; Ctrl+Q and Ctrl+S reach the program instead
    // of pausing output; Enter gives a carriage return. Ctrl+C and Ctrl+Z keep their jobs.
    t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// The terminal handles a byte when it arrives, not when it is read. So the terminal stays in
// one input mode from start-up to the end: a key typed while a screen is being drawn, or
// ahead of a form, is then neither echoed over it nor taken by the terminal's own line
// editing or flow control, and waits in the input queue for whichever reader comes next.
void enterRawMode() {
    if (inputIsTerminal && rawModeOn == 0) {
        const struct termios t = rawTermios();
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        rawModeOn = 1;
    }
}

void wakeUp(char why) {
    if (wakeUpPipe[1] >= 0) {
        const ssize_t ignored = ::write(wakeUpPipe[1], &why, 1);
        (void)ignored;
    }
}

// Everything here is async-signal-safe: it runs inside the handlers too.
void giveTerminalBack() {
    if (outputHandle != NO_TERMINAL) {
        const ssize_t ignored =
            ::write(STDOUT_FILENO, RESTORE_SEQUENCE, sizeof RESTORE_SEQUENCE - 1);
        (void)ignored;
    }
    if (inputIsTerminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &originalTermios);
    }
}

void onTerminationSignal(int signalNumber) {
    giveTerminalBack();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void writeToTerminal(std::string_view bytes) {
    const ssize_t ignored = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    (void)ignored;
}

void onSuspend(int) {
    const int savedErrno = errno;
    const bool wasRaw = rawModeOn != 0;
    giveTerminalBack();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);
    // Resumed: take the terminal again; the screen is drawn anew by the next key read.
    struct sigaction again {};
    again.sa_handler = onSuspend;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (wasRaw && inputIsTerminal) {
        const struct termios t = rawTermios();
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    if (outputHandle != NO_TERMINAL) {
        writeToTerminal(ALTERNATE_SCREEN_ON);
        writeToTerminal(WRAP_OFF);
        if (cursorHidden != 0) {
            writeToTerminal(HIDE_CURSOR);
        }
    }
    wakeUp('c');
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    wakeUp('w');
    errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read returns, and the key reader looks at the wake-up pipe.
    action.sa_flags = 0;
    ::sigaction(signalNumber, &action, nullptr);
}

void drainWakeUps() {
    char sink[64];
    while (::read(wakeUpPipe[0], sink, sizeof sink) > 0) {
    }
}

// Waits up to `timeoutMs` (WAIT_FOR_EVER: for ever) for input and adds what has arrived to
// `bytes`; with `watchWakeUps`, a resize or a resume ends the wait too.
InputWait fillInputQueue(std::string& bytes, int timeoutMs, bool watchWakeUps) {
    for (;;) {
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeUpPipe[0], POLLIN, 0}};
        const nfds_t count = (watchWakeUps && wakeUpPipe[0] >= 0) ? 2 : 1;
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return InputWait::Ended;
        }
        if (ready == 0) {
            return InputWait::TimedOut;
        }
        // Keys typed before the screen changed are taken first, so they meet the screen
        // they were typed at.
        if (fds[0].revents == 0) {
            if (count == 2 && (fds[1].revents & POLLIN) != 0) {
                drainWakeUps();
                return InputWait::WokenUp;
            }
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
            return InputWait::Arrived;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return InputWait::Ended;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Output operations

void lookUpOutputHandle() {
    outputHandle = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : NO_TERMINAL;
}

bool outputIsTerminal() {
    return outputHandle != NO_TERMINAL;
}

void setOutputIsTerminal(bool terminal) {
    outputHandle = terminal ? STDOUT_FILENO : NO_TERMINAL;
}

void gotoXY(int x, int y) {
    if (x < 0 || y < 0) {
        return;
    }
    if (outputHandle == NO_TERMINAL) {
        takeTextForNoTerminal();
        trackedCursor = {x, y};
        return;
    }
    char sequence[24];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", y + 1, x + 1);
    std::cout.write(sequence, length);
}

void gotoXY(ScreenPoint point) {
    gotoXY(point.x, point.y);
}

void setColor(ColorPair colors) {
    setColor(colors.foreground, colors.background);
}

void setColor(int foreground, int background) {
    if (outputHandle == NO_TERMINAL) {
        return;  // only the text goes out: no sequence to make
    }
    const int attribute = colorAttribute(foreground, background);
    sendControl(drawWithoutColors() ? sgrWithoutColors(attribute) : sgrForAttribute(attribute));
}

void hideCursor() {
    sendControl(HIDE_CURSOR);
    cursorHidden = 1;
}

void showCursor() {
    sendControl(SHOW_CURSOR);
    cursorHidden = 0;
}

ConsoleSize consoleSize() {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return {assumedColumns(), -1};
    }
    return {size.ws_col == 0 ? assumedColumns() : size.ws_col, size.ws_row == 0 ? -1 : size.ws_row};
}

int consoleWidth() {
    return consoleSize().columns;
}

void eraseScreen() {
    sendControl("\x1b[H\x1b[2J");
}

void flushConsole() {
    if (!outputIsHeld()) {
        std::cout.flush();  // standard output was pointed elsewhere, as tests do
        return;
    }
    std::string sent;
    if (outputHandle == NO_TERMINAL) {
        takeTextForNoTerminal();
        sent.swap(textForNoTerminal);
    } else {
        const std::string pending = takeHeldOutput();
        // Only what lands inside the terminal is sent: nothing past its edges, no scrolling.
        const ConsoleSize size = consoleSize();
        sent = keepWithinTerminal(trackedCursor, pending, size.columns, size.rows);
    }
    if (sent.empty()) {
        return;
    }
    writeAll(STDOUT_FILENO, sent.data(), sent.size());
    ++outputStats.writes;
    outputStats.bytes += sent.size();
}

ConsoleOutputStats consoleOutputStats() {
    return outputStats;
}

// ---------------------------------------------------------------------------------------
// Life cycle

// A closed standard stream would be taken by the next file the program opens (the wake-up
// pipe, say), so /dev/null stands in for it: a closed input is then at its end at once.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

void startConsole() {
    openClosedStandardStreams();
    lookUpOutputHandle();
    holdOutputForOneWrite();
    inputIsTerminal =
        ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &originalTermios) == 0;
    if (wakeUpPipe[0] < 0 && ::pipe(wakeUpPipe) == 0) {
        for (int fd : wakeUpPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    installHandler(SIGINT, onTerminationSignal);
    installHandler(SIGTERM, onTerminationSignal);
    installHandler(SIGHUP, onTerminationSignal);
    installHandler(SIGQUIT, onTerminationSignal);
    // A file grown past the size limit must fail its write, so the save takes its failure
    // path, instead of ending the program halfway through.
    ::signal(SIGXFSZ, SIG_IGN);
    installHandler(SIGTSTP, onSuspend);
    installHandler(SIGWINCH, onResize);
    // A terminal that goes away while a screen is written must not kill the program
    // before it has handed the terminal back.
    ::signal(SIGPIPE, SIG_IGN);
    consoleTaken = 1;
    std::atexit(restoreConsole);
    enterRawMode();
    if (outputHandle != NO_TERMINAL) {
        writeToTerminal(ALTERNATE_SCREEN_ON);
    }
    sendControl(WRAP_OFF);
}

bool terminalPlacesTheCursor() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 0 || term == nullptr || std::strcmp(term, "dumb") != 0;
}

void restoreConsole() {
    if (consoleTaken == 0) {
        return;
    }
    consoleTaken = 0;
    flushConsole();
    giveTerminalBack();
    rawModeOn = 0;
}

// ---------------------------------------------------------------------------------------
// Input

KeyPress readKeyPress() {
    flushConsole();
    return readQueuedKey(input, fillInputQueue);
}

bool keyPressWaiting() {
    if (!queuedInput(input).empty() || input.ended) {
        return true;
    }
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

bool inputIsInteractive() {
    return inputIsTerminal;
}

std::string readRawInputLine() {
    flushConsole();
    return readQueuedLine(input, fillInputQueue);
}

void endInput() {
    input = InputQueue{};
    input.ended = true;
}

ScreenPoint cursorPosition() {
    flushConsole();
    const ConsoleSize size = consoleSize();
    return visibleCursor(trackedCursor, size.columns, size.rows);
}
