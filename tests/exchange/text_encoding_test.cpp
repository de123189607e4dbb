// The text conversions under the readers: which bytes are UTF-8, the single-byte sets, and
// quoted-printable; and which format a file is read as.
#include "exchange/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

namespace {

// Runs tables of byte strings through the text conversions and the format check, and compares each
// result with the text, form or format it must give. Most tests hold a local Case table, and the
// label or input streamed into each assertion tells which row failed. The append functions add to
// a string the caller owns, while asUtf8 hands back a view, into its input when nothing needs
// changing, so that input must outlive the view. Inputs with zero bytes inside are built with an
// explicit length, since a string made from a bare literal ends at its first zero.
TEST(Utf8Check, TellsWellFormedFromMalformed) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // The long ASCII rows run past eight bytes, so a check that takes bytes in blocks must also
    // get the rest right: in the last row the bad byte is the ninth. C0 AF and E0 80 AF both spell
    // 2F, which fits one byte, so they are overlong. ED A0 80 spells U+D800, a surrogate. F4 8F BF
    // BF is U+10FFFF, and F4 90 80 80 is U+110000, one too far.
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
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 0x100; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        std::string latin1;
        std::string windows1252;
        appendLatin1AsUtf8(one, latin1);
        appendWindows1252AsUtf8(one, windows1252);
        EXPECT_TRUE(isValidUtf8(latin1)) << byte;
        EXPECT_TRUE(isValidUtf8(windows1252)) << byte;
        // Windows-1252 puts other characters at 27 of the 32 bytes from 80 to 9F. The five it
        // leaves unassigned must come out as Latin-1 reads them, so 0x81 gives U+0081 from both.
        EXPECT_EQ(latin1 == windows1252, byte < 0x80 || byte >= 0xA0 || byte == 0x81 ||
                                             byte == 0x8D || byte == 0x8F || byte == 0x90 ||
                                             byte == 0x9D)
            << byte;
    }
    std::string upper;
    // Each Latin-1 byte is the code point of the same number, so E9 becomes U+00E9, two bytes in
    // UTF-8. A0 and FF are the ends of the upper printable range.
    appendLatin1AsUtf8("\xA0\xE9\xFF", upper);
    EXPECT_EQ(upper, "\u00a0\u00e9\u00ff");
    std::string high;
    // One call mixes output lengths: 80 becomes the euro sign in three bytes, 8A becomes U+0160 in
    // two.
    appendWindows1252AsUtf8("\x80\x8A\x93\x94\x9F\x81", high);
    EXPECT_EQ(high, "\u20ac\u0160\u201c\u201d\u0178\u0081");
}

TEST(SingleByteSets, AsUtf8KeepsWhatNeedsNoChange) {
    std::string scratch;
    const std::string ascii = "Ann Lee";
    // Comparing data() instead of the text shows that the view points at the caller's own bytes
    // and that no copy was made.
    EXPECT_EQ(asUtf8(ascii, NamedCharset::Latin1, scratch).data(), ascii.data());
    const std::string utf8 = "J\u00fcrgen";
    EXPECT_EQ(asUtf8(utf8, NamedCharset::Unnamed, scratch).data(), utf8.data());
    // A named set is followed even where the bytes are well-formed UTF-8: the two bytes C3 BC of
    // the u umlaut are read as two Latin-1 characters.
    EXPECT_EQ(asUtf8(utf8, NamedCharset::Latin1, scratch), "J\u00c3\u00bcrgen");
    // A lone 80 is not UTF-8 whatever the name says, so it is read as Windows-1252, where it is
    // the euro sign.
    EXPECT_EQ(asUtf8("\x80", NamedCharset::Utf8, scratch), "\u20ac");
}

// Only text that names no set of its own, or names UTF-8 wrongly, is guessed and told of.
TEST(SingleByteSets, AsUtf8TellsWhenItReadWindows1252) {
    struct Case {
        std::string bytes;
        NamedCharset charset;
        bool told;
    };
    const Case cases[] = {
        {"Ann", NamedCharset::Unnamed, false},      {"J\u00fcrgen", NamedCharset::Unnamed, false},
        {"J\xfcrgen", NamedCharset::Unnamed, true}, {"J\xfcrgen", NamedCharset::Utf8, true},
        {"J\xfcrgen", NamedCharset::Latin1, false}, {"J\xfcrgen", NamedCharset::Windows1252, false},
    };
    for (const Case& c : cases) {
        std::string scratch;
        // Each row starts from false because the call leaves a raised flag up; a shared flag would
        // carry the true of the fourth row into the fifth, which expects false.
        bool told = false;
        const std::string_view text = asUtf8(c.bytes, c.charset, scratch, told);
        EXPECT_EQ(told, c.told) << c.bytes;
        // The view is checked before the second call, which is given the same scratch string and
        // may change what the view shows.
        EXPECT_TRUE(isValidUtf8(text)) << c.bytes;
        // Once told, it stays told.
        asUtf8("Ann", NamedCharset::Unnamed, scratch, told);
        EXPECT_EQ(told, c.told) << c.bytes;
    }
}

// UTF-16 by its byte order mark, or by the zero bytes of ASCII characters in it; text of a
// set built on ASCII has none.
TEST(TextForms, Utf16IsToldByItsMarkOrItsZeroBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        TextForm form;
    };
    // Without a mark, a single zero is not enough: B, 0, E, G, I, N stays Bytes. Nor are zeros
    // beside non-ASCII bytes, though E9 00 E9 00 could be two UTF-16 characters. Some literals are
    // split in two because a hex escape would otherwise swallow a following letter such as B.
    const Case cases[] = {
        {"little-endian mark", std::string("\xff\xfe\x1a\x04", 4), TextForm::Utf16LittleEndian},
        {"big-endian mark", std::string("\xfe\xff\x04\x1a", 4), TextForm::Utf16BigEndian},
        {"a mark alone", "\xff\xfe", TextForm::Utf16LittleEndian},
        {"little-endian ASCII", std::string("B\0E\0", 4), TextForm::Utf16LittleEndian},
        {"big-endian ASCII", std::string("\0B\0E", 4), TextForm::Utf16BigEndian},
        {"UTF-8 with its mark",
         "\xef\xbb\xbf"
         "BEGIN:VCARD",
         TextForm::Bytes},
        {"Windows-1252", "\xff\xfcrgen", TextForm::Bytes},
        {"ASCII", "First Name", TextForm::Bytes},
        {"one zero byte", std::string("B\0EGIN", 6), TextForm::Bytes},
        {"zero bytes after non-ASCII", std::string("\xe9\0\xe9\0", 4), TextForm::Bytes},
        {"zero bytes alone", std::string("\0\0\0\0", 4), TextForm::Bytes},
        {"too short to tell", std::string("B\0E", 3), TextForm::Bytes},
        {"empty", "", TextForm::Bytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textFormOf(c.bytes), c.form) << c.what;
    }
    EXPECT_EQ(textFormName(TextForm::Utf16LittleEndian), "UTF-16LE");
    EXPECT_EQ(textFormName(TextForm::Utf16BigEndian), "UTF-16BE");
    EXPECT_EQ(textFormName(TextForm::Bytes), "");
}

TEST(TextForms, Utf16BecomesUtf8) {
    struct Case {
        const char* what;
        std::string littleEndian;  // the big-endian bytes are these swapped in pairs
        std::string utf8;
    };
    // The mark is kept as U+FEFF, not dropped. The pair D834 DD1E gives 10000 + (34 << 10) + 11E =
    // 1D11E in hex. A lone surrogate costs one U+FFFD and the A after it is still read; an odd
    // last byte also becomes U+FFFD.
    const Case cases[] = {
        {"ASCII", std::string("A\0n\0n\0", 6), "Ann"},
        {"the mark",
         std::string("\xff\xfe"
                     "A\0",
                     4),
         "\ufeffA"},
        {"two and three bytes", std::string("\xfc\0\xac\x20", 4), "\u00fc\u20ac"},
        {"a surrogate pair", std::string("\x34\xd8\x1e\xdd", 4), "\U0001D11E"},
        {"a high surrogate alone",
         std::string("\x34\xd8"
                     "A\0",
                     4),
         "\ufffdA"},
        {"a low surrogate alone",
         std::string("\x1e\xdd"
                     "A\0",
                     4),
         "\ufffdA"},
        {"a high surrogate at the end", std::string("A\0\x34\xd8", 4), "A\ufffd"},
        {"an odd byte at the end", std::string("A\0B", 3), "A\ufffd"},
    };
    for (const Case& c : cases) {
        std::string bigEndian = c.littleEndian;
        // Testing i + 1 leaves an odd last byte where it is, so A, 0, B becomes 0, A, B and still
        // ends in half a unit.
        for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2) {
            std::swap(bigEndian[i], bigEndian[i + 1]);
        }
        // The text already in the string must survive, which shows that the conversion appends and
        // does not overwrite.
        std::string little = "<";
        appendUtf16AsUtf8(c.littleEndian, TextForm::Utf16LittleEndian, little);
        EXPECT_EQ(little, "<" + c.utf8) << c.what;
        std::string big = "<";
        appendUtf16AsUtf8(bigEndian, TextForm::Utf16BigEndian, big);
        EXPECT_EQ(big, "<" + c.utf8) << c.what;
    }
}

TEST(Charsets, NamedWithoutRegardToCase) {
    EXPECT_EQ(charsetNamed("utf-8"), NamedCharset::Utf8);
    EXPECT_EQ(charsetNamed("Iso-8859-1"), NamedCharset::Latin1);
    EXPECT_EQ(charsetNamed("WINDOWS-1252"), NamedCharset::Windows1252);
    // A set that is not known gives the same value as no name at all, so its text would be guessed
    // at.
    EXPECT_EQ(charsetNamed("Shift_JIS"), NamedCharset::Unnamed);
}

TEST(QuotedPrintable, DecodesHexPairsAndKeepsAStrayEquals) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    // An equals sign without two hex digits after it stays as written, and decoding goes on right
    // behind it: in =ZZ=41 the first three characters are kept and =41 becomes A. Hex digits count
    // in either case.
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
    // The byte order mark and blank lines, even one holding a space, are passed over before the
    // first line is judged.
    EXPECT_EQ(detectExchangeFormat("\xEF\xBB\xBF\r\n \r\nbegin:vaddressbook\n"),
              ExchangeFormat::Vcard);
    EXPECT_EQ(detectExchangeFormat("Begin:VCard"), ExchangeFormat::Vcard);
    // The words must begin the line; further along they are just a column name.
    EXPECT_EQ(detectExchangeFormat("First Name,BEGIN:VCARD\r\n"), ExchangeFormat::Csv);
    EXPECT_EQ(detectExchangeFormat("BEGIN:VCAR"), ExchangeFormat::Csv);
    // Empty input counts as CSV, not as Neither.
    EXPECT_EQ(detectExchangeFormat(""), ExchangeFormat::Csv);
}

TEST(FormatDetection, PagesPdfsAndBinaryBytesAreNeither) {
    struct Case {
        const char* what;
        std::string bytes;
        ExchangeFormat format;
    };
    // The line fills the looked-at bytes exactly, so a control byte appended to it falls just
    // outside them. Dropping one x with substr(1) moves that byte to the last place inside.
    const std::string longLine(FORMAT_HEAD_BYTES, 'x');
    // A vCard's first line settles the format even with binary bytes behind it. A tab is the
    // control character a header may hold, and a PDF needs the hyphen after %PDF.
    const Case cases[] = {
        {"an HTML page", "<!DOCTYPE html>\n<html>", ExchangeFormat::Neither},
        {"a page after a mark and blanks", "\xef\xbb\xbf \r\n<html>", ExchangeFormat::Neither},
        {"a PDF", "%PDF-1.4\n", ExchangeFormat::Neither},
        {"a zero byte in the first line", std::string("Name\0,Phone\n", 12),
         ExchangeFormat::Neither},
        {"an escape in the first line", "\x1b[2JName\n", ExchangeFormat::Neither},
        {"a card holding binary bytes", std::string("BEGIN:VCARD\0\x01\n", 14),
         ExchangeFormat::Vcard},
        {"a zero byte past the first line", std::string("Name,Phone\r\nA\0,1\r\n", 18),
         ExchangeFormat::Csv},
        {"a tab-separated header", "First Name\tMobile Phone\r\n", ExchangeFormat::Csv},
        {"a percent that starts no PDF", "%PDF,Name\n", ExchangeFormat::Csv},
        {"a control past the bytes looked at", longLine + "\x01\n", ExchangeFormat::Csv},
        {"a control within them", longLine.substr(1) + "\x01\n", ExchangeFormat::Neither},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectExchangeFormat(c.bytes), c.format) << c.what;
    }
}

// Two rows are needed: the texts of the first must still be right after the second was read. Empty
// columns come back as "-".
TEST(CollectedContacts, KeepTheTextsOfEachContactApart) {
    const auto result =
        exchange_test::readAll("First Name,Last Name,Mobile Phone\r\nAnn,Lee,5\r\n,Ng,\r\n");
    ASSERT_EQ(result.contacts.size(), 2u);
    EXPECT_EQ(result.contacts,
              (std::vector<exchange_test::Texts>{{"Ann", "Lee", "5"}, {"-", "Ng", "-"}}));
    EXPECT_EQ(result.report.contactsRead, 2u);
}

}  // namespace
