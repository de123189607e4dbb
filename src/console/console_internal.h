// What tests and benchmarks reach inside the console layer; the screens never use it.
#pragma once

#include <cstdint>

// Whether standard output is taken for a terminal (looked up at start-up). A test that
// catches the output in a string says which it is to stand for.
bool outputIsTerminal();
void setOutputIsTerminal(bool terminal);

// Looks standard output up again; for a caller that has just pointed it somewhere else.
void lookUpOutputHandle();

// Holds the output in one buffer that reaches the terminal in one write per flush, as
// startConsole does; for a benchmark that measures screens without taking the terminal.
void holdOutputForOneWrite();

// What has gone to the terminal since start-up: for measuring the cost of a screen.
struct ConsoleOutputStats {
    std::uint64_t writes;
    std::uint64_t bytes;
};
ConsoleOutputStats consoleOutputStats();
