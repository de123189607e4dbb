// Names come from a file anyone can edit, so what reaches the terminal is only printable
// UTF-8; everything else is shown as a placeholder and the bytes in memory stay as they are.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Marks that combine with the character before them and take no column of their own.
constexpr Range COMBINING[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x0900, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948},
    {0x094D, 0x094D}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// East Asian wide and full-width characters, which take two columns.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool inRanges(char32_t c, const Range (&ranges)[N]) {
    for (const Range& r : ranges) {
        if (c >= r.first && c <= r.last) {
            return true;
        }
    }
    return false;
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
    const int columns = inRanges(c, COMBINING) ? 0 : (inRanges(c, WIDE) ? 2 : 1);
    return {length, true, columns};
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
