// The keys that send no character of their own, and the codes the screens get for each: one
// table for every platform, so that a terminal's escape sequence and a console's key event
// for the same key give the same codes. A key with Shift, Ctrl or Alt held gives what the
// key gives alone.
#pragma once

#include <optional>

#include "console/platform_console.h"

enum class NamedKey {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
};

// The prefix and own code of the key: EXTENDED_KEY_PREFIX for the arrows and the editing
// keys, FUNCTION_KEY_PREFIX and 59 to 68 for F1 to F10.
KeyPress keyPressFor(NamedKey key);

// The function key with this number, for 1 to 10; nothing for any other, which no screen
// knows (F11 and F12 among them).
std::optional<NamedKey> functionKey(int number);
