// The width of every code point on screen against the C library's wcwidth, which terminals
// on POSIX count by too. Where the two differ on purpose, the difference is listed below
// with its reason; any other difference is a fault.
#include <gtest/gtest.h>

#include <locale.h>
#include <wchar.h>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

std::string utf8(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

std::string codePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// A range of code points whose width differs from wcwidth's in the same way, and why.
struct KnownDifference {
    char32_t first;
    char32_t last;
    int libc;  // what wcwidth says; -1 is "not printable"
    int shown;
    const char* reason;
};

const KnownDifference KNOWN_DIFFERENCES[] = {
    // Shown as the placeholder, one column, since they could move the cursor or reorder the
    // row.
    {0x0000, 0x0000, 0, 1, "NUL is a control character, shown as ?"},
    {0x0001, 0x001F, -1, 1, "C0 control characters are shown as ?"},
    {0x007F, 0x009F, -1, 1, "DEL and the C1 control characters are shown as ?"},
    {0x2028, 0x2029, -1, 1, "the line and paragraph separators are shown as ?"},
    {0x202A, 0x202E, 0, 1, "the bidirectional embeddings and overrides are shown as ?"},
    {0x2066, 0x2069, 0, 1, "the bidirectional isolates are shown as ?"},

    // utf8proc gives no format character a column; the C library gives these Arabic,
    // Syriac and Kaithi signs, drawn across the digits that follow them, one.
    {0x0600, 0x0605, 1, 0, "Arabic number signs"},
    {0x06DD, 0x06DD, 1, 0, "Arabic end of ayah"},
    {0x070F, 0x070F, 1, 0, "Syriac abbreviation mark"},
    {0x0890, 0x0891, 1, 0, "Arabic pound and piastre marks above"},
    {0x08E2, 0x08E2, 1, 0, "Arabic disputed end of ayah"},
    {0x110BD, 0x110BD, 1, 0, "Kaithi number sign"},
    {0x110CD, 0x110CD, 1, 0, "Kaithi number sign above"},

    // East Asian widths the two count otherwise.
    {0x302E, 0x302F, 2, 1, "Hangul tone marks: wide spacing marks, one column as any mark"},
    {0x16FF0, 0x16FF1, 2, 1, "Vietnamese reading marks: wide spacing marks, one column"},
    {0x3248, 0x324F, 2, 1, "circled numbers on black squares: ambiguous width, narrow here"},
    {0x4DC0, 0x4DFF, 2, 1, "Yijing hexagrams: neutral width; the C library's wide CJK ranges"},

    // Unicode 15.0, which utf8proc 2.8 knows and the C library (glibc 2.36, Unicode 14.0)
    // does not yet.
    {0x0ECE, 0x0ECE, -1, 0, "Lao yamakkan, a combining mark"},
    {0x10EFD, 0x10EFF, -1, 0, "Arabic small low word marks, combining"},
    {0x11241, 0x11241, -1, 0, "Khojki vowel sign, combining"},
    {0x11F00, 0x11F42, -1, 0, "Kawi signs, combining"},
    {0x13439, 0x13455, -1, 0, "Egyptian hieroglyph format controls and modifiers"},
    {0x1E08F, 0x1E08F, -1, 0, "combining Cyrillic small letter"},
    {0x1E4EC, 0x1E4EF, -1, 0, "Nag Mundari signs, combining"},
    {0x1B132, 0x1B155, -1, 2, "small kana ko, wide"},
    {0x1F6DC, 0x1FAF8, -1, 2, "the emoji of Unicode 15.0, wide"},
    {0x2B739, 0x2B739, -1, 2, "a CJK unified ideograph of extension B, wide"},
    {0x31350, 0x323AF, -1, 2, "CJK unified ideographs extension H, wide"},

    // The C library has no width for a code point it does not know (unassigned, a
    // noncharacter, or newer than its tables); the terminal draws one column for it, a
    // box or a replacement, and so it is shown as it is, in one column.
    {0x0000, 0x10FFFF, -1, 1, "unknown to the C library"},
};

// The first known difference that explains `libc` against `shown` at `c`, or none.
const KnownDifference* explanation(char32_t c, int libc, int shown) {
    for (const KnownDifference& known : KNOWN_DIFFERENCES) {
        if (c >= known.first && c <= known.last && libc == known.libc && shown == known.shown) {
            return &known;
        }
    }
    return nullptr;
}

// wcwidth as the C library counts in the C.UTF-8 locale, for this thread only.
class CUtf8Locale {
  public:
    CUtf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (locale_ != locale_t{}) {
            previous_ = uselocale(locale_);
        }
    }
    ~CUtf8Locale() {
        if (locale_ != locale_t{}) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    CUtf8Locale(const CUtf8Locale&) = delete;
    CUtf8Locale& operator=(const CUtf8Locale&) = delete;
    bool ready() const { return locale_ != locale_t{}; }

  private:
    locale_t locale_;
    locale_t previous_ = locale_t{};
};

TEST(CharacterWidths, EveryCodePointAsWcwidthCountsItOrAKnownDifference) {
    CUtf8Locale locale;
    ASSERT_TRUE(locale.ready()) << "the C.UTF-8 locale is missing";
    ASSERT_EQ(wcwidth(static_cast<wchar_t>(0x4E00)), 2) << "wcwidth does not count in UTF-8";

    std::vector<int> uses(std::size(KNOWN_DIFFERENCES), 0);
    // Unexplained differences, one message for each run of neighbours that differ alike.
    struct Run {
        char32_t first;
        char32_t last;
        int libc;
        int shown;
    };
    std::vector<Run> unexplained;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;  // surrogates are no characters: UTF-8 cannot hold them
        }
        const int libc = wcwidth(static_cast<wchar_t>(c));
        const int shown = displayColumns(utf8(c));
        if (libc == shown) {
            continue;
        }
        if (const KnownDifference* known = explanation(c, libc, shown)) {
            ++uses[static_cast<std::size_t>(known - KNOWN_DIFFERENCES)];
            continue;
        }
        if (!unexplained.empty() && unexplained.back().last + 1 == c &&
            unexplained.back().libc == libc && unexplained.back().shown == shown) {
            unexplained.back().last = c;
        } else {
            unexplained.push_back({c, c, libc, shown});
        }
    }
    for (const Run& run : unexplained) {
        ADD_FAILURE() << codePointName(run.first)
                      << (run.last != run.first ? " to " + codePointName(run.last) : "")
                      << ": wcwidth " << run.libc << ", shown in " << run.shown << " columns";
    }
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const KnownDifference& known = KNOWN_DIFFERENCES[i];
        EXPECT_GT(uses[i], 0) << "no code point differs any more as listed: "
                              << codePointName(known.first) << " to " << codePointName(known.last)
                              << " (" << known.reason << ")";
    }
}

}  // namespace
