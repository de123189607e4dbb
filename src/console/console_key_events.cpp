// Key events of the Windows console into the key presses the screens take.
#include "console/console_key_events.h"

#include <optional>

#include "console/console.h"
#include "console/named_keys.h"

namespace {

using namespace console_keys;

// Looks at the virtual key alone, so held modifiers make no difference; an empty result sends
// appendOnePress on to its other cases.
std::optional<NamedKey> namedKeyFor(std::uint16_t virtualKey) {
    switch (virtualKey) {
        case UP:
            return NamedKey::Up;
        case DOWN:
            return NamedKey::Down;
        case LEFT:
            return NamedKey::Left;
        case RIGHT:
            return NamedKey::Right;
        case HOME:
            return NamedKey::Home;
        case END:
            return NamedKey::End;
        case PAGE_UP:
            return NamedKey::PageUp;
        case PAGE_DOWN:
            return NamedKey::PageDown;
        case INSERT:
            return NamedKey::Insert;
        case DELETE_KEY:
            return NamedKey::Delete;
        default:
            return std::nullopt;
    }
}

bool isFunctionKey(std::uint16_t virtualKey) {
    return virtualKey >= F1 && virtualKey <= F24;
}

// True when at least one of the flags in `keys` is set, so a left and a right modifier can be
// asked about together.
bool held(std::uint32_t modifiers, std::uint32_t keys) {
    return (modifiers & keys) != 0;
}

void appendByte(std::vector<KeyPress>& presses, unsigned byte) {
    // Backspace reaches the screens as one code, whichever of its two bytes a key gives.
    presses.push_back({NO_KEY_PREFIX, byte == 127 ? KEY_BACKSPACE : static_cast<int>(byte)});
}

// Each UTF-8 byte becomes a key press of its own, lead byte first: U+20AC gives 0xE2, 0x82, 0xAC.
// completeCharacter never hands on half of a surrogate pair, so none is encoded here.
void appendUtf8(std::vector<KeyPress>& presses, char32_t c) {
    if (c < 0x80) {
        appendByte(presses, static_cast<unsigned>(c));
    } else if (c < 0x800) {
        appendByte(presses, 0xC0 | (c >> 6));
        appendByte(presses, 0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        appendByte(presses, 0xE0 | (c >> 12));
        appendByte(presses, 0x80 | ((c >> 6) & 0x3F));
        appendByte(presses, 0x80 | (c & 0x3F));
    } else {
        appendByte(presses, 0xF0 | (c >> 18));
        appendByte(presses, 0x80 | ((c >> 12) & 0x3F));
        appendByte(presses, 0x80 | ((c >> 6) & 0x3F));
        appendByte(presses, 0x80 | (c & 0x3F));
    }
}

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The character a UTF-16 unit completes, if it completes one.
std::optional<char32_t> completeCharacter(char16_t unit, ConsoleKeyState& state) {
    // A first half types nothing yet. It replaces an earlier one still waiting, which is then
    // lost.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        state.highSurrogate = unit;
        return std::nullopt;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const char16_t high = state.highSurrogate;
        state.highSurrogate = 0;
        // A second half with no first half before it still gives one visible character.
        if (high == 0) {
            return REPLACEMENT_CHARACTER;
        }
        // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
               (static_cast<char32_t>(unit) - 0xDC00);
    }
    // An ordinary unit drops a waiting first half, so a later second half cannot pair with it
    // across this character.
    state.highSurrogate = 0;
    return static_cast<char32_t>(unit);
}

// What one press of the key gives.
void appendOnePress(const ConsoleKeyEvent& event, char32_t character,
                    std::vector<KeyPress>& presses) {
    if (const std::optional<NamedKey> key = namedKeyFor(event.virtualKey)) {
        presses.push_back(keyPressFor(*key));
        return;
    }
    if (isFunctionKey(event.virtualKey)) {
        // Function keys count from 1, so 0x70 asks for key 1 and 0x79 for key 10; one without a
        // named key gives nothing.
        if (const std::optional<NamedKey> key = functionKey(event.virtualKey - F1 + 1)) {
            presses.push_back(keyPressFor(*key));
        }
        return;
    }
    // Decided before the Alt prefix below, so Alt+Esc gives one KEY_ESC, not two.
    if (event.virtualKey == ESCAPE) {
        presses.push_back({NO_KEY_PREFIX, KEY_ESC});
        return;
    }
    if (event.virtualKey == TAB && held(event.modifiers, MODIFIER_SHIFT)) {
        return;
    }
    const bool ctrl = held(event.modifiers, MODIFIER_LEFT_CTRL | MODIFIER_RIGHT_CTRL);
    const bool alt = held(event.modifiers, MODIFIER_LEFT_ALT | MODIFIER_RIGHT_ALT);
    // Letters map to 1 to 26: Ctrl+E is 0x45 - 0x41 + 1 = 5, which is KEY_CTRL_E.
    if (character == 0 && ctrl && event.virtualKey >= LETTER_A && event.virtualKey <= LETTER_Z) {
        character = event.virtualKey - LETTER_A + 1;
    }
    if (character == 0) {
        return;
    }
    if (alt && !ctrl) {
        presses.push_back({NO_KEY_PREFIX, KEY_ESC});
    }
    appendUtf8(presses, character);
}

}  // namespace

void appendKeyPresses(const ConsoleKeyEvent& event, ConsoleKeyState& state,
                      std::vector<KeyPress>& presses) {
    // Releases leave here before `state` is touched, so one arriving between the two halves of a
    // character does not part them.
    if (!event.keyDown && event.virtualKey != ALT) {
        return;
    }
    char32_t character = 0;
    if (event.character != 0) {
        // Done once per event, outside the repeat loop: completing a pair clears the waiting half,
        // so a second pass would give the replacement character.
        const std::optional<char32_t> completed = completeCharacter(event.character, state);
        if (!completed) {
            return;  // the first half of a character; the second comes in the next event
        }
        character = *completed;
    }
    if (!event.keyDown) {
        // Alt and digits on the keypad: the character comes with Alt's release.
        if (event.virtualKey == ALT && character != 0) {
            // Goes straight to the encoder, so the finished character gets no KEY_ESC in front.
            appendUtf8(presses, character);
        }
        return;
    }
    // A count of 0 is taken as one press, so the key is not lost.
    const int repeats = event.repeatCount == 0 ? 1 : event.repeatCount;
    for (int i = 0; i < repeats; ++i) {
        appendOnePress(event, character, presses);
    }
}
