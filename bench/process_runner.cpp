// A small parent for the whole-process figures: runs one program and reports how long it
// took and its peak resident memory, as wait4 gives them.
//
// The peak must come from a small parent: a child started from a big process (the
// benchmark, holding a million generated contacts) by vfork or posix_spawn is counted
// with that process's memory until it executes the program. This one is small.
//
//   contactbook_bench_runner DIRECTORY KEEP PROGRAM [ARGUMENTS...]
//
// Standard input goes to the program as it is. The program's standard output is read
// through a pipe, and passed on when KEEP is 1. Then one last line:
//   RESULT <exit status or -1> <seconds> <peak resident kilobytes>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

double now() {
    struct timespec time {};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: contactbook_bench_runner DIRECTORY KEEP PROGRAM [ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    const bool keep = argv[2][0] == '1';
    int out[2];
    if (::pipe(out) != 0) {
        return 2;
    }
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0) {
        return 2;
    }
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(argv[1]) != 0) {
            std::_Exit(127);
        }
        ::execvp(argv[3], argv + 3);
        std::_Exit(127);
    }
    ::close(out[1]);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            if (keep && ::write(STDOUT_FILENO, buffer, static_cast<std::size_t>(got)) != got) {
                return 2;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return 2;
        }
    }
    const double seconds = now() - start;
    std::printf("RESULT %d %.9f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
                usage.ru_maxrss);
    return 0;
}
