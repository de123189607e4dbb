// Text from the contacts file on its way to the terminal: what is shown, and how wide.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console.h"

namespace {

using namespace std::string_literals;

// Checks how arbitrary bytes are made fit to show and how many terminal columns they take.
// terminalSafeText puts placeholders where bytes are control codes or broken UTF-8, displayColumns
// measures the same text, and fitToColumns pads it with blanks. Tables of byte strings run through
// loops, with a SCOPED_TRACE naming the case that fails. For broken sequences the helpers accept
// one placeholder or several, so the tests compare the column count with the length of the shown
// text instead of a fixed number.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    // Unsigned, because char may be signed: 0xC3 would then give a negative index. As 195 it picks
    // digits 12 and 3 and adds "C3 ".
    for (unsigned char c : bytes) {
        shown += digits[c >> 4];
        shown += digits[c & 15];
        shown += ' ';
    }
    return shown;
}

// What may be shown holds no control byte: no C0, no DEL, no C1 (raw or encoded).
void expectNoControls(std::string_view shown) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
        const auto c = static_cast<unsigned char>(shown[i]);
        EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte at " << i;
        // C2 is looked at with its next byte: C2 85 is an encoded C1 control, but C2 A0 is a
        // no-break space and may stay. The size check comes first so that a final C2 reads nothing
        // past the end.
        EXPECT_FALSE(c == 0xC2 && i + 1 < shown.size() &&
                     static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
            << "C1 control at " << i;
    }
}

// `shown` is `before`, then one or more placeholders, then `after`.
void expectPlaceholdersBetween(const std::string& shown, const std::string& before,
                               const std::string& after) {
    // Strictly greater demands at least one placeholder, and it stops the helper before the size
    // subtractions below could wrap round.
    ASSERT_GT(shown.size(), before.size() + after.size()) << shown;
    EXPECT_EQ(shown.substr(0, before.size()), before);
    EXPECT_EQ(shown.substr(shown.size() - after.size()), after);
    const std::string middle =
        shown.substr(before.size(), shown.size() - before.size() - after.size());
    EXPECT_EQ(middle, std::string(middle.size(), TEXT_PLACEHOLDER)) << shown;
}

TEST(TerminalText, ControlBytesBecomePlaceholders) {
    for (int c = 0; c < 32; ++c) {
        SCOPED_TRACE("byte " + std::to_string(c));
        // The s suffix makes this string concatenation instead of pointer arithmetic on a literal,
        // and byte 0 can stand inside the text.
        EXPECT_EQ(terminalSafeText("a"s + static_cast<char>(c) + "b"), "a?b");
    }
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    EXPECT_EQ(terminalSafeText("a\x7f"
                               "b"),
              "a?b");
    // Only the ESC and BEL bytes are replaced; what is left of the sequences stays as ordinary
    // characters.
    EXPECT_EQ(terminalSafeText("\x1b[2J\x1b]0;x\x07"), "?[2J?]0;x?");
}

TEST(TerminalText, C1ControlsBecomePlaceholders) {
    for (int c = 0x80; c <= 0x9F; ++c) {
        SCOPED_TRACE("C1 " + std::to_string(c));
        // A lone byte such as 0x85 is invalid UTF-8, while C2 85 is the valid encoding of U+0085;
        // neither may get through.
        const std::string raw = "a"s + static_cast<char>(c) + "b";
        const std::string encoded = "a"s + '\xC2' + static_cast<char>(c) + "b";
        for (const std::string& text : {raw, encoded}) {
            SCOPED_TRACE(hex(text));
            const std::string shown = terminalSafeText(text);
            expectNoControls(shown);
            expectPlaceholdersBetween(shown, "a", "b");
            EXPECT_EQ(displayColumns(text), static_cast<int>(shown.size()));
        }
    }
}

TEST(TerminalText, ValidUtf8IsKept) {
    const std::string texts[] = {
        "Jos\xC3\xA9",               // José
        "Zo\xC3\xAB",                // Zoë
        "\xE6\x9D\x8E\xE9\x9B\xB7",  // 李雷
        "e\xCC\x81",                 // e and a combining acute accent
        "\xC2\xA0\xC2\xA9",          // no-break space, copyright sign: not C1
        "\xF0\x9F\x98\x80",          // an emoji, four bytes
        "\xEF\xBF\xBD",              // U+FFFD
        "\xF4\x8F\xBF\xBD",          // U+10FFFD, the last code point
        "+44 20 7946 0958",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(hex(text));
        EXPECT_EQ(terminalSafeText(text), text);
    }
}

struct InvalidCase {
    const char* what;
    std::string bytes;
};

TEST(TerminalText, InvalidUtf8BecomesPlaceholders) {
    const InvalidCase cases[] = {
        {"lone continuation byte", "\xBF"},
        {"continuation bytes", "\xA0\xA1"},
        {"truncated two-byte sequence", "\xC3"},
        {"truncated three-byte sequence", "\xE6\x9D"},
        {"lead byte before an ASCII byte", "\xE6"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong slash, three bytes", "\xE0\x80\xAF"},
        {"overlong, four bytes", "\xF0\x80\x80\xAF"},
        {"overlong C1", "\xC1\x81"},
        {"surrogate", "\xED\xA0\x80"},
        {"low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FE", "\xFE"},
        {"FF", "\xFF"},
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The brackets show whether a neighbour is lost: after the lone lead byte E6, the > must
        // survive.
        const std::string text = "<" + c.bytes + ">";
        const std::string shown = terminalSafeText(text);
        expectPlaceholdersBetween(shown, "<", ">");
        // With a signed char the check below could not fail, since bytes from 0x80 up would be
        // negative.
        for (unsigned char b : shown) {
            EXPECT_LT(b, 0x80) << "byte kept from invalid text";
        }
        EXPECT_EQ(displayColumns(text), static_cast<int>(shown.size()));
    }
    // A truncated character does not take the next character with it.
    EXPECT_EQ(terminalSafeText("\xE6\x9D"
                               "a\xC3\xA9"),
              "??a\xC3\xA9");
}

// Columns are terminal cells, not bytes: é is two bytes in one cell, 李 three bytes in two.
struct ColumnsCase {
    const char* what;
    std::string text;
    int columns;
};

TEST(TerminalText, DisplayColumns) {
    const ColumnsCase cases[] = {
        {"empty", "", 0},
        {"ASCII", "Mobile", 6},
        {"José", "Jos\xC3\xA9", 4},
        {"Zoë", "Zo\xC3\xAB", 3},
        {"李雷: two wide characters", "\xE6\x9D\x8E\xE9\x9B\xB7", 4},
        {"Hangul", "\xEA\xB9\x80", 2},
        {"emoji", "\xF0\x9F\x98\x80", 2},
        {"combining mark", "e\xCC\x81", 1},
        {"two combining marks", "a\xCC\x81\xCC\xA3", 1},
        {"placeholder for a control", "a\tb", 3},
        {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 4},  // Иван
        // Emoji are wide wherever Unicode put them, also after the first blocks of them.
        {"rocket", "\xF0\x9F\x9A\x80", 2},           // U+1F680
        {"melting face", "\xF0\x9F\xAB\xA0", 2},     // U+1FAE0, Unicode 14
        {"CJK extension B", "\xF0\xA0\x80\x8B", 2},  // U+2000B
        // Per code point, with no grapheme clustering: what joins or varies takes nothing.
        {"family: three emoji joined by zero-width joiners",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 6},
        {"heart and a variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", 1},
        {"thumbs up and a skin tone, two wide code points", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4},
        {"zero-width space",
         "a\xE2\x80\x8B"
         "b",
         2},
        {"Devanagari ki: a letter and a spacing vowel sign", "\xE0\xA4\x95\xE0\xA4\xBF", 2},
        {"Hangul jamo: a leading consonant and a vowel", "\xE1\x84\x80\xE1\x85\xA1", 2},
        {"Hebrew point", "\xD7\xA9\xD7\x81", 1},
    };
    for (const ColumnsCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(displayColumns(c.text), c.columns);
    }
}

struct FitCase {
    const char* what;
    std::string text;
    int width;
    std::string shown;
};

TEST(TerminalText, FitToColumns) {
    const std::string li = "\xE6\x9D\x8E\xE9\x9B\xB7";  // 李雷
    const std::string long25(25, 'x');
    // Eleven characters of two columns each take 22, two more than the width of 20 they are tried
    // with.
    const std::string wide11 = [] {
        std::string t;
        for (int i = 0; i < 11; ++i) {
            t += "\xE6\x9D\x8E";
        }
        return t;
    }();
    // Padding is the width less the columns, not the bytes: 李雷 is six bytes but four columns, so
    // 16 blanks follow. Text at or over the width gets none and is not cut, which also covers
    // widths 0 and -1.
    const FitCase cases[] = {
        {"ASCII", "Ann", 20, "Ann" + std::string(17, ' ')},
        {"empty", "", 20, std::string(20, ' ')},
        {"exactly the width", std::string(20, 'y'), 20, std::string(20, 'y')},
        {"longer text is kept whole", long25, 20, long25},
        {"wide characters", li, 20, li + std::string(16, ' ')},
        {"José", "Jos\xC3\xA9", 20, "Jos\xC3\xA9" + std::string(16, ' ')},
        {"combining mark", "e\xCC\x81", 5, "e\xCC\x81" + std::string(4, ' ')},
        {"emoji", "\xF0\x9F\x9A\x80", 5, "\xF0\x9F\x9A\x80" + std::string(3, ' ')},
        {"wide text longer than the width", wide11, 20, wide11},
        {"a wide character that does not fit", std::string(19, 'a') + li, 20,
         std::string(19, 'a') + li},
        {"control bytes",
         "a\x1b"
         "b",
         20, "a?b" + std::string(17, ' ')},
        {"invalid byte", "a\xFF", 6, "a?" + std::string(4, ' ')},
        {"width 0", "abc", 0, "abc"},
        {"negative width", "abc", -1, "abc"},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitToColumns(c.text, c.width), c.shown);
    }
}

}  // namespace
