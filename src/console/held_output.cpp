#include <iostream>
#include <sstream>
#include <string>

#include "console/console_internal.h"
#include "console/platform_console.h"

namespace {

// Outlives every static object, since standard output is used until the process ends.
std::stringbuf* heldOutput = nullptr;

}  // namespace

void holdOutputForOneWrite() {
    if (heldOutput == nullptr) {
        heldOutput = new std::stringbuf(std::ios::out);
        std::cout.rdbuf(heldOutput);
    }
}

bool outputIsHeld() {
    return heldOutput != nullptr && std::cout.rdbuf() == heldOutput;
}

std::string takeHeldOutput() {
    if (!outputIsHeld()) {
        return {};
    }
    std::string pending = heldOutput->str();
    heldOutput->str({});
    return pending;
}
