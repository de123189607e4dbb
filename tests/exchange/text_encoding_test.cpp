// The text conversions under the readers: which bytes are UTF-8, the single-byte sets, and
// quoted-printable; and which format a file is read as.
#include "exchange/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

namespace {

TEST(Utf8Check, TellsWellFormedFromMalformed) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii over a block", "0123456789abcdefgh", true},
        {"two, three, four bytes", "\u00e9\u20ac\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "a\x80", false},
        {"cut short at the end", "abcdefgh\xE2\x82", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"Latin-1 e acute", "Jos\xE9", false},
        {"bad byte after a block of ascii", "abcdefgh\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.what;
    }
}

TEST(SingleByteSets, Windows1252DiffersFromLatin1OnlyAt80To9F) {
    for (int byte = 0; byte < 0x100; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        std::string latin1;
        std::string windows1252;
        appendLatin1AsUtf8(one, latin1);
        appendWindows1252AsUtf8(one, windows1252);
        EXPECT_TRUE(isValidUtf8(latin1)) << byte;
        EXPECT_TRUE(isValidUtf8(windows1252)) << byte;
        EXPECT_EQ(latin1 == windows1252, byte < 0x80 || byte >= 0xA0 || byte == 0x81 ||
                                             byte == 0x8D || byte == 0x8F || byte == 0x90 ||
                                             byte == 0x9D)
            << byte;
    }
    std::string upper;
    appendLatin1AsUtf8("\xA0\xE9\xFF", upper);
    EXPECT_EQ(upper, "\u00a0\u00e9\u00ff");
    std::string high;
    appendWindows1252AsUtf8("\x80\x8A\x93\x94\x9F\x81", high);
    EXPECT_EQ(high, "\u20ac\u0160\u201c\u201d\u0178\u0081");
}

TEST(SingleByteSets, AsUtf8KeepsWhatNeedsNoChange) {
    std::string scratch;
    const std::string ascii = "Ann Lee";
    EXPECT_EQ(asUtf8(ascii, NamedCharset::Latin1, scratch).data(), ascii.data());
    const std::string utf8 = "J\u00fcrgen";
    EXPECT_EQ(asUtf8(utf8, NamedCharset::Unnamed, scratch).data(), utf8.data());
    EXPECT_EQ(asUtf8(utf8, NamedCharset::Latin1, scratch), "J\u00c3\u00bcrgen");
    EXPECT_EQ(asUtf8("\x80", NamedCharset::Utf8, scratch), "\u20ac");
}

TEST(Charsets, NamedWithoutRegardToCase) {
    EXPECT_EQ(charsetNamed("utf-8"), NamedCharset::Utf8);
    EXPECT_EQ(charsetNamed("Iso-8859-1"), NamedCharset::Latin1);
    EXPECT_EQ(charsetNamed("WINDOWS-1252"), NamedCharset::Windows1252);
    EXPECT_EQ(charsetNamed("Shift_JIS"), NamedCharset::Unnamed);
}

TEST(QuotedPrintable, DecodesHexPairsAndKeepsAStrayEquals) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const Case cases[] = {
        {"J=C3=BCrgen", "J\u00fcrgen"},
        {"a=3db", "a=b"},
        {"=", "="},
        {"a=4", "a=4"},
        {"=ZZ=41", "=ZZA"},
        {"=0D=0A", "\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendQuotedPrintableDecoded(c.encoded, out);
        EXPECT_EQ(out, c.decoded) << c.encoded;
    }
}

TEST(FormatDetection, VcardByItsFirstLineElseCsv) {
    EXPECT_EQ(detectExchangeFormat("BEGIN:VCARD\r\n"), ExchangeFormat::Vcard);
    EXPECT_EQ(detectExchangeFormat("\xEF\xBB\xBF\r\n \r\nbegin:vaddressbook\n"),
              ExchangeFormat::Vcard);
    EXPECT_EQ(detectExchangeFormat("Begin:VCard"), ExchangeFormat::Vcard);
    EXPECT_EQ(detectExchangeFormat("First Name,BEGIN:VCARD\r\n"), ExchangeFormat::Csv);
    EXPECT_EQ(detectExchangeFormat("BEGIN:VCAR"), ExchangeFormat::Csv);
    EXPECT_EQ(detectExchangeFormat(""), ExchangeFormat::Csv);
}

TEST(CollectedContacts, KeepTheTextsOfEachContactApart) {
    const auto result =
        exchange_test::readAll("First Name,Last Name,Mobile Phone\r\nAnn,Lee,5\r\n,Ng,\r\n");
    ASSERT_EQ(result.contacts.size(), 2u);
    EXPECT_EQ(result.contacts,
              (std::vector<exchange_test::Texts>{{"Ann", "Lee", "5"}, {"-", "Ng", "-"}}));
    EXPECT_EQ(result.report.contactsRead, 2u);
}

}  // namespace
