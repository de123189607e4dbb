// A small shell with job control, for the tests that stop the program with Ctrl+Z.
#pragma once

#include <string_view>

namespace e2e {

inline constexpr std::string_view JOB_STOPPED_NOTICE = "\r\n[job stopped]\r\n";

// Runs in a child that leads a session with the terminal as its controlling terminal: starts
// the program (argv, envp) as a job in a process group of its own, in the terminal's
// foreground. When the job stops, the shell takes the terminal back, writes
// JOB_STOPPED_NOTICE and reads lines until "fg", which gives the terminal back to the job
// and continues it. When the job ends, the shell ends the same way.
[[noreturn]] void runAsJobOfAShell(char* const* argv, char* const* envp);

}  // namespace e2e
