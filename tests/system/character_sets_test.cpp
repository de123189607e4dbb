// Text in the sets the system knows, turned into UTF-8: the common names are known on
// every platform (the Windows program has them from its own table), unknown ones are not,
// and each set gives its own letters, multi-byte sets too.
#include "system/character_sets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharacterSets, TheCommonNamesAreKnownInAnyCase) {
    for (const char* name :
         {"windows-1250", "WINDOWS-1251", "cp1252", "Windows-1257", "iso-8859-1", "ISO-8859-2",
          "iso-8859-15", "cp437", "CP850", "koi8-r", "KOI8-U", "shift_jis", "Shift_JIS", "gbk",
          "big5", "euc-kr", "euc-jp", "utf-8"}) {
        EXPECT_TRUE(characterSetKnown(name)) << name;
    }
    for (const char* name : {"", "nonsense", "windows-125", "iso-8859-", "utf-9"}) {
        EXPECT_FALSE(characterSetKnown(name)) << name;
        std::string out = "kept";
        EXPECT_FALSE(appendUtf8From(name, "abc", out)) << name;
        EXPECT_EQ(out, "kept") << name;
    }
}

TEST(CharacterSets, EachSetGivesItsOwnLetters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"windows-1250", "Pawe\xb3 \x8a", "Pawe\u0142 \u0160"},
        {"windows-1252", "Pawe\xb3 \x80", "Pawe\u00b3 \u20ac"},
        {"windows-1251", "\xc8\xe2\xe0\xed", "\u0418\u0432\u0430\u043d"},
        {"iso-8859-2", "\xa3\xf3\xbf", "\u0141\u00f3\u017c"},
        {"iso-8859-15", "\xa4", "\u20ac"},
        {"cp437", "\x81\xb0\xdb", "\u00fc\u2591\u2588"},
        {"cp850", "\x81\xd5", "\u00fc\u0131"},
        {"koi8-r", "\xe9\xd7\xc1\xce", "\u0418\u0432\u0430\u043d"},
        {"shift_jis", "\x95\x5c;\x91\xbe\x98Y", "\u8868;\u592a\u90ce"},
        {"gbk", "\xd5\xc5\xc8\xfd", "\u5f20\u4e09"},
        {"big5", "\xb3\xaf\xa4\x6a", "\u9673\u5927"},
    };
    for (const Case& c : cases) {
        std::string out = "<";
        EXPECT_TRUE(appendUtf8From(c.name, c.bytes, out)) << c.name;
        EXPECT_EQ(out, "<" + c.utf8) << c.name;
    }
}

// A lead byte with nothing after it, and one with a byte that ends no character: each
// stands in for itself with a replacement, and what comes after still reads.
TEST(CharacterSets, ABrokenCharacterLeavesTheRestReadable) {
    std::string cutShort;
    EXPECT_TRUE(appendUtf8From("shift_jis",
                               "A\x95\x5c"
                               "B\x81",
                               cutShort));
    EXPECT_TRUE(cutShort.starts_with("A\u8868B")) << cutShort;
    EXPECT_GT(cutShort.size(), std::string("A\u8868B").size()) << cutShort;
    std::string inside;
    EXPECT_TRUE(appendUtf8From("shift_jis",
                               "A\x81\x20"
                               "B\x95\x5c",
                               inside));
    EXPECT_TRUE(inside.starts_with("A")) << inside;
    EXPECT_TRUE(inside.ends_with("B\u8868")) << inside;
}

// A text longer than the piece the Windows calls take at once (16 MiB): every line comes
// through, in order.
TEST(CharacterSets, ALargeTextComesThroughWhole) {
    std::string bytes;
    std::string utf8;
    for (int i = 1000000; i < 2300000; ++i) {
        bytes += "\x95\x5c" + std::to_string(i) + " Pawe\n";
        utf8 += "\u8868" + std::to_string(i) + " Pawe\n";
    }
    std::string out;
    EXPECT_TRUE(appendUtf8From("shift_jis", bytes, out));
    EXPECT_EQ(out.size(), utf8.size());
    EXPECT_TRUE(out == utf8);
}

}  // namespace
