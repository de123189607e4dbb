// The codes of the keys without a character, as the screens know them from the console.
#include "console/named_keys.h"

#include "console/console.h"

namespace {

// HOME and END hold the same values as KEY_HOME and KEY_END in line_editor.h. The line editor
// compares with those, so a change here alone would stop both keys from moving its cursor.
constexpr int HOME = 71;
constexpr int PAGE_UP = 73;
constexpr int END = 79;
constexpr int PAGE_DOWN = 81;
constexpr int INSERT = 82;
constexpr int F1 = 59;

KeyPress extended(int code) {
    return {EXTENDED_KEY_PREFIX, code};
}

}  // namespace

KeyPress keyPressFor(NamedKey key) {
    switch (key) {
        case NamedKey::Up:
            return extended(KEY_UP);
        case NamedKey::Down:
            return extended(KEY_DOWN);
        case NamedKey::Left:
            return extended(KEY_LEFT);
        case NamedKey::Right:
            return extended(KEY_RIGHT);
        case NamedKey::Home:
            return extended(HOME);
        case NamedKey::End:
            return extended(END);
        case NamedKey::PageUp:
            return extended(PAGE_UP);
        case NamedKey::PageDown:
            return extended(PAGE_DOWN);
        case NamedKey::Insert:
            return extended(INSERT);
        case NamedKey::Delete:
            return extended(KEY_DEL);
        default:
            break;
    }
    // F1 to F10 stand in a row in NamedKey, so the distance from F1 gives the code: F10 gives 59 +
    // 9 = 68. A key of another kind needs its own case above.
    return {FUNCTION_KEY_PREFIX, F1 + (static_cast<int>(key) - static_cast<int>(NamedKey::F1))};
}

std::optional<NamedKey> functionKey(int number) {
    if (number < 1 || number > 10) {
        return std::nullopt;
    }
    // Number 3 gives F1 + 2, which is F3.
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + number - 1);
}
