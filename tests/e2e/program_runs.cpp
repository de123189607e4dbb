/*
 * Prepares and starts runs of the contact book program for the tests, and puts its output into
 * forms they can compare. The run functions fill a proc::Launch from programCommand and
 * programEnvironment and hand it to proc::runToEnd. Whether the Windows program is under test is
 * read from the environment at each call, not stored, and it affects the command, the variables
 * and the expected failure message alike.
 */
#include "program_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

PipedRun runPiped(const std::string& binary, const std::string& workDir, std::string_view input,
                  std::chrono::milliseconds timeout, const std::vector<std::string>& environment) {
    proc::Launch launch;
    launch.argv = programCommand(binary);
    launch.environment = withVariables(programEnvironment(workDir), environment);
    launch.workDir = workDir;
    return proc::runToEnd(launch, input, timeout);
}

PipedRun runPipedWith(const std::string& binary, const std::string& workDir,
                      const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout) {
    proc::Launch launch;
    launch.argv = programCommand(binary, arguments);
    launch.environment = programEnvironment(workDir);
    launch.workDir = workDir;
    return proc::runToEnd(launch, "", timeout);
}

std::vector<std::string> programEnvironment(const std::string& workDir) {
    // The list starts from fixed values instead of the tests' own environment, so a locale or
    // CONTACTBOOK_REGION set on the machine is not in it; anything else a run needs must be added
    // here.
    std::vector<std::string> environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin",
                                            "HOME=" + workDir};
    // Sanitizer settings are carried over by name, since an instrumented program would otherwise
    // run with its defaults.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    if (runningUnderWine()) {
        // Wine shows UTF-8 only in a UTF-8 locale; its prefix lies outside the test folders.
        environment.push_back("LANG=C.UTF-8");
        for (const char* name : {"CONTACTBOOK_WINE_HOME", "TMPDIR"}) {
            if (const char* value = std::getenv(name)) {
                environment.push_back(std::string(name) + "=" + value);
            }
        }
    }
    return environment;
}

std::vector<std::string> withVariables(std::vector<std::string> base,
                                       const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
        // The "=" stays in the name, so "LANG=fr_FR" removes "LANG=..." but not "LANGUAGE=...".
        // Each setting must contain one: without it npos + 1 wraps to 0 and the empty name matches
        // every entry.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(base, [&name](const std::string& have) { return have.starts_with(name); });
        base.push_back(setting);
    }
    return base;
}

std::string windowsProgram() {
    const char* program = std::getenv("CONTACTBOOK_E2E_WINDOWS_PROGRAM");
    // A std::string must not be built from a null pointer, so an unset variable becomes the empty
    // string that means the POSIX program.
    return program == nullptr ? std::string() : std::string(program);
}

std::vector<std::string> programCommand(const std::string& binary,
                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    // Only the very path named by the environment goes through wine; any other binary is started
    // directly.
    if (binary == windowsProgram()) {
        const char* runner = std::getenv("CONTACTBOOK_E2E_WINE_RUN");
        command.push_back(runner == nullptr ? CONTACTBOOK_WINE_RUN : runner);
    }
    command.push_back(binary);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    // Taken as unsigned, 0xc3 is above 0x7f and prints as \xc3; a signed char would be negative
    // and print with leading ff digits.
    for (unsigned char byte : bytes) {
        // Doubled so that a backslash followed by n in the output cannot be mistaken for a
        // newline.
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

std::string expectedFailureMessage(const std::string& path, const std::string& posixReason,
                                   const std::string& actual) {
    const std::string start = "File could not be opened\ncontactbook: ";
    if (!runningUnderWine()) {
        return start + path + ": " + posixReason + "\n";
    }
    std::string windowsPath = "Z:" + path;
    // For example, /tmp/a/b becomes Z:\tmp\a\b.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const std::string named = start + windowsPath + ": ";
    // Whatever reason wine gives, as long as there is one on a line of its own.
    const bool reasonGiven = actual.size() > named.size() + 1 &&
                             actual.compare(0, named.size(), named) == 0 &&
                             actual.find('\n', named.size()) == actual.size() - 1;
    // Returning actual makes the caller's equality check pass whatever the reason says; otherwise
    // the text returned shows the form that was expected.
    return reasonGiven ? actual : named + "(a reason)\n";
}

std::vector<std::string> listedLines(const std::string& listOutput) {
    std::vector<std::string> lines;
    std::istringstream in(listOutput);
    for (std::string line; std::getline(in, line);) {
        // Replaced before sorting, which affects the order: "|" sorts after letters, so "Anna|Lee"
        // comes before "Ann|Lee", and expected lists must be in that order.
        std::replace(line.begin(), line.end(), '\t', '|');
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace e2e
