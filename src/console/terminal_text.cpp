// Names come from a file anyone can edit, so what reaches the terminal is only printable
// UTF-8; everything else is shown as a placeholder and the bytes in memory stay as they are.
#include <cstdint>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "console/console.h"
#include "console/line_editor.h"

namespace {

// Columns a printable code point takes, as the C library's wcwidth counts them: one code
// point at a time, with no grapheme clustering. The character data is utf8proc's, which
// follows Unicode's releases. Two kinds of character utf8proc counts otherwise than the C
// library and the terminals do: spacing marks (Devanagari's vowel signs, say) advance the
// cursor like a letter, and the Hangul vowel and final consonant jamo join the syllable
// that a leading consonant began, taking no column of their own.
int codePointColumns(char32_t c) {
    const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    if (property->category == UTF8PROC_CATEGORY_MC) {
        return 1;
    }
    if (property->boundclass == UTF8PROC_BOUNDCLASS_V ||
        property->boundclass == UTF8PROC_BOUNDCLASS_T) {
        return 0;
    }
    return static_cast<int>(property->charwidth);
}

// One character of the text: its bytes, or none when they must be replaced.
struct Decoded {
    std::size_t length;  // bytes taken from the text
    bool printable;
    int columns;
};

Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        const bool printable = lead >= 0x20 && lead != 0x7F;
        return {1, printable, 1};
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {1, false, 1};
    }
    if (at + length > text.size()) {
        return {1, false, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {1, false, 1};
        }
        c = (c << 6) | (next & 0x3F);
    }
    const bool overlong = c < smallest;
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    const bool c1Control = c >= 0x80 && c <= 0x9F;
    // Line and paragraph separators and bidirectional controls can rearrange the row.
    const bool layoutControl = (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (overlong || surrogate || c > 0x10FFFF) {
        return {1, false, 1};
    }
    if (c1Control || layoutControl) {
        return {length, false, 1};  // well-formed, so one placeholder for the character
    }
    return {length, true, codePointColumns(c)};
}

}  // namespace

std::string terminalSafeText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeAt(text, at);
        if (d.printable) {
            shown.append(text.substr(at, d.length));
        } else {
            shown.push_back(TEXT_PLACEHOLDER);
        }
        at += d.length;
    }
    return shown;
}

int displayColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeAt(text, at);
        columns += d.printable ? d.columns : 1;
        at += d.length;
    }
    return columns;
}

std::size_t characterLengthAt(std::string_view text, std::size_t at) {
    return decodeAt(text, at).length;
}

std::string fitToColumns(std::string_view text, int width) {
    std::string shown;
    int columns = 0;
    bool plain = true;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain) {
        // Printable ASCII, by far the common case: one byte a column.
        shown.assign(text);
        columns = static_cast<int>(text.size());
    } else {
        shown = terminalSafeText(text);
        columns = displayColumns(text);
    }
    if (columns < width) {
        shown.append(static_cast<std::size_t>(width - columns), ' ');
    }
    return shown;
}
