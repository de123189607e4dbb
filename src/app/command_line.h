// The two arguments the program answers: --help and --version. Every other argument is
// ignored, and the contact book starts as usual.
#pragma once

#include <optional>
#include <string>

// The text that answers the program's first argument, or nothing when the contact book is
// to start.
std::optional<std::string> answerToArguments(int argc, const char* const* argv);
