/*
 * Starts child programs with fork and execve, passes bytes through pipes to and from their
 * standard streams, and turns wait statuses into exit codes or signals. Constructing a Child
 * carries the launch up to exec and throws if the child reports that it could not get there. From
 * then on the object holds the pid and the parent's pipe ends, and its destructor kills and reaps
 * a child still running. runToEnd builds on this: it feeds input, collects both outputs and reaps
 * under one deadline.
 */
#include "child_process.h"

#include "other_user.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace proc {

namespace {

// The longest a single poll may sleep. A child's exit is not an event poll reports here, so the
// loops must wake this often to try reaping.
constexpr auto POLL_STEP = 10ms;

// Reads errno, so call it straight after the failed call, before anything else can change the
// value.
[[noreturn]] void failSystemCall(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A name with a slash is taken as a path. A name not found comes back unchanged, so that execve
// fails on it and the error names what was asked for.
std::string lookUpInPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const std::string found = findInPath(name);
    return found.empty() ? name : found;
}

// argv and envp for execve, built before fork so that the child only calls async-signal-
// safe functions.
struct ExecArguments {
    std::vector<std::string> argvStrings;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ExecArguments(const Launch& launch) : argvStrings(launch.argv) {
        if (argvStrings.empty()) {
            throw std::invalid_argument("a launch needs a program");
        }
        argvStrings[0] = lookUpInPath(argvStrings[0]);
        // A non-empty launch.environment replaces the whole environment, and extraEnvironment is
        // then not looked at.
        if (!launch.environment.empty()) {
            environment = launch.environment;
        } else {
            for (char** entry = environ; *entry != nullptr; ++entry) {
                environment.emplace_back(*entry);
            }
            for (const std::string& extra : launch.extraEnvironment) {
                // The name keeps its '=', so an extra "PATH=/x" removes an inherited "PATH=..."
                // but leaves "PATHS=..." alone.
                const std::string name = extra.substr(0, extra.find('=') + 1);
                std::erase_if(environment,
                              [&](const std::string& e) { return e.rfind(name, 0) == 0; });
                environment.push_back(extra);
            }
        }
        // The pointers lead into the strings' own buffers, so both string vectors must be complete
        // by now. Whoever replaces a string later must take its pointer again.
        for (std::string& arg : argvStrings) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
};

// The child's end of one standard stream, and the parent's end of its pipe.
struct StreamSetup {
    int childEnd = -1;   // -1: leave the stream as it is
    int parentEnd = -1;  // -1: no pipe
    bool childEndIsOurs = false;
};

// A value of 0 or more is a descriptor the caller already has: it is used but not marked as ours,
// so the parent leaves it open. Other negative values leave both ends at -1.
StreamSetup setUpStream(int how, bool childReads) {
    StreamSetup setup;
    if (how == PIPE) {
        int ends[2];
        // Close-on-exec keeps the parent's ends out of the program: a child holding the write end
        // of its own input would never see that input end.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            failSystemCall("pipe2");
        }
        setup.childEnd = childReads ? ends[0] : ends[1];
        setup.parentEnd = childReads ? ends[1] : ends[0];
        setup.childEndIsOurs = true;
    } else if (how == NULL_DEVICE) {
        setup.childEnd = ::open("/dev/null", (childReads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (setup.childEnd < 0) {
            failSystemCall("open /dev/null");
        }
        setup.childEndIsOurs = true;
    } else if (how >= 0) {
        setup.childEnd = how;
    }
    return setup;
}

// What the child tells the parent through a pipe that exec closes, when it could not get
// as far as exec.
struct StartFailure {
    enum Step : int { BecomeOtherUser, EnterWorkDir, Exec } step;
    int error;
};

// errno is saved first, because write may change it. _exit skips the exit handlers and stdio
// buffers copied from the parent, which would otherwise run or be flushed twice.
[[noreturn]] void reportStartFailure(int pipe, StartFailure::Step step, int exitCode) {
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = ::write(pipe, &failure, sizeof failure);
    ::_exit(exitCode);
}

// Waits until the child has gone through exec (the pipe closes) or reported why not.
std::optional<StartFailure> awaitStart(int pipe) {
    StartFailure failure{};
    ssize_t got;
    do {
        got = ::read(pipe, &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(pipe);
    // Zero bytes mean that the write end closed with no report, through exec or just before
    // launch.run.
    if (got != static_cast<ssize_t>(sizeof failure)) {
        return std::nullopt;
    }
    return failure;
}

std::string describeStartFailure(const StartFailure& failure, const Launch& launch,
                                 const std::string& program) {
    const std::string as = launch.asOtherUser ? std::string(" as user ") + other_user::NAME : "";
    std::string what;
    switch (failure.step) {
        case StartFailure::BecomeOtherUser:
            what = other_user::whyNotBecome(failure.error);
            break;
        case StartFailure::EnterWorkDir:
            what = "entering " + launch.workDir + as + ": " + std::strerror(failure.error);
            break;
        case StartFailure::Exec:
            what = "executing " + program + as + ": " + std::strerror(failure.error);
            break;
    }
    return "could not start " + launch.argv[0] + ": " + what;
}

// The setting holds for the whole process. Writing to a closed pipe then fails with EPIPE, on
// which writeAll returns false and runToEnd closes the input.
void ignoreBrokenPipes() {
    // A child that ends before it read all its input must not end the tests with it.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// ---------------------------------------------------------------------------------------

ExitStatus ExitStatus::fromWaitStatus(int status) {
    ExitStatus result;
    // A child that calls exit(3) gives exited and code 3; one ended by SIGKILL gives signal 9.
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

// Empty means still running when block is false, but also that waitpid failed, for instance
// because the pid is no longer a child to wait for.
std::optional<ExitStatus> reapChild(pid_t pid, bool block) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid) {
        return ExitStatus::fromWaitStatus(status);
    }
    return std::nullopt;
}

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry stands for the working directory: "/bin::/usr/bin" is searched as /bin,
        // then ".", then /usr/bin.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Never negative, and cut to whole milliseconds: with 0.4 ms left it returns 0, which the loops
// take as time run out.
std::chrono::milliseconds remainingUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(left, 0ms);
}

// ---------------------------------------------------------------------------------------

Child::Child(const Launch& launch) {
    ignoreBrokenPipes();
    ExecArguments arguments(launch);
    if (launch.asOtherUser) {
        // Assigning the string may move its buffer, so argv[0] is pointed at it anew.
        arguments.argvStrings[0] = other_user::reachableCopy(arguments.argvStrings[0]);
        arguments.argv[0] = arguments.argvStrings[0].data();
    }
    // The order matters: the index in this array is the descriptor number the child puts the
    // stream on.
    const StreamSetup streams[3] = {setUpStream(launch.in, true), setUpStream(launch.out, false),
                                    setUpStream(launch.err, false)};
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        failSystemCall("pipe2");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        failSystemCall("fork");
    }
    if (pid_ == 0) {
        ::close(started[0]);
        if (launch.newSession) {
            ::setsid();
        }
        // Runs before the change of user and before the streams are redirected, so still with the
        // parent's rights and streams.
        if (launch.prepare) {
            launch.prepare();
        }
        if (launch.asOtherUser) {
            if (const int error = other_user::become(); error != 0) {
                // reportStartFailure takes its error from errno, so the returned one is put there.
                errno = error;
                reportStartFailure(started[1], StartFailure::BecomeOtherUser, 125);
            }
        }
        // childEnd is -1 both for a stream to close and for one to inherit; only the requested
        // value tells them apart.
        const int asked[3] = {launch.in, launch.out, launch.err};
        for (int stream = 0; stream < 3; ++stream) {
            if (streams[stream].childEnd >= 0) {
                ::dup2(streams[stream].childEnd, stream);  // dup2 clears close-on-exec
            } else if (asked[stream] == CLOSED) {
                ::close(stream);
            }
        }
        // Default signal handling and an empty signal mask, as a shell would start it.
        for (int sig = 1; sig < NSIG; ++sig) {
            ::signal(sig, SIG_DFL);
        }
        // Ignored signals and the mask both outlast execve; without the resets the program would
        // inherit the ignored SIGPIPE.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Entered as the final user, who needs access to it. A relative program path is resolved
        // from here, since execve comes later.
        if (!launch.workDir.empty() && ::chdir(launch.workDir.c_str()) != 0) {
            reportStartFailure(started[1], StartFailure::EnterWorkDir, 126);
        }
        // Runs a function in the forked child in place of a program. No exec closes the pipe here,
        // so it is closed by hand; otherwise the parent would wait in awaitStart until the
        // function ended.
        if (launch.run) {
            ::close(started[1]);
            launch.run(arguments.argv.data(), arguments.envp.data());
            ::_exit(125);
        }
        ::execve(arguments.argv[0], arguments.argv.data(), arguments.envp.data());
        reportStartFailure(started[1], StartFailure::Exec, 127);
    }
    ::close(started[1]);
    // The destructor does not run when a constructor throws, so the descriptors and the child are
    // cleaned up here.
    if (const std::optional<StartFailure> failure = awaitStart(started[0])) {
        for (const StreamSetup& stream : streams) {
            for (const int fd : {stream.childEndIsOurs ? stream.childEnd : -1, stream.parentEnd}) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
        reapChild(pid_, true);
        throw std::runtime_error(describeStartFailure(*failure, launch, arguments.argv[0]));
    }
    // While the parent kept a copy of an output's write end, reading that output would never reach
    // its end. O_NONBLOCK is set on the parent's ends alone; the child's ends of the pipes still
    // block.
    for (const StreamSetup& stream : streams) {
        if (stream.childEndIsOurs) {
            ::close(stream.childEnd);
        }
        if (stream.parentEnd >= 0) {
            ::fcntl(stream.parentEnd, F_SETFL, ::fcntl(stream.parentEnd, F_GETFL) | O_NONBLOCK);
        }
    }
    input_ = streams[0].parentEnd;
    output_ = streams[1].parentEnd;
    error_ = streams[2].parentEnd;
}

Child::~Child() {
    // The kill comes first, as the blocking reap would otherwise wait for as long as the child
    // cared to run.
    if (!status_) {
        kill(SIGKILL);
        reap(true);
    }
    closeInput();
    closeOutputs();
}

void Child::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void Child::closeOutputs() {
    for (int* fd : {&output_, &error_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::optional<ExitStatus> Child::reap(bool block) {
    // Once reaped, the pid may be given to another process, so the stored status stops further
    // waits, and signals in kill.
    if (!status_) {
        status_ = reapChild(pid_, block);
    }
    return status_;
}

// Output arriving meanwhile is read and thrown away, so that a child does not block on a full
// pipe. A caller who wants that output must read it before.
std::optional<ExitStatus> Child::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(false)) {
        const auto left = remainingUntil(deadline);
        if (left == 0ms) {
            return std::nullopt;
        }
        pollfd fds[2];
        nfds_t count = 0;
        for (int fd : {output_, error_}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        ::poll(fds, count, static_cast<int>(std::min(left, POLL_STEP).count()));
        for (nfds_t i = 0; i < count; ++i) {
            if ((fds[i].revents & POLLIN) != 0) {
                char sink[8192];
                [[maybe_unused]] const ssize_t got = ::read(fds[i].fd, sink, sizeof sink);
            }
        }
    }
    return status_;
}

void Child::kill(int signal) const {
    if (!status_) {
        ::kill(pid_, signal);
    }
}

// ---------------------------------------------------------------------------------------

bool writeAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // The pipe is full. The deadline is checked only here, so it needs a non-blocking
        // descriptor. On false, part of the bytes may already have been written.
        if (written < 0 && errno == EAGAIN) {
            const auto left = remainingUntil(deadline);
            if (left == 0ms) {
                return false;
            }
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, static_cast<int>(std::min(left, POLL_STEP).count()));
            continue;
        }
        return false;
    }
    return true;
}

Run runToEnd(Launch launch, std::string_view input, std::chrono::milliseconds timeout) {
    launch.in = PIPE;
    launch.out = PIPE;
    launch.err = PIPE;
    Child child(launch);
    Run run;
    std::string_view pending = input;
    // With nothing to send, the input is closed at once so that a child reading it sees the end.
    if (pending.empty()) {
        child.closeInput();
    }
    int outputs[2] = {child.output(), child.error()};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Goes on after the child is reaped until both outputs end, since its last bytes may still be
    // in the pipes.
    while (!child.reap(false) || outputs[0] >= 0 || outputs[1] >= 0) {
        const auto left = remainingUntil(deadline);
        if (left == 0ms) {
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        // Maps a poll slot to its output. With standard output ended and the input open, slot 0 is
        // standard error (sinkOf[0] = 1) and slot 1 the input (-1).
        int sinkOf[3] = {-1, -1, -1};
        for (int i = 0; i < 2; ++i) {
            if (outputs[i] >= 0) {
                sinkOf[count] = i;
                fds[count++] = pollfd{outputs[i], POLLIN, 0};
            }
        }
        if (child.input() >= 0) {
            fds[count++] = pollfd{child.input(), POLLOUT, 0};
        }
        ::poll(fds, count, static_cast<int>(std::min(left, POLL_STEP).count()));
        for (nfds_t i = 0; i < count; ++i) {
            // Any event counts, not just POLLIN: a hang-up without data must reach read, whose 0
            // marks the output as ended.
            if (fds[i].revents == 0) {
                continue;
            }
            if (sinkOf[i] >= 0) {
                char buffer[8192];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[sinkOf[i]]->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    outputs[sinkOf[i]] = -1;  // closed with the child below
                }
            } else {
                const ssize_t written = ::write(child.input(), pending.data(), pending.size());
                if (written > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(written));
                }
                if (pending.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
                    child.closeInput();
                }
            }
        }
    }
    // A child still running at the deadline is killed and run.status stays empty, which is how
    // callers such as runProgram recognise a timeout; the output caught so far is kept.
    if (!child.reap(false)) {
        child.kill(SIGKILL);
        child.reap(true);
    } else {
        run.status = child.status();
    }
    return run;
}

}  // namespace proc
