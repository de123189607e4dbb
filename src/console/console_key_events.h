// The Windows console reports each key as an event: the virtual key, the character it types
// (a UTF-16 unit, or none) and the modifier keys held. This turns those events into the key
// presses the screens and the forms take, the same a terminal's bytes give for the same key:
// characters as their UTF-8 bytes, and the keys without a character through the one table
// of named keys. Pure, so that it is tested on every platform.
#pragma once

#include <cstdint>
#include <vector>

#include "console/platform_console.h"

// A key event's fields, with the console's values.
struct ConsoleKeyEvent {
    bool keyDown;
    std::uint16_t repeatCount;
    std::uint16_t virtualKey;
    char16_t character;  // 0 when the key types none
    std::uint32_t modifiers;
};

// The console's virtual key numbers and modifier flags that the mapping looks at.
namespace console_keys {
inline constexpr std::uint16_t BACKSPACE = 0x08;
inline constexpr std::uint16_t TAB = 0x09;
inline constexpr std::uint16_t RETURN = 0x0D;
inline constexpr std::uint16_t ALT = 0x12;
inline constexpr std::uint16_t ESCAPE = 0x1B;
inline constexpr std::uint16_t PAGE_UP = 0x21;
inline constexpr std::uint16_t PAGE_DOWN = 0x22;
inline constexpr std::uint16_t END = 0x23;
inline constexpr std::uint16_t HOME = 0x24;
inline constexpr std::uint16_t LEFT = 0x25;
inline constexpr std::uint16_t UP = 0x26;
inline constexpr std::uint16_t RIGHT = 0x27;
inline constexpr std::uint16_t DOWN = 0x28;
inline constexpr std::uint16_t INSERT = 0x2D;
inline constexpr std::uint16_t DELETE_KEY = 0x2E;
inline constexpr std::uint16_t LETTER_A = 0x41;
inline constexpr std::uint16_t LETTER_Z = 0x5A;
inline constexpr std::uint16_t F1 = 0x70;
inline constexpr std::uint16_t F24 = 0x87;

inline constexpr std::uint32_t MODIFIER_RIGHT_ALT = 0x0001;
inline constexpr std::uint32_t MODIFIER_LEFT_ALT = 0x0002;
inline constexpr std::uint32_t MODIFIER_RIGHT_CTRL = 0x0004;
inline constexpr std::uint32_t MODIFIER_LEFT_CTRL = 0x0008;
inline constexpr std::uint32_t MODIFIER_SHIFT = 0x0010;
}  // namespace console_keys

// What one reader of key events keeps between events: the first half of a character that
// the console sends as two UTF-16 units in two events.
struct ConsoleKeyState {
    char16_t highSurrogate = 0;
};

// Appends to `presses` what the event gives, once for each repeat of the key:
// - a key released gives nothing, except the release of Alt that ends a character typed
//   as Alt and digits, which gives that character;
// - the arrows, Home, End, Page Up and Down, Ins, Del and F1 to F10 give their prefix and
//   code, whatever modifiers are held; other keys without a character give nothing;
// - Esc gives KEY_ESC; Shift+Tab gives nothing, as a terminal's back-tab does;
// - a character gives its UTF-8 bytes, Backspace's 127 from Ctrl+Backspace given as
//   KEY_BACKSPACE; with Alt (and no Ctrl, since Ctrl+Alt is AltGr) held it comes after
//   KEY_ESC, as a terminal sends Alt with a key;
// - Ctrl with a letter that the console gave no character for gives its control code.
void appendKeyPresses(const ConsoleKeyEvent& event, ConsoleKeyState& state,
                      std::vector<KeyPress>& presses);
