// The one queue of bytes from a standard input that gives bytes (a terminal, a pipe, a
// file): the key reader and the line reader of the forms both take from its front, so
// nothing is read twice or out of order. Each platform fills it; reading it is the same on
// every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/platform_console.h"

struct InputQueue {
    std::string bytes;
    std::size_t front = 0;  // bytes before it are taken
    bool ended = false;     // the input is at its end: no byte comes any more
    // Inside an escape sequence too long to be a key, whose rest is being skipped.
    bool skippingSequence = false;
};

// How a wait for more input ended.
enum class InputWait { Arrived, Ended, WokenUp, TimedOut };

inline constexpr int WAIT_FOR_EVER = -1;

// How long the rest of an escape sequence may take to come before the bytes so far count
// as keys of their own (a lone Esc).
inline constexpr int ESCAPE_WAIT_MS = 50;

// A platform's way of adding to `bytes` what arrives within `timeoutMs` (WAIT_FOR_EVER:
// waits until something does). With `watchWakeUps`, a change of the screen also ends the
// wait (WokenUp).
using FillInputQueue = InputWait (*)(std::string& bytes, int timeoutMs, bool watchWakeUps);

// The bytes not yet taken.
std::string_view queuedInput(const InputQueue& queue);
void takeQueuedInput(InputQueue& queue, std::size_t count);

// The next key the bytes give, through the terminal key decoder; KEY_SCREEN_CHANGED when
// the screen changed while no byte waited; KEY_INPUT_ENDED at the end of input.
KeyPress readQueuedKey(InputQueue& queue, FillInputQueue fill);

// The bytes up to and including the next line feed, a CR LF given as LF; what is left
// before the end of input when no line feed comes; empty at the end of input.
std::string readQueuedLine(InputQueue& queue, FillInputQueue fill);
