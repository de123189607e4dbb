// Whole processes, each run and timed by the small runner program (process_runner.cpp):
// the contact book with keys piped in and its output piped out, and the yardsticks (wc,
// grep) the same way.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ProcessRun {
    bool ok = false;     // started and ended with status 0 (or 1 for grep without a match)
    int status = -1;     // exit status, or -1 when killed or not started
    double seconds = 0;  // from the fork to the end of wait4, as the runner measured it
    double peakMiB = 0;  // ru_maxrss of the process, as wait4 reports it
    std::string output;  // its standard output, when asked for
};

// Runs `argv` (argv[0] looked up in PATH unless it holds a slash) in `directory` with the
// environment `environment` (this process's own when empty), `input` on standard input
// and standard output read through a pipe. `keepOutput` keeps the output.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& input, bool keepOutput = false,
                      const std::vector<std::string>& environment = {});

// This process's environment with LC_ALL=C.
std::vector<std::string> plainLocaleEnvironment();

// The built contact book.
const char* programPath();

}  // namespace bench
