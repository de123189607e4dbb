/*
 * The fork splits this into two roles: the child becomes the job and execs the program, while the
 * parent loops on waitpid and passes the terminal's foreground group back and forth. Neither
 * returns: the parent leaves with the job's exit status or signal, or with 124 when fork, waitpid
 * or reading input fails.
 */
#include "job_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace e2e {

[[noreturn]] void runAsJobOfAShell(char* const* argv, char* const* envp) {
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
        // SIGTTOU is still ignored here, inherited across the fork; with the default handling this
        // background group would be stopped by its own call.
        tcsetpgrp(STDIN_FILENO, getpid());
        // The job gets the default handling back, as a shell gives its jobs.
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) {
            ::signal(sig, SIG_DFL);
        }
        execve(argv[0], argv, envp);
        _exit(127);
    }
    // Repeated from the child because either process may run first, and the group must exist
    // before the next call names it.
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
                    // Only the exact line matches: "fgx" has length 3 and is discarded.
                    if (length == 2 && line[0] == 'f' && line[1] == 'g') {
                        break;
                    }
                    length = 0;
                } else if (length < sizeof line) {
                    line[length++] = byte;
                }
            }
            tcsetpgrp(STDIN_FILENO, job);
            // Sent after the terminal is handed over, so the job does not wake in the background;
            // the negative id reaches its whole group.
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
            // A blocked signal would stay pending and the exit below would replace it.
            sigprocmask(SIG_UNBLOCK, &all, nullptr);
            kill(getpid(), WTERMSIG(status));
            _exit(125);
        }
    }
}

}  // namespace e2e
