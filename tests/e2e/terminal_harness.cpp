/*
 * Starts a program on the slave side of a pseudo-terminal and keeps a libvterm screen in step with
 * what the program writes. Output takes one path: waitFor calls pump, pump drains the master, and
 * feed appends to transcript_ and passes whole characters to libvterm, whose callbacks update the
 * cursor, bell and scroll state. The screen readers look at that state and take in nothing
 * themselves, so a wait has to come before them. The end of the process (status_) and the end of
 * its output (masterClosed_) are tracked apart, because either can come first.
 */
#include "terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace e2e {

namespace {

// How long one poll() of a wait lasts at most: conditions that no output announces (a
// terminal mode, the end of the process) are looked at again this often.
constexpr std::chrono::milliseconds POLL_INTERVAL = 10ms;

// Reads errno, so it has to be called straight after the failed call, before anything else can
// change it.
[[noreturn]] void failSystemCall(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Encodes one code point in one to four bytes: the lead byte holds the length and the top bits,
// each later byte six bits more. U+20AC takes the three-byte branch and gives E2 82 AC.
std::string utf8(uint32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// The default flag is tested first because libvterm keeps an ordinary colour value beside it,
// which would otherwise be reported as a palette index or as RGB.
int paletteIndex(const VTermColor& color, bool isDefault) {
    if (isDefault) {
        return DEFAULT_COLOR;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return color.indexed.idx;
    }
    return RGB_COLOR;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Terminal settings

bool sameTerminalSettings(const termios& a, const termios& b) {
    // Compares field by field, as a memcmp of the structs would also compare padding. The speeds
    // go through the cfget functions, which hide where the platform stores them.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeTerminalSettings(const termios& settings) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o cc=",
                  static_cast<unsigned>(settings.c_iflag), static_cast<unsigned>(settings.c_oflag),
                  static_cast<unsigned>(settings.c_cflag), static_cast<unsigned>(settings.c_lflag));
    std::string text = buffer;
    for (int i = 0; i < NCCS; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(settings.c_cc[i]);
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Terminal

struct TerminalCallbacks {
    // Like the other callbacks here, gets the Terminal back from the user pointer that the
    // constructor registered with libvterm.
    static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* terminal = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            terminal->cursorVisible_ = value->boolean != 0;
        }
        if (prop == VTERM_PROP_ALTSCREEN) {
            const bool on = value->boolean != 0;
            // Counts only the change from off to on, so a program that asks for the alternate
            // screen twice in a row adds one entry, not two.
            if (on && !terminal->alternateScreen_) {
                ++terminal->alternateScreenEntries_;
            }
            terminal->alternateScreen_ = on;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }
    // A row leaves the top of the screen: something scrolled the terminal.
    static int pushLine(int, const VTermScreenCell*, void* user) {
        ++static_cast<Terminal*>(user)->scrolledRows_;
        return 1;
    }
    // Answers the terminal gives (to a cursor position report, say) go back to the program.
    static void output(const char* bytes, std::size_t length, void* user) {
        // Runs inside vterm_input_write, so an answer goes out while output is still being taken
        // in. Before the pseudo-terminal is open master_ is -1, and answers are dropped.
        auto* terminal = static_cast<Terminal*>(user);
        if (terminal->master_ >= 0 && !terminal->masterClosed_) {
            std::string_view answer(bytes, length);
            while (!answer.empty()) {
                ssize_t written = ::write(terminal->master_, answer.data(), answer.size());
                // The master does not block once the constructor is done, so a full terminal ends
                // up here too: the rest of the answer is dropped instead of holding up the test.
                if (written <= 0) {
                    return;
                }
                answer.remove_prefix(static_cast<std::size_t>(written));
            }
        }
    }
};

namespace {
// libvterm keeps the pointer to this table and does not copy it, so the table has to outlive each
// Terminal. Events with a null entry are passed over.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = TerminalCallbacks::setTermProp,
    .bell = TerminalCallbacks::bell,
    .resize = nullptr,
    .sb_pushline = TerminalCallbacks::pushLine,
    .sb_popline = nullptr,
};
}  // namespace

// The emulator is set up first, then the pseudo-terminal, then the child, so that the size and the
// shell's line are in place before the program's first byte.
Terminal::Terminal(std::string binary, std::string workDir, TerminalOptions options)
    : rows_(options.rows), cols_(options.cols), shellLine_(options.shellLine) {
    vterm_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, TerminalCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    // Without this libvterm keeps no second buffer, and leaving the alternate screen would not
    // bring the earlier content back.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    if (!shellLine_.empty()) {
        // feedScreen is usable this early, before child_ and master_ exist, because the transcript
        // is empty: its condition holds at the first look and pump is never reached.
        feedScreen(shellLine_ + "\r\n");
        scrolledRows_ = 0;  // a narrow terminal wraps the shell's line: not the program's doing
    }

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        failSystemCall("openpty");
    }
    // The program must not inherit these two descriptors across exec. The copies that login_tty
    // makes as standard input, output and error do not carry the flag and stay open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Read before the launch, so before_ holds settings the program cannot have touched yet.
    if (tcgetattr(slave, &before_) != 0) {
        failSystemCall("tcgetattr");
    }

    int errorFile = -1;
    if (!options.stderrPath.empty()) {
        errorFile =
            open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorFile < 0) {
            failSystemCall("open stderr file");
        }
    }

    proc::Launch launch;
    launch.argv = programCommand(binary, options.arguments);
    launch.environment = withVariables(programEnvironment(workDir), options.environment);
    launch.workDir = workDir;
    // login_tty: a new session with the terminal as its controlling terminal and as
    // standard input, output and error.
    launch.newSession = false;
    // Captures by value what the child needs. A failure leaves through _exit, which skips the exit
    // handlers and stdio buffers copied from the test process.
    launch.prepare = [slave, inChild = options.inChild] {
        if (login_tty(slave) != 0) {
            _exit(125);
        }
        if (inChild) {
            inChild();
        }
    };
    launch.asOtherUser = options.asOtherUser;
    launch.in = options.inputFromPipe ? proc::PIPE : proc::INHERIT;
    launch.out = proc::INHERIT;
    launch.err = errorFile >= 0 ? errorFile : proc::INHERIT;
    if (options.asJobOfAShell) {
        launch.run = runAsJobOfAShell;
    }
    child_ = std::make_unique<proc::Child>(launch);
    pid_ = child_->pid();
    // While this process held the slave side, the master would never report EIO, and masterClosed_
    // would stay false after the program's end.
    close(slave);
    if (errorFile >= 0) {
        close(errorFile);
    }
    // pump reads until nothing is left. On a blocking descriptor the read after the last byte
    // would hang there, past any timeout.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
    child_.reset();  // killed and reaped if it still runs
    if (master_ >= 0) {
        close(master_);
    }
    // Frees the screen as well, which belongs to the VTerm, so screen_ is not released on its own.
    vterm_free(vterm_);
}

namespace {

// How many bytes at the end of `output` are the start of a UTF-8 character still to be
// completed: 0 to 3.
std::size_t cutCharacterBytes(std::string_view output) {
    // Walks back over continuation bytes (10xxxxxx) to the nearest lead byte and compares the
    // length it announces with the bytes present. For E2 82 the lead is found at back = 2 and
    // announces 3, so 2 bytes are held back; once AC follows, back is 3 and the result is 0.
    for (std::size_t back = 1; back <= 3 && back <= output.size(); ++back) {
        const auto byte = static_cast<unsigned char>(output[output.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;
}

}  // namespace

void Terminal::feed(const char* bytes, std::size_t length) {
    transcript_.append(bytes, length);
    // A read may end inside a character, and libvterm takes the two pieces of one for two
    // broken characters: the first piece waits for the rest.
    const std::size_t whole = transcript_.size() - cutCharacterBytes(transcript_);
    // Sends what lies between fedToScreen_ and the last whole character. If 10 bytes end in a lone
    // C3, 9 are sent; when A9 arrives, the next call sends bytes 9 and 10 together.
    vterm_input_write(vterm_, transcript_.data() + fedToScreen_, whole - fedToScreen_);
    fedToScreen_ = whole;
}

namespace {

// Whether `output` stops inside an escape sequence (ESC, then a CSI without its final byte,
// an OSC without its end, or a character-set choice without its set) or inside a UTF-8
// character.
bool stopsInsideASequence(std::string_view output) {
    // Looking at the last ESC is enough, since an earlier sequence was ended or abandoned when
    // this one began. For example, ESC [ 3 1 counts as unfinished, and with m added it is
    // complete.
    const std::size_t escape = output.rfind('\x1b');
    if (escape != std::string_view::npos) {
        const std::string_view after = output.substr(escape + 1);
        if (after.empty()) {
            return true;
        }
        if (after[0] == '[') {
            // Its final byte is one of @ A-Z [ \\ ] ^ _ ` a-z { | } ~.
            return std::none_of(after.begin() + 1, after.end(),
                                [](char c) { return c >= 0x40 && c <= 0x7E; });
        }
        if (after[0] == ']') {
            return after.find('\a') == std::string_view::npos;  // ESC \ would be the last ESC
        }
        if (std::string_view("()*+#%").find(after[0]) != std::string_view::npos &&
            after.size() < 2) {
            return true;
        }
    }
    return cutCharacterBytes(output) > 0;
}

}  // namespace

void Terminal::feedScreen(std::string_view bytes) {
    // The result is ignored on purpose of the caller's view: after a timeout or the program's end
    // the bytes are written all the same. They go to the emulator alone and do not enter
    // transcript_.
    waitFor([this] { return !running() || !stopsInsideASequence(transcript_); });
    vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void Terminal::reap(bool block) {
    // The status is kept once it is known, and the child is not asked again. running() is derived
    // from it, so a program counts as running until a reap has seen its end.
    if (!status_.has_value()) {
        status_ = child_->reap(block);
    }
}

void Terminal::pump(std::chrono::milliseconds wait) {
    // With the master closed poll would return at once with a hang-up, and a waiting loop would
    // spin; polling no descriptors simply lets the time pass.
    if (masterClosed_) {
        // Nothing more can arrive; only the process's end is still to be seen.
        poll(nullptr, 0, static_cast<int>(wait.count()));
        reap(false);
        return;
    }
    pollfd in{master_, POLLIN, 0};
    int ready = poll(&in, 1, static_cast<int>(wait.count()));
    // A hang-up also makes poll return a positive count, without POLLIN, so the read below is
    // tried for any event and finds the EIO.
    if (ready > 0) {
        char buffer[8192];
        for (;;) {
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0) {
                feed(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // EIO: every holder of the terminal's other side has closed it.
            if (got == 0 || errno == EIO) {
                masterClosed_ = true;
            }
            // Reached with EAGAIN too, the usual end: everything available has been read and the
            // terminal is still open.
            break;
        }
    }
    reap(false);
}

std::string Terminal::rowText(int row) const {
    std::string text;
    for (int col = 0; col < cols_; ++col) {
        text += cellAt(row, col).text;
    }
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Cell Terminal::cellAt(int row, int col) const {
    Cell cell;
    VTermScreenCell raw{};
    // A position outside the screen gives a blank cell in default colours, not an error;
    // screenDump relies on this when it looks one column past the end.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &raw) == 0) {
        cell.text = " ";
        return cell;
    }
    if (raw.chars[0] == static_cast<uint32_t>(-1)) {
        // The right half of a double-width character: libvterm keeps no colours for it, it
        // is seen in those of the character.
        Cell left = cellAt(row, col - 1);
        left.text.clear();
        left.width = 0;
        return left;
    }
    // A cell never written to has no character but can still have a background, so only the text
    // is set here and the colours are read below.
    if (raw.chars[0] == 0) {
        cell.text = " ";
    } else {
        // A cell can hold a base character followed by combining ones. The list ends at a zero or,
        // when full, at the array's end.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
            cell.text += utf8(raw.chars[i]);
        }
        cell.width = raw.width;
    }
    cell.fg = paletteIndex(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.bg = paletteIndex(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    if (raw.attrs.reverse) {
        // Two default colours look the same after the swap (-1 and -1), so the reverse flag is
        // what tells such a cell from a plain one.
        std::swap(cell.fg, cell.bg);
        cell.reverse = true;
    }
    return cell;
}

CursorPosition Terminal::cursorPosition() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return CursorPosition{pos.row, pos.col};
}

std::string Terminal::screenDump() const {
    std::ostringstream out;
    out << "screen " << rows_ << "x" << cols_ << ", cursor "
        << (cursorVisible_ ? "visible" : "hidden") << " at row " << cursorPosition().row << " col "
        << cursorPosition().col << "; colours as [first-last fg/bg] (-1 default):\n";
    for (int row = 0; row < rows_; ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        out << number << rowText(row);
        // The colour runs of the row, when it has any colour other than the default.
        std::string runs;
        bool coloured = false;
        int start = 0;
        // Runs to cols_ inclusive so that the last run is closed as well. With 100 columns and the
        // first ten in colour 1, column 10 closes [0-9 1/-1] and the step at 100 closes [10-99
        // -1/-1].
        for (int col = 1; col <= cols_; ++col) {
            Cell first = cellAt(row, start);
            Cell here = cellAt(row, col);
            if (col == cols_ || here.fg != first.fg || here.bg != first.bg) {
                coloured = coloured || first.fg != DEFAULT_COLOR || first.bg != DEFAULT_COLOR;
                runs += " [" + std::to_string(start) + "-" + std::to_string(col - 1) + " " +
                        std::to_string(first.fg) + "/" + std::to_string(first.bg) + "]";
                start = col;
            }
        }
        if (coloured) {
            out << "   <<" << runs << " >>";
        }
        out << "\n";
    }
    return out.str();
}

bool Terminal::sendKeys(std::string_view bytes, std::chrono::milliseconds timeout) {
    // A pipe has no line mode or echo to wait for, so the bytes are written straight away, with
    // the timeout applied to the write itself.
    if (child_->input() >= 0) {
        return proc::writeAll(child_->input(), bytes, timeout);
    }
    if (!waitForKeyMode(timeout)) {
        return false;
    }
    proc::writeAll(master_, bytes);
    return true;
}

bool Terminal::sendKeysApart(std::string_view first, std::string_view second,
                             std::chrono::milliseconds gap) {
    // Refuses piped input.
    if (child_->input() >= 0 || !waitForKeyMode()) {
        return false;
    }
    proc::writeAll(master_, first);
    const auto secondWriteAt = std::chrono::steady_clock::now() + gap;
    // pump returns early when output arrives, so the time left is worked out anew until the whole
    // gap has passed.
    for (auto left = proc::remainingUntil(secondWriteAt); left > 0ms;
         left = proc::remainingUntil(secondWriteAt)) {
        pump(left);
    }
    proc::writeAll(master_, second);
    return true;
}

namespace {

// Bytes the process has read so far, from any file (/proc/PID/io "rchar").
std::optional<unsigned long long> bytesReadBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    unsigned long long value = 0;
    // The file is made of pairs such as "rchar: 5000", which the two extractions read one by one.
    // A file that cannot be opened ends the loop at once and gives nullopt.
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

bool Terminal::sendKeysUntilRead(std::string_view bytes, std::chrono::milliseconds timeout) {
    // Taken before the keys are sent, as the program may read them before sendKeys returns. With
    // 5000 before and 3 bytes sent, the wait ends at 5003.
    const std::optional<unsigned long long> before = bytesReadBy(pid_);
    if (!before || !sendKeys(bytes, timeout)) {
        return false;
    }
    return waitFor(
        [&] {
            const std::optional<unsigned long long> now = bytesReadBy(pid_);
            // The program's end also satisfies the wait, so true does not prove that the keys were
            // read.
            return !running() || (now && *now >= *before + bytes.size());
        },
        timeout);
}

void Terminal::typeInLineMode(std::string_view bytes) {
    proc::writeAll(master_, bytes);
}

bool Terminal::screenHolds(std::string_view text) const {
    // Searches row by row, so text that wraps onto the next row is not found, nor are blanks at
    // the end of a row, which rowText trims. An empty text matches the first row.
    for (int row = 0; row < rows_; ++row) {
        if (rowText(row).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Terminal::closeInput() {
    child_->closeInput();
}

void Terminal::signal(int sig) const {
    // After the child has been reaped the system may give its pid to another process, which would
    // then receive the signal.
    if (!status_.has_value()) {
        kill(pid_, sig);
    }
}

void Terminal::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // Rows the emulator itself moves away to make the screen smaller are no scrolling of
    // the program's.
    const int scrolledBefore = scrolledRows_;
    // The emulator is resized before the kernel is told, so whatever the program draws in answer
    // to SIGWINCH lands on a screen of the new size.
    vterm_set_size(vterm_, rows, cols);
    scrolledRows_ = scrolledBefore;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        failSystemCall("TIOCSWINSZ");
    }
}

termios Terminal::currentSettings() const {
    termios settings{};
    // On Linux the master side reports the settings of the terminal's slave side.
    if (tcgetattr(master_, &settings) != 0) {
        failSystemCall("tcgetattr");
    }
    return settings;
}

bool Terminal::inKeyMode() const {
    termios settings = currentSettings();
    // Both flags have to be off: with ICANON on, input is held until a line ends, and with ECHO
    // on, the keys would show up on the screen.
    return (settings.c_lflag & ICANON) == 0 && (settings.c_lflag & ECHO) == 0;
}

bool Terminal::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition comes before the deadline, so a zero timeout still gets one look, and
        // output taken in by the last pump is still judged.
        if (condition()) {
            return true;
        }
        auto left = proc::remainingUntil(deadline);
        if (left == 0ms) {
            return false;
        }
        pump(std::min(left, POLL_INTERVAL));
    }
}

bool Terminal::waitForRowText(int row, std::string_view text, std::chrono::milliseconds timeout) {
    return waitFor([&] { return rowText(row) == text; }, timeout);
}

bool Terminal::waitForKeyMode(std::chrono::milliseconds timeout) {
    // The program's end stops the wait early, as key mode can then no longer come; the second
    // running() turns that case into false.
    return waitFor([&] { return !running() || inKeyMode(); }, timeout) && running();
}

std::optional<ExitStatus> Terminal::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!waitFor([&] { return !running(); }, timeout)) {
        return std::nullopt;
    }
    // Take in what it wrote before it ended: the terminal reports its end once all of that
    // has been read.
    waitFor([&] { return masterClosed_; }, proc::remainingUntil(deadline) + 1s);
    return status_;
}

}  // namespace e2e
