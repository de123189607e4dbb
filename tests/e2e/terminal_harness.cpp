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

[[noreturn]] void failSystemCall(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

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

int paletteIndex(const VTermColor& color, bool isDefault) {
    if (isDefault) {
        return DEFAULT_COLOR;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return color.indexed.idx;
    }
    return RGB_COLOR;
}

std::chrono::milliseconds remainingUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(left, 0ms);
}

// argv and envp for execve, built before fork so that the child only calls async-signal-
// safe functions.
struct ExecArguments {
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    ExecArguments(std::string& binary, const std::string& workDir,
                  std::vector<std::string>& arguments)
        : environment(programEnvironment(workDir)) {
        argv = {binary.data()};
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
};

// In the child after fork: default signal handling and an empty signal mask, as a shell
// would start the program, then the program itself.
[[noreturn]] void execInChild(const char* workDir, ExecArguments& arguments) {
    for (int sig = 1; sig < NSIG; ++sig) {
        ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(workDir) != 0) {
        _exit(126);
    }
    execve(arguments.argv[0], arguments.argv.data(), arguments.envp.data());
    _exit(127);
}

// The stand-in for an interactive shell with job control, run in the new session: the
// program becomes a job in a process group of its own, in the terminal's foreground. When
// the job stops (Ctrl+Z), the shell takes the terminal back, writes JOB_STOPPED_NOTICE and
// reads a line; "fg" gives the terminal back to the job and continues it. When the job
// ends, the shell ends the same way.
[[noreturn]] void runAsJobOfAShell(const char* workDir, ExecArguments& arguments) {
    // The shell is in the background while the job runs; it must not be stopped for
    // taking the terminal back, nor by the keys meant for the job.
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    const pid_t job = fork();
    if (job < 0) {
        _exit(124);
    }
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        execInChild(workDir, arguments);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(124);
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            const ssize_t ignored =
                ::write(STDOUT_FILENO, JOB_STOPPED_NOTICE.data(), JOB_STOPPED_NOTICE.size());
            (void)ignored;
            char line[64];
            std::size_t length = 0;
            for (;;) {
                char byte = 0;
                const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    kill(job, SIGKILL);
                    _exit(124);
                }
                if (byte == '\n' || byte == '\r') {
                    if (length == 2 && line[0] == 'f' && line[1] == 'g') {
                        break;
                    }
                    length = 0;
                } else if (length < sizeof line) {
                    line[length++] = byte;
                }
            }
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
            continue;
        }
        if (WIFEXITED(status)) {
            _exit(WEXITSTATUS(status));
        }
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            sigset_t all;
            sigfillset(&all);
            sigprocmask(SIG_UNBLOCK, &all, nullptr);
            kill(getpid(), WTERMSIG(status));
            _exit(125);
        }
    }
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                pollfd out{fd, POLLOUT, 0};
                poll(&out, 1, static_cast<int>(POLL_INTERVAL.count()));
                continue;
            }
            failSystemCall("write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ignoreBrokenPipes() {
    // A program that ends before it read all its input must not end the tests with it.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TempDir

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "contactbook-e2e-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        failSystemCall("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken permissions away; give them back so that all can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void TempDir::writeFile(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file(name));
    }
}

std::optional<std::string> TempDir::readFile(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string contactLine(long id, std::string_view first, std::string_view last,
                        std::string_view mobile) {
    std::string line = std::to_string(id);
    line.append("|").append(first).append("|").append(last).append("|").append(mobile);
    line.append("\r\n");
    return line;
}

// ---------------------------------------------------------------------------------------
// ExitStatus

ExitStatus ExitStatus::fromWaitStatus(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string ExitStatus::describe() const {
    if (exited) {
        return "exit status " + std::to_string(code);
    }
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    return out << status.describe();
}

// ---------------------------------------------------------------------------------------
// Terminal settings

bool sameTerminalSettings(const termios& a, const termios& b) {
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
    static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* terminal = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            terminal->cursorVisible_ = value->boolean != 0;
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
        auto* terminal = static_cast<Terminal*>(user);
        if (terminal->master_ >= 0 && !terminal->masterClosed_) {
            std::string_view answer(bytes, length);
            while (!answer.empty()) {
                ssize_t written = ::write(terminal->master_, answer.data(), answer.size());
                if (written <= 0) {
                    return;
                }
                answer.remove_prefix(static_cast<std::size_t>(written));
            }
        }
    }
};

namespace {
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

Terminal::Terminal(std::string binary, std::string workDir, TerminalOptions options)
    : rows_(options.rows), cols_(options.cols) {
    ignoreBrokenPipes();
    vterm_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, TerminalCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        failSystemCall("openpty");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (tcgetattr(slave, &before_) != 0) {
        failSystemCall("tcgetattr");
    }

    int inputRead = -1;
    if (options.inputFromPipe) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            failSystemCall("pipe2");
        }
        inputRead = ends[0];
        inputPipe_ = ends[1];
    }
    int errorFile = -1;
    if (!options.stderrPath.empty()) {
        errorFile =
            open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorFile < 0) {
            failSystemCall("open stderr file");
        }
    }

    ExecArguments arguments(binary, workDir, options.arguments);
    pid_ = fork();
    if (pid_ < 0) {
        failSystemCall("fork");
    }
    if (pid_ == 0) {
        // login_tty: a new session with the terminal as its controlling terminal and as
        // standard input, output and error.
        if (login_tty(slave) != 0) {
            _exit(125);
        }
        if (inputRead >= 0) {
            dup2(inputRead, STDIN_FILENO);
        }
        if (errorFile >= 0) {
            dup2(errorFile, STDERR_FILENO);
        }
        if (options.asJobOfAShell) {
            runAsJobOfAShell(workDir.c_str(), arguments);
        }
        execInChild(workDir.c_str(), arguments);
    }
    close(slave);
    if (inputRead >= 0) {
        close(inputRead);
    }
    if (errorFile >= 0) {
        close(errorFile);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
    if (running()) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (inputPipe_ >= 0) {
        close(inputPipe_);
    }
    if (master_ >= 0) {
        close(master_);
    }
    vterm_free(vterm_);
}

void Terminal::feed(const char* bytes, std::size_t length) {
    transcript_.append(bytes, length);
    vterm_input_write(vterm_, bytes, length);
}

void Terminal::feedScreen(std::string_view bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
}

std::optional<ExitStatus> reapChild(pid_t pid, bool block) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid) {
        return ExitStatus::fromWaitStatus(status);
    }
    return std::nullopt;
}

void Terminal::reap(bool block) {
    if (!status_.has_value()) {
        status_ = reapChild(pid_, block);
    }
}

void Terminal::pump(std::chrono::milliseconds wait) {
    if (masterClosed_) {
        // Nothing more can arrive; only the process's end is still to be seen.
        poll(nullptr, 0, static_cast<int>(wait.count()));
        reap(false);
        return;
    }
    pollfd in{master_, POLLIN, 0};
    int ready = poll(&in, 1, static_cast<int>(wait.count()));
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
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Cell Terminal::cellAt(int row, int col) const {
    Cell cell;
    VTermScreenCell raw{};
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
    if (raw.chars[0] == 0) {
        cell.text = " ";
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
            cell.text += utf8(raw.chars[i]);
        }
        cell.width = raw.width;
    }
    cell.fg = paletteIndex(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.bg = paletteIndex(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    if (raw.attrs.reverse) {
        std::swap(cell.fg, cell.bg);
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
    if (inputPipe_ >= 0) {
        writeAll(inputPipe_, bytes);
        return true;
    }
    if (!waitForKeyMode(timeout)) {
        return false;
    }
    writeAll(master_, bytes);
    return true;
}

bool Terminal::sendKeysApart(std::string_view first, std::string_view second,
                             std::chrono::milliseconds gap) {
    if (inputPipe_ >= 0 || !waitForKeyMode()) {
        return false;
    }
    writeAll(master_, first);
    const auto secondWriteAt = std::chrono::steady_clock::now() + gap;
    for (auto left = remainingUntil(secondWriteAt); left > 0ms;
         left = remainingUntil(secondWriteAt)) {
        pump(left);
    }
    writeAll(master_, second);
    return true;
}

namespace {

// Bytes the process has read so far, from any file (/proc/PID/io "rchar").
std::optional<unsigned long long> bytesReadBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

bool Terminal::sendKeysUntilRead(std::string_view bytes, std::chrono::milliseconds timeout) {
    const std::optional<unsigned long long> before = bytesReadBy(pid_);
    if (!before || !sendKeys(bytes, timeout)) {
        return false;
    }
    return waitFor(
        [&] {
            const std::optional<unsigned long long> now = bytesReadBy(pid_);
            return !running() || (now && *now >= *before + bytes.size());
        },
        timeout);
}

void Terminal::typeInLineMode(std::string_view bytes) {
    writeAll(master_, bytes);
}

bool Terminal::screenHolds(std::string_view text) const {
    for (int row = 0; row < rows_; ++row) {
        if (rowText(row).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Terminal::closeInput() {
    if (inputPipe_ >= 0) {
        close(inputPipe_);
        inputPipe_ = -1;
    }
}

void Terminal::signal(int sig) const {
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
    return (settings.c_lflag & ICANON) == 0 && (settings.c_lflag & ECHO) == 0;
}

bool Terminal::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        auto left = remainingUntil(deadline);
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
    return waitFor([&] { return !running() || inKeyMode(); }, timeout) && running();
}

std::optional<ExitStatus> Terminal::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!waitFor([&] { return !running(); }, timeout)) {
        return std::nullopt;
    }
    // Take in what it wrote before it ended: the terminal reports its end once all of that
    // has been read.
    waitFor([&] { return masterClosed_; }, remainingUntil(deadline) + 1s);
    return status_;
}

// ---------------------------------------------------------------------------------------
// Runs without a terminal

PipedRun runPiped(const std::string& binary, const std::string& workDir, std::string_view input,
                  std::chrono::milliseconds timeout) {
    ignoreBrokenPipes();
    int in[2];
    int out[2];
    int err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        failSystemCall("pipe2");
    }
    std::string program = binary;
    std::vector<std::string> none;
    ExecArguments arguments(program, workDir, none);
    pid_t pid = fork();
    if (pid < 0) {
        failSystemCall("fork");
    }
    if (pid == 0) {
        setsid();  // no controlling terminal at all
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execInChild(workDir.c_str(), arguments);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int inputFd = in[1];
    fcntl(inputFd, F_SETFL, fcntl(inputFd, F_GETFL) | O_NONBLOCK);

    PipedRun run;
    std::string_view pending = input;
    if (pending.empty()) {
        close(inputFd);
        inputFd = -1;
    }
    int outputs[2] = {out[0], err[0]};
    std::string* sinks[2] = {&run.out, &run.err};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool reaped = false;
    while (!reaped || outputs[0] >= 0 || outputs[1] >= 0) {
        auto left = remainingUntil(deadline);
        if (left == 0ms) {
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        int sinkOf[3] = {-1, -1, -1};
        for (int i = 0; i < 2; ++i) {
            if (outputs[i] >= 0) {
                sinkOf[count] = i;
                fds[count++] = pollfd{outputs[i], POLLIN, 0};
            }
        }
        if (inputFd >= 0) {
            fds[count++] = pollfd{inputFd, POLLOUT, 0};
        }
        poll(fds, count, static_cast<int>(std::min(left, POLL_INTERVAL).count()));
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (sinkOf[i] >= 0) {
                char buffer[8192];
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[sinkOf[i]]->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    outputs[sinkOf[i]] = -1;
                }
            } else {
                ssize_t written = ::write(inputFd, pending.data(), pending.size());
                if (written > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(written));
                }
                if (pending.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
                    close(inputFd);
                    inputFd = -1;
                }
            }
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
        }
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        run.status = ExitStatus::fromWaitStatus(status);
    }
    for (int fd : {inputFd, outputs[0], outputs[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return run;
}

std::vector<std::string> programEnvironment(const std::string& workDir) {
    std::vector<std::string> environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin",
                                            "HOME=" + workDir};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == 0x1b) {
            out += "\\e";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace e2e
