// Running the program without a terminal, and what every run of it gets.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds DEFAULT_TIMEOUT = 10s;

// Runs `binary` in `workDir` with standard input, output and error all pipes (no terminal
// at all): writes `input` and ends standard input, then collects the output until the
// program ends. Kills the program with SIGKILL when it is not done within the timeout.
using PipedRun = proc::Run;
// `environment` adds variables (NAME=VALUE) to those every run gets, or sets them anew.
PipedRun runPiped(const std::string& binary, const std::string& workDir, std::string_view input,
                  std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
                  const std::vector<std::string>& environment = {});

// The same, for the program given `arguments` (a command for scripts, say), with nothing on
// standard input.
PipedRun runPipedWith(const std::string& binary, const std::string& workDir,
                      const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

// `base` with the variables of `settings` (NAME=VALUE) added or set anew.
std::vector<std::string> withVariables(std::vector<std::string> base,
                                       const std::vector<std::string>& settings);

// The environment every run gets.
std::vector<std::string> programEnvironment(const std::string& workDir);

// The Windows program the tests run instead of the POSIX one, under wine: named by
// CONTACTBOOK_E2E_WINDOWS_PROGRAM, with the wine runner CONTACTBOOK_E2E_WINE_RUN. Empty when
// the tests run the POSIX program.
std::string windowsProgram();
inline bool runningUnderWine() {
    return !windowsProgram().empty();
}

// The command line that starts `binary` with `arguments`: the Windows program through the
// wine runner.
std::vector<std::string> programCommand(const std::string& binary,
                                        const std::vector<std::string>& arguments = {});

// The failure message the program writes on standard error when the file at `path` (a
// path of this machine's) cannot be read or saved: "File could not be opened" and the line
// that names the file and the reason. The Windows program under wine names the file by its
// Windows path (drive Z:) and gives the system's own text, whatever it says; the POSIX one
// gives `posixReason`.
std::string expectedFailureMessage(const std::string& path, const std::string& posixReason,
                                   const std::string& actual);

// What `list` printed, a line a contact with its tabs shown as "|", sorted: the book's
// contacts whatever their order.
std::vector<std::string> listedLines(const std::string& listOutput);

// Bytes shown with C escapes, for failure messages.
std::string escapeBytes(std::string_view bytes);

}  // namespace e2e
