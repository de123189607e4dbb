// Terminals send the arrow keys, Del and the function keys as escape sequences; the screens
// expect the console's codes for them: a prefix, then the key's own code.
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/named_keys.h"
#include "console/vt_sequences.h"

namespace {

constexpr unsigned char ESC = 0x1B;

KeyDecoding codes(std::size_t used) {
    return {true, used, {0, 0}, 0, false};
}
KeyDecoding codes(std::size_t used, int code) {
    return {true, used, {code, 0}, 1, false};
}
KeyDecoding incomplete() {
    return {false, 0, {0, 0}, 0, false};
}
// The first MAX_SEQUENCE_BYTES of a sequence that goes on: taken, and the rest skipped.
KeyDecoding overlong() {
    return {true, MAX_SEQUENCE_BYTES, {0, 0}, 0, true};
}

KeyDecoding named(std::size_t used, NamedKey key) {
    const KeyPress press = keyPressFor(key);
    return {true, used, {press.prefix, press.code}, 2, false};
}
KeyDecoding functionKey(std::size_t used, int number) {
    const std::optional<NamedKey> key = ::functionKey(number);
    return key ? named(used, *key) : codes(used);
}

// The key a final letter names, in both the CSI and the SS3 forms.
KeyDecoding byFinalLetter(std::size_t used, unsigned char final) {
    switch (final) {
        case 'A':
            return named(used, NamedKey::Up);
        case 'B':
            return named(used, NamedKey::Down);
        case 'C':
            return named(used, NamedKey::Right);
        case 'D':
            return named(used, NamedKey::Left);
        case 'H':
            return named(used, NamedKey::Home);
        case 'F':
            return named(used, NamedKey::End);
        case 'P':
            return functionKey(used, 1);
        case 'Q':
            return functionKey(used, 2);
        case 'R':
            return functionKey(used, 3);
        case 'S':
            return functionKey(used, 4);
        default:
            return codes(used);
    }
}

// The key of "ESC [ n ~" (modifiers after a ";" do not change the key).
KeyDecoding byNumber(std::size_t used, int number) {
    switch (number) {
        case 1:
        case 7:
            return named(used, NamedKey::Home);
        case 2:
            return named(used, NamedKey::Insert);
        case 3:
            return named(used, NamedKey::Delete);
        case 4:
        case 8:
            return named(used, NamedKey::End);
        case 5:
            return named(used, NamedKey::PageUp);
        case 6:
            return named(used, NamedKey::PageDown);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(used, number - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(used, number - 11);
        default:
            return codes(used);
    }
}

bool isParameter(unsigned char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool isIntermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool isFinal(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

// "ESC [" parameters, intermediates, final byte.
KeyDecoding decodeCsi(std::string_view bytes, bool inputPaused) {
    std::size_t at = 2;
    if (at < bytes.size() && bytes[at] == '[') {
        // The Linux console's function keys: ESC [ [ A to ESC [ [ E.
        if (at + 1 >= bytes.size()) {
            return inputPaused ? codes(bytes.size()) : incomplete();
        }
        const auto letter = static_cast<unsigned char>(bytes[at + 1]);
        if (letter >= 'A' && letter <= 'E') {
            return functionKey(at + 2, letter - 'A' + 1);
        }
        return codes(at + 2);
    }
    int firstNumber = -1;
    bool inFirstNumber = true;
    while (at < bytes.size()) {
        if (at >= MAX_SEQUENCE_BYTES) {
            return overlong();
        }
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (isParameter(c)) {
            if (c >= '0' && c <= '9' && inFirstNumber) {
                firstNumber = (firstNumber < 0 ? 0 : firstNumber) * 10 + (c - '0');
                if (firstNumber > 9999) {
                    firstNumber = 9999;
                }
            } else {
                inFirstNumber = false;
            }
            ++at;
        } else if (isIntermediate(c)) {
            inFirstNumber = false;
            ++at;
        } else if (isFinal(c)) {
            if (c == '~') {
                return byNumber(at + 1, firstNumber);
            }
            return byFinalLetter(at + 1, c);
        } else {
            // A byte that cannot be part of a sequence ends it; it is a key of its own.
            return codes(at);
        }
    }
    return inputPaused ? codes(bytes.size()) : incomplete();
}

// "ESC O" with an optional modifier number, then the final letter.
KeyDecoding decodeSs3(std::string_view bytes, bool inputPaused) {
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (at >= MAX_SEQUENCE_BYTES) {
            return overlong();
        }
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c >= '0' && c <= '9') {
            ++at;
            continue;
        }
        if (isFinal(c)) {
            return byFinalLetter(at + 1, c);
        }
        return codes(at);
    }
    return inputPaused ? codes(bytes.size()) : incomplete();
}

}  // namespace

KeyDecoding decodeKeyBytes(std::string_view bytes, bool inputPaused) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 127 || first == 8) {
        return codes(1, KEY_BACKSPACE);
    }
    if (first != ESC) {
        return codes(1, first);
    }
    if (bytes.size() == 1) {
        return inputPaused ? codes(1, KEY_ESC) : incomplete();
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == '[') {
        return decodeCsi(bytes, inputPaused);
    }
    if (second == 'O') {
        return decodeSs3(bytes, inputPaused);
    }
    // Esc followed by another key: the Esc key, and the other key decoded on its own.
    return codes(1, KEY_ESC);
}

KeyDecoding decodeNextKey(std::string_view bytes, bool inputPaused, bool& skipping) {
    if (skipping) {
        // The rest of an overlong sequence: its parameter and intermediate bytes and its
        // final byte. A byte that cannot be part of a sequence ends it too, and stays.
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[at]);
            if (!isParameter(c) && !isIntermediate(c)) {
                skipping = false;
                return codes(isFinal(c) ? at + 1 : at);
            }
            ++at;
        }
        return codes(at);
    }
    const KeyDecoding decoding = decodeKeyBytes(bytes, inputPaused);
    skipping = decoding.complete && decoding.restOfSequenceFollows;
    return decoding;
}
