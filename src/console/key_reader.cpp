// The screens' key reader: one key code per call, as the console's unbuffered key read
// gives them. An extended key gives its prefix first and its own code on the next call.
#include <optional>

#include "console/console.h"
#include "console/platform_console.h"

namespace {

// The own code of the extended key whose prefix the last call gave.
std::optional<int> pendingOwnCode;

}  // namespace

int readKey() {
    flushConsole();
    if (pendingOwnCode) {
        const int code = *pendingOwnCode;
        pendingOwnCode.reset();
        return code;
    }
    const KeyPress key = readKeyPress();
    if (key.prefix != NO_KEY_PREFIX) {
        pendingOwnCode = key.code;
        return key.prefix;
    }
    return key.code;
}
