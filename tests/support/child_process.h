// The tests' one way of starting and ending other processes: fork and exec with the
// standard streams set up as asked, feeding and reading pipes, and collecting the exit
// status, every wait bounded by a timeout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

using namespace std::chrono_literals;

// How a process ended.
struct ExitStatus {
    bool exited = false;  // true: ended through exit() with `code`
    int code = 0;
    int signal = 0;  // the signal that ended it when `exited` is false

    static ExitStatus fromWaitStatus(int status);
    bool isExit(int expectedCode) const { return exited && code == expectedCode; }
    std::string describe() const;
    bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// Collects the child's exit status, waiting for it when `block` is set; nothing while it
// still runs.
std::optional<ExitStatus> reapChild(pid_t pid, bool block);

// What a standard stream of the child is.
inline constexpr int PIPE = -2;         // a pipe whose other end the parent holds
inline constexpr int NULL_DEVICE = -3;  // /dev/null
inline constexpr int INHERIT = -4;      // as it is after `prepare`
inline constexpr int CLOSED = -5;       // no stream at all: the descriptor is closed
// Any other value is a descriptor of the parent's that the child gets as that stream.

struct Launch {
    // argv[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    // The whole environment; empty: this process's own with `extraEnvironment` added.
    std::vector<std::string> environment;
    std::vector<std::string> extraEnvironment;  // NAME=VALUE
    std::string workDir;                        // empty: this process's
    int in = PIPE;
    int out = PIPE;
    int err = PIPE;
    // A new session without a controlling terminal, as a script run from cron has.
    bool newSession = true;
    // Runs first in the child (after fork, before the streams are set up), for a child that
    // takes a terminal as its controlling one. Only async-signal-safe calls.
    std::function<void()> prepare;
    // When set, runs in the child in place of exec and must not return: for a child that
    // starts the program itself (a shell, say). It gets what exec would.
    std::function<void(char* const* argv, char* const* envp)> run;
    // Runs the program as the other user (other_user.h), after `prepare`: its copy that
    // user may reach, wherever the program itself lies. The process must run as root.
    bool asOtherUser = false;
};

// A started child. Destroying it kills it (SIGKILL) if it still runs, and reaps it.
class Child {
  public:
    // Throws std::runtime_error saying why when the program could not be started: the
    // other user not taken, the working directory not entered, exec refused.
    explicit Child(const Launch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The parent's ends of the pipes (non-blocking), -1 where the stream is no pipe.
    int input() const { return input_; }
    int output() const { return output_; }
    int error() const { return error_; }
    void closeInput();
    void closeOutputs();

    // The exit status once reaped; reap(false) only looks.
    std::optional<ExitStatus> reap(bool block);
    const std::optional<ExitStatus>& status() const { return status_; }
    bool running() { return !reap(false).has_value(); }
    // Waits for the child to end, reading and dropping what it writes to its pipes so it
    // never blocks on them; nullopt when the timeout passes first.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);
    void kill(int signal) const;

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::optional<ExitStatus> status_;
};

// Writes every byte to the descriptor, waiting for room as long as the timeout allows.
// False when the descriptor fails or the time runs out.
bool writeAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout = 10s);

// Starts the child with pipes for its streams (`launch.in`, `out` and `err` are ignored),
// writes `input` and ends standard input, and collects both outputs until it ends; kills
// it with SIGKILL when it is not done within the timeout.
struct Run {
    std::optional<ExitStatus> status;  // nullopt: it had to be killed
    std::string out;
    std::string err;
};
Run runToEnd(Launch launch, std::string_view input, std::chrono::milliseconds timeout = 10s);

// The full path of a program found in PATH, or empty.
std::string findInPath(const std::string& name);

// Time left until the deadline, never negative.
std::chrono::milliseconds remainingUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace proc
