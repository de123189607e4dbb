// The folding find compares texts by: what each script's characters become, what stays
// apart, and the bytes that are not UTF-8, kept as they are.
#include "search/unicode_folding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <utf8proc.h>

namespace {

struct Folding {
    const char* why;
    std::string text;
    std::string folded;
};

void PrintTo(const Folding& folding, std::ostream* out) {
    *out << folding.why;
}

class UnicodeFoldingTest : public ::testing::TestWithParam<Folding> {};

TEST_P(UnicodeFoldingTest, GivesTheFoldedText) {
    EXPECT_EQ(unicodeFolded(GetParam().text), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, UnicodeFoldingTest,
    ::testing::Values(
        Folding{"ASCII capitals", "Anna LEE 555-0101", "anna lee 555-0101"},
        Folding{"German capitals", "MÜLLER", "müller"},
        Folding{"German sharp s, small and capital", "Straße STRAẞE", "strasse strasse"},
        Folding{"French accents stay", "ÉLODIE Chloé", "élodie chloé"},
        Folding{"a decomposed accent is composed", "E\xcc\x81milie", "émilie"},
        Folding{"Turkish dotted capital I keeps its dot", "İPEK", "i\xcc\x87pek"},
        Folding{"Turkish dotless i stays, capital I is i", "Yılmaz YILMAZ", "yılmaz yilmaz"},
        Folding{"Greek final sigma and capital sigma", "ΟΔΥΣΣΕΥΣ Οδυσσεύς", "οδυσσευσ οδυσσεύσ"},
        Folding{"Cyrillic", "ПЁТР Иванов", "пётр иванов"},
        Folding{"CJK stays", "東京 太郎", "東京 太郎"},
        Folding{"halfwidth katakana, a sound mark composed", "ﾔﾏﾀﾞ", "ヤマダ"},
        Folding{"fullwidth Latin", "ＡＮＮ Ｌｅｅ", "ann lee"},
        Folding{"a ligature", "ﬁona", "fiona"}, Folding{"a fullwidth bar is a bar", "a｜b", "a|b"},
        Folding{"bytes that are not UTF-8 stay, the rest folds", "J\xfcRGEN M\xdc",
                "j\xfcrgen m\xdc"},
        Folding{"a cut sequence and a lone continuation byte stay", "Ä\xc3 \x9c", "ä\xc3 \x9c"},
        Folding{"an overlong form and a surrogate stay", "\xc0\xc1\xed\xa0\x80Ö",
                "\xc0\xc1\xed\xa0\x80ö"},
        Folding{"the empty text", "", ""}));

// What find's quick path stands on: every ASCII byte folds to itself with A to Z made
// small, alone and beside others, and no other byte is changed into an ASCII one but as
// part of a character that is not ASCII.
TEST(UnicodeFoldingAscii, IsTheSmallLettersOfAToZAndEveryOtherByteAsItIs) {
    std::string all;
    std::string expected;
    for (int byte = 0; byte < 128; ++byte) {
        const char c = static_cast<char>(byte);
        const char small = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
        ASSERT_EQ(unicodeFolded(std::string(1, c)), std::string(1, small)) << "byte " << byte;
        all += c;
        expected += small;
    }
    EXPECT_EQ(unicodeFolded(all), expected);
    // A byte above 127 that is no character keeps every ASCII byte beside it as it folds.
    EXPECT_EQ(unicodeFolded("\xff" + all + "\xff"), "\xff" + expected + "\xff");
}

// The folding in pieces against utf8proc's of the whole text, for random texts of what
// joins, reorders or changes across the places where the pieces are cut: ASCII letters,
// accents of several combining classes (the Greek ypogegrammeni folds to a letter), the
// Hangul jamo that compose into syllables, characters that fold into several or into ASCII.
std::string foldedWhole(const std::string& text) {
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()),
                     static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT |
                                                    UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    EXPECT_GE(length, 0) << text;
    std::string folded =
        length >= 0 ? std::string(reinterpret_cast<char*>(mapped), static_cast<std::size_t>(length))
                    : std::string();
    std::free(mapped);
    return folded;
}

TEST(UnicodeFoldingPieces, FoldAsTheWholeTextFolds) {
    const std::vector<std::string> pieces = {
        "a",
        "E",
        "n",
        "I",
        "s",
        "K",
        " ",
        "|",
        "\xcc\x81",  // combining acute (230)
        "\xcc\xa3",  // combining dot below (220), reordered before the acute
        "\xcc\x87",  // combining dot above
        "\xcd\x85",  // combining ypogegrammeni (240), which folds to iota
        "\xe1\x84\x80",
        "\xe1\x85\xa1",
        "\xe1\x86\xa8",  // Hangul L, V, T jamo
        "가",
        "é",
        "Ä",
        "ß",
        "İ",
        "ı",
        "Σ",
        "ς",
        "ᾼ",
        "ﬃ",
        "Ａ",
        "ｶ",
        "ﾞ",
        "K",
        "①",
        "東"};
    std::mt19937 random(28);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = 1 + random() % 10;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(unicodeFolded(text), foldedWhole(text)) << text;
    }
}

// Where a piece takes more room than the code points kept at hand: a character that folds
// into eighteen (the ligature U+FDFA), and pieces of hundreds of characters.
TEST(UnicodeFoldingPieces, ThatFoldIntoManyCharactersFoldAsTheWholeTextFolds) {
    auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    for (const std::string& text :
         {std::string("\xef\xb7\xba"), "a\xef\xb7\xba" + repeated("\xef\xb7\xba", 40),
          repeated("Ä", 300), repeated("ﬃ", 200) + "X"}) {
        const std::string folded = unicodeFolded(text);
        EXPECT_NE(folded, text);
        EXPECT_EQ(folded, foldedWhole(text)) << text.size() << " bytes";
    }
}

}  // namespace
