/*
 * Recognises how an input's bytes hold text and turns them into UTF-8. The result of textFormOf
 * selects the byte order in appendUtf16AsUtf8, and that of charsetNamed selects the path through
 * asUtf8, which converts only where the bytes can't stand as they are. Each conversion to UTF-8
 * ends in appendCodePoint. The append functions add to what `out` holds already, whereas asUtf8
 * empties its scratch before it writes there.
 */
#include "exchange/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "store/ascii_text.h"

namespace {

// The ranges are those that one, two, three and four bytes can hold: 0x20AC is below 0x10000 and
// gives E2 82 AC. Surrogates and values past 0x10FFFF are not checked here, so callers have to
// keep them out.
void appendCodePoint(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr std::uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Windows-1252 at 0x80-0x9F; the unassigned places keep their own value.
constexpr std::array<std::uint16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The mask holds the top bit of each of a word's eight bytes, so one test finds a byte of 0x80 or
// more among them.
bool isAscii(std::string_view bytes) {
    return !anyWord(bytes, [](std::uint64_t word) { return (word & 0x8080808080808080ULL) != 0; });
}

// Gives -1 for a character that is no hex digit, which callers must test before they compute with
// the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

TextForm textFormOf(std::string_view bytes) {
    // Read as unsigned, since a plain char may be signed and 0xFF would then compare as -1.
    const auto byte = [bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        return TextForm::Utf16LittleEndian;
    }
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        return TextForm::Utf16BigEndian;
    }
    // Without a mark the guess needs two whole units, so a shorter text stays Bytes.
    if (bytes.size() < 4) {
        return TextForm::Bytes;
    }
    // Zero is excluded so that a run of zero bytes does not pass for UTF-16. 41 00 42 00 is taken
    // as little-endian, 00 41 00 42 as big-endian.
    const auto ascii = [](unsigned char value) { return value != 0 && value < 0x80; };
    if (ascii(byte(0)) && byte(1) == 0 && ascii(byte(2)) && byte(3) == 0) {
        return TextForm::Utf16LittleEndian;
    }
    if (byte(0) == 0 && ascii(byte(1)) && byte(2) == 0 && ascii(byte(3))) {
        return TextForm::Utf16BigEndian;
    }
    return TextForm::Bytes;
}

std::string_view textFormName(TextForm form) {
    switch (form) {
        case TextForm::Utf16LittleEndian:
            return "UTF-16LE";
        case TextForm::Utf16BigEndian:
            return "UTF-16BE";
        case TextForm::Bytes:
            break;
    }
    return {};
}

void appendUtf16AsUtf8(std::string_view bytes, TextForm form, std::string& out) {
    const bool bigEndian = form == TextForm::Utf16BigEndian;
    const auto unitAt = [bytes, bigEndian](std::size_t at) -> std::uint32_t {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    // A unit of two bytes gives at most three bytes of UTF-8, and a surrogate pair gives four for
    // its four.
    out.reserve(out.size() + bytes.size() / 2 * 3);
    std::size_t at = 0;
    for (; at + 2 <= bytes.size(); at += 2) {
        const std::uint32_t unit = unitAt(at);
        if (unit < 0xD800 || unit > 0xDFFF) {
            appendCodePoint(unit, out);
            continue;
        }
        // A high surrogate and the low one after it make one code point past U+FFFF.
        if (unit <= 0xDBFF && at + 4 <= bytes.size()) {
            const std::uint32_t low = unitAt(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of two below,
                // with the loop's own, passes both units.
                appendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
                at += 2;
                continue;
            }
        }
        // Only the lone surrogate is used up; the unit after it is read on its own, so D83D 0041
        // gives U+FFFD and then "A".
        appendCodePoint(REPLACEMENT_CHARACTER, out);
    }
    if (at < bytes.size()) {
        appendCodePoint(REPLACEMENT_CHARACTER, out);
    }
}

NamedCharset charsetNamed(std::string_view name) {
    name = trimmedBlanks(name);
    if (equalsIgnoringCase(name, "UTF-8") || equalsIgnoringCase(name, "UTF8") ||
        equalsIgnoringCase(name, "US-ASCII") || equalsIgnoringCase(name, "ASCII")) {
        return NamedCharset::Utf8;
    }
    if (equalsIgnoringCase(name, "ISO-8859-1") || equalsIgnoringCase(name, "ISO8859-1") ||
        equalsIgnoringCase(name, "LATIN1") || equalsIgnoringCase(name, "ISO_8859-1")) {
        return NamedCharset::Latin1;
    }
    if (equalsIgnoringCase(name, "WINDOWS-1252") || equalsIgnoringCase(name, "CP1252")) {
        return NamedCharset::Windows1252;
    }
    return NamedCharset::Unnamed;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = at + bytes.size();
    while (at < end) {
        // Eight ASCII bytes at once: the common case of names and numbers.
        if (end - at >= 8) {
            // Copied with memcpy because `at` may be unaligned for a 64-bit read. The mask is the
            // same in every byte, so byte order does not matter.
            std::uint64_t block;
            std::memcpy(&block, at, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length;
        // The smallest code point that needs this length; a smaller result means an overlong form.
        std::uint32_t lowest;
        std::uint32_t code;
        // C0 and C1 could only start overlong forms, 80 to BF only continue a sequence, and F5
        // upwards would pass U+10FFFF, so none of them is accepted as a lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Must come before the loop below, which reads `length` bytes from `at`.
        if (end - at < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (at[i] & 0x3F);
        }
        // E0 80 80 gives 0, below 0x800; ED A0 80 gives the surrogate D800; F4 90 80 80 gives
        // 0x110000. All three are refused.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

void appendLatin1AsUtf8(std::string_view bytes, std::string& out) {
    for (const char byte : bytes) {
        appendCodePoint(static_cast<unsigned char>(byte), out);
    }
}

void appendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // The range test also keeps the index within the table's 32 places.
        appendCodePoint(value >= 0x80 && value < 0xA0 ? WINDOWS_1252_HIGH[value - 0x80] : value,
                        out);
    }
}

std::string_view asUtf8(std::string_view bytes, NamedCharset charset, std::string& scratch) {
    bool readAsWindows1252 = false;
    return asUtf8(bytes, charset, scratch, readAsWindows1252);
}

// A returned view points into either `bytes` or `scratch`, so it holds only as long as that one
// stays unchanged. `bytes` must not itself lie in `scratch`, which is cleared before the
// conversion reads it.
std::string_view asUtf8(std::string_view bytes, NamedCharset charset, std::string& scratch,
                        bool& readAsWindows1252) {
    // ASCII bytes mean the same in all the sets handled here, so the charset need not be looked
    // at.
    if (isAscii(bytes)) {
        return bytes;
    }
    scratch.clear();
    switch (charset) {
        case NamedCharset::Latin1:
            appendLatin1AsUtf8(bytes, scratch);
            return scratch;
        case NamedCharset::Windows1252:
            appendWindows1252AsUtf8(bytes, scratch);
            return scratch;
        case NamedCharset::Utf8:
        case NamedCharset::Unnamed:
            if (isValidUtf8(bytes)) {
                return bytes;
            }
            // A lone E9 before a plain letter is not valid UTF-8, so it is read as U+00E9 and
            // becomes C3 A9. Text declared as Windows-1252 returns earlier and leaves the flag
            // alone.
            readAsWindows1252 = true;
            appendWindows1252AsUtf8(bytes, scratch);
            return scratch;
    }
    return bytes;
}

void appendQuotedPrintableDecoded(std::string_view encoded, std::string& out) {
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '=' && i + 2 < encoded.size()) {
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        // Only the "=" is passed over when no two digits follow, and reading goes on right after
        // it: "==41" gives "=A".
        out.push_back(encoded[i]);
    }
}
