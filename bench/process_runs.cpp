/*
 * Runs a program through the small runner process and turns the runner's last line into a
 * ProcessRun. The input is put into a pipe in full before the runner starts, then the output is
 * read to its end, the runner is waited for, and the RESULT line is split off. Failures on the way
 * return the run as it was first constructed, so callers must check ok before using the figures.
 */
#include "process_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged until the spawn. The closing null is what posix_spawn expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

const char* programPath() {
    return CONTACTBOOK_PROGRAM;
}

std::vector<std::string> plainLocaleEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // LC_ALL overrides the other locale variables, so replacing it alone is enough; the old
        // entry is dropped so that only one remains.
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0) {
            variables.emplace_back(*entry);
        }
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& input, bool keepOutput,
                      const std::vector<std::string>& environment) {
    ProcessRun run;
    // In the order the runner reads them: directory, keep flag, program, arguments. An empty argv
    // would make the runner stop with its usage message.
    std::vector<std::string> arguments = {RUNNER_PATH, directory, keepOutput ? "1" : "0"};
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    std::vector<std::string> variables = environment;
    // An empty list means the caller's own environment is passed on.
    if (variables.empty()) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            variables.emplace_back(*entry);
        }
    }
    std::vector<char*> argumentPointers = pointersTo(arguments);
    std::vector<char*> variablePointers = pointersTo(variables);
    int in[2];
    int out[2];
    // Close-on-exec keeps these descriptors out of the runner, while the dup2 copies made for it
    // at 0 and 1 stay open.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return run;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }
    // The keys are written before the program starts: the pipe is made to hold them all
    // (up to the system's most for a pipe, a megabyte by default).
    if (input.size() > static_cast<std::size_t>(::fcntl(in[1], F_GETPIPE_SZ))) {
        ::fcntl(in[1], F_SETPIPE_SZ, static_cast<int>(input.size()));
        // Asked again because the kernel may refuse the new size or round it up.
        if (input.size() > static_cast<std::size_t>(::fcntl(in[1], F_GETPIPE_SZ))) {
            for (int fd : {in[0], in[1], out[0], out[1]}) {
                ::close(fd);
            }
            return run;  // the write would wait for ever
        }
    }
    const bool wrote =
        static_cast<std::size_t>(::write(in[1], input.data(), input.size())) == input.size();
    ::close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t runner = 0;
    const int spawned = ::posix_spawn(&runner, RUNNER_PATH, &actions, nullptr,
                                      argumentPointers.data(), variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    std::string output;
    char buffer[1 << 16];
    // Reads until the runner's side closes, which works only because this process has already
    // closed its own copy of the write end.
    for (;;) {
        const ssize_t got = spawned == 0 ? ::read(out[0], buffer, sizeof buffer) : 0;
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    ::close(out[0]);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    while (::waitpid(runner, &status, 0) < 0 && errno == EINTR) {
    }
    // The program's kept output may contain the same word, so the last occurrence is taken, which
    // is the runner's own line.
    const std::size_t last = output.rfind("RESULT ");
    int exitStatus = -1;
    double seconds = 0;
    long kilobytes = 0;
    if (!wrote || last == std::string::npos ||
        std::sscanf(output.c_str() + last, "RESULT %d %lf %ld", &exitStatus, &seconds,
                    &kilobytes) != 3) {
        return run;
    }
    run.status = exitStatus;
    run.seconds = seconds;
    // 20,480 kilobytes become 20 MiB.
    run.peakMiB = static_cast<double>(kilobytes) / 1024.0;  // ru_maxrss counts kilobytes
    // Status 1 is accepted too, as grep gives it when nothing matches. The runner's 127 for a
    // failed start and -1 for a program ended by a signal are not.
    run.ok = exitStatus == 0 || exitStatus == 1;
    run.output = output.substr(0, last);
    return run;
}

}  // namespace bench
