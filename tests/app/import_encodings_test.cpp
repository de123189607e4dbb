// The encodings an import meets, in files written by hand in the shapes exporters give:
// UTF-16 with and without a byte order mark, legacy code pages read as Windows-1252 or in
// the set --charset names, and files that are neither vCard nor CSV. Each file gives the
// contacts and the report lines the import command prints, held whole (standard input) and
// read from any offset (a file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/exchange_commands.h"
#include "exchange/contacts_import.h"
#include "exchange/exchange_test_values.h"
#include "store/contact_table.h"

using exchange_test::rangeSourceOf;
using exchange_test::Texts;

namespace {

// The bytes of a literal that holds zero bytes, all but its terminator.
template <std::size_t N>
std::string bytesOf(const char (&text)[N]) {
    // N counts the literal's terminator, so N - 1 keeps every byte written, zeros included: "A\0b"
    // has N of 4 and gives 3 bytes. A string made from the pointer alone would end at the first
    // zero, after "A".
    return std::string(text, N - 1);
}

// UTF-16 as the compiler encodes the literal, in either byte order, with or without a mark.
enum class Mark { With, Without };
// The text must hold no zero unit where it comes from a plain char16_t pointer, as the two shared
// texts below do: the view made from such a pointer ends at the first zero.
std::string utf16(std::u16string_view text, bool bigEndian, Mark mark) {
    // The mark goes in as an ordinary code unit ahead of the text, so the loop below gives it the
    // same byte order as the rest: FF FE in little endian, FE FF in big endian.
    std::u16string units = mark == Mark::With ? u"\uFEFF" : u"";
    units += text;
    std::string bytes;
    // The loop takes code units, not code points, so a surrogate pair stays two units in their
    // order, with the bytes swapped only inside each. U+1D11E is D834 DD1E, which little endian
    // writes as 34 D8 1E DD.
    for (const char16_t unit : units) {
        // Shifting splits the value and not its place in memory, so the bytes come out the same
        // whatever the byte order of the machine running the test: U+0141 gives 01 and 41.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces pick the constructor that takes a list of characters, for a string of exactly
        // these two bytes. With parentheses the first would be taken as a repeat count for the
        // second.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}
std::string utf16le(std::u16string_view text, Mark mark) {
    return utf16(text, false, mark);
}
std::string utf16be(std::u16string_view text, Mark mark) {
    return utf16(text, true, mark);
}

const char16_t* const OUTLOOK_UNICODE_TEXT =  // Excel's and Outlook's "Unicode text": tabs
    u"First Name\tLast Name\tMobile Phone\r\n"
    u"J\u00fcrgen\tM\u00fcller\t+49 170 1234567\r\n"
    u"\u0141ukasz\t\u017b\u00f3\u0142\u0107\t+48 601 000 111\r\n";
// First name, last name and mobile, the order in which the test collects them from the import. The
// same list serves all four UTF-16 CSV cases, since neither byte order nor mark may change the
// outcome.
const std::vector<Texts> OUTLOOK_CONTACTS = {
    {"J\u00fcrgen", "M\u00fcller", "+49 170 1234567"},
    {"\u0141ukasz", "\u017b\u00f3\u0142\u0107", "+48 601 000 111"}};

const char16_t* const PHONE_CARDS =  // a clef past U+FFFF, as a surrogate pair
    u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:\u041f\u0435\u0442\u0440\u043e\u0432;\u0418\u0432"
    u"\u0430\u043d;;;\r\nTEL;TYPE=CELL:+7 912 345 67 89\r\nEND:VCARD\r\n"
    u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann \U0001D11E;;;\r\nTEL;TYPE=CELL:555 0101\r\n"
    u"END:VCARD\r\n";
// The N property of a card puts the family name first, so the names stand the other way round
// here: "N:Lee;Ann" is expected as "Ann", "Lee".
const std::vector<Texts> PHONE_CONTACTS = {
    {"\u0418\u0432\u0430\u043d", "\u041f\u0435\u0442\u0440\u043e\u0432", "+7 912 345 67 89"},
    {"Ann \U0001D11E", "Lee", "555 0101"}};

// Pawe\u0142 Wr\u00f3bel and Ji\u0159\u00ed \u0160ediv\u00fd as Windows-1250 writes them.
const std::string CZECH_POLISH_CSV =
    "First Name,Last Name,Mobile Phone\r\n"
    "Pawe\xb3,Wr\xf3"
    "bel,+48 601 222 333\r\n"
    "Ji\xf8\xed,\x8a"
    "ediv\xfd,+420 601 123 456\r\n";
const std::string POLISH_CARD =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Wr\xf3"
    "bel;Pawe\xb3;;;\r\nTEL;CELL:+48 601 222 333\r\nEND:VCARD\r\n";

// Shift_JIS, whose second bytes may be a backslash: \u8868 (hyou) is 95 5C, which read as
// bytes would escape the ";" after it.
const std::string JAPANESE_CARD =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\x95\x5c;\x91\xbe\x98Y;;;\r\nTEL;TYPE=CELL:090-1234-5678\r\n"
    "END:VCARD\r\n";

// Compared with the import's failure text in full, so a column added to the importer's list, or a
// change in its order or wording, has to be made here too.
const std::string HEADER_OF_NO_KNOWN_COLUMN =
    "the header row names none of the columns looked for: First Name, Given Name, Last Name, "
    "Family Name, Display Name, Name, File As, Full Name, Company, Organization, Organization "
    "Name, Organization 1 - Name, Mobile Phone, Mobile Number, Primary Phone, Home Phone, "
    "Business Phone, Work Phone (and the other phones), Phone 1 - Value (and the other "
    "numbered phones)";
// The refusal of content that is neither format at all, as against the text above, which answers a
// CSV file that was recognised but has no usable header.
const std::string NEITHER = "not a vCard or CSV file";

// Bytes that look random but are the same on every run, so a failure can be repeated.
std::string pseudoRandomBytes() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        // As 167 is odd, it shares no factor with 256, and any 256 steps in a row give every byte
        // value once; the 4096 steps go round 16 times. The first three bytes are 91, 2 and 169.
        // The product stays below 700,000, well within an int.
        bytes += static_cast<char>((i * 167 + 91) % 256);
    }
    return bytes;
}

// One row of the table: a file's bytes, the set given for it and what the import must make of
// them. A row is either imported, with an empty refusal, or refused, with no contacts and no
// report lines.
struct EncodedFile {
    // Becomes part of the test's name through the lambda that ends the table, so it must be unique
    // there and made of letters and digits only.
    const char* name;
    std::string bytes;
    std::string charset;  // as --charset gives it, or empty
    std::vector<Texts> contacts;
    std::string reportLines;  // for a file named "f", or empty where it is refused
    // Empty when the file is imported. The test also takes from it whether the import has to fail
    // at all.
    std::string refusal;
};

// GoogleTest finds this by the type's namespace and uses it to print a parameter. Without it a
// failing case would show the raw bytes of the struct, so it has to stay in the same namespace as
// EncodedFile.
void PrintTo(const EncodedFile& file, std::ostream* os) {
    *os << file.name;
}

// The zeros hold because each import starts from an empty book and no row of the table expects an
// unusable contact. The "f" is the name the test passes to importReportLines.
std::string added(std::size_t count) {
    return "contactbook: f: " + std::to_string(count) + " added, 0 already there, 0 unusable\n";
}

// A set given by --charset is expected back in the spelling it was given, so "CP1250" and
// "windows-1250" give different lines although both name one code page.
std::string readAs(const std::string& set) {
    return "contactbook: f: not UTF-8, read as " + set + "\n";
}

// Standard input: the bytes handed over whole.
InputOpener heldWhole(const std::string& bytes) {
    // The lambda keeps its own copy of the bytes, since it is called after this function has
    // returned. An empty string means the reader accepted the input; any other result is the
    // reason it did not.
    return [bytes](const InputReader& read) -> std::string {
        // Only the text is filled in, with no range source and a size of 0; readFromAnyOffset does
        // the reverse, leaving the text empty and giving a source and the full size.
        return read({bytes, {}, 0}) ? "" : "it could not be read";
    };
}

// A file: the bytes read from any offset, a window at a time.
InputOpener readFromAnyOffset(const std::string& bytes) {
    return [bytes](const InputReader& read) -> std::string {
        return read({{}, rangeSourceOf(bytes), bytes.size()}) ? "" : "it could not be read";
    };
}

class EncodedFileImport : public ::testing::TestWithParam<EncodedFile> {};

TEST_P(EncodedFileImport, GivesItsContactsAndTellsHowItWasRead) {
    const EncodedFile& file = GetParam();
    for (const bool whole : {true, false}) {
        // Says in a failure message which of the two ways was being tried, as the assertions are
        // the same for both. It lasts for one turn of the loop.
        SCOPED_TRACE(whole ? "held whole" : "read from any offset");
        // A new empty table for each turn, so that contacts of the first way cannot count as
        // already there in the second.
        const ContactsImport import = importContacts(
            ContactTable(), {whole ? heldWhole(file.bytes) : readFromAnyOffset(file.bytes)}, "",
            file.charset);
        std::vector<Texts> contacts;
        for (std::size_t i = 0; i < import.adds.size(); ++i) {
            contacts.push_back({std::string(import.adds.firstName(i)),
                                std::string(import.adds.lastName(i)),
                                std::string(import.adds.mobile(i))});
        }
        // Compares number and order as well as the texts. It runs for refused files too, where the
        // list must be empty: a refusal may not leave some contacts behind.
        EXPECT_EQ(contacts, file.contacts);
        EXPECT_EQ(import.failed, !file.refusal.empty());
        EXPECT_EQ(import.failure, file.refusal);
        if (file.refusal.empty()) {
            // An assertion that ends the test, because the next line indexes the first input. When
            // it fails on the first way, the second is not tried.
            ASSERT_EQ(import.inputs.size(), 1u);
            EXPECT_EQ(importReportLines("f", import.inputs[0]), file.reportLines);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, EncodedFileImport,
    ::testing::Values(
        EncodedFile{"Utf16LeCsvWithMark", utf16le(OUTLOOK_UNICODE_TEXT, Mark::With), "",
                    OUTLOOK_CONTACTS, added(2) + readAs("UTF-16LE"), ""},
        EncodedFile{"Utf16LeCsvWithoutMark", utf16le(OUTLOOK_UNICODE_TEXT, Mark::Without), "",
                    OUTLOOK_CONTACTS, added(2) + readAs("UTF-16LE"), ""},
        EncodedFile{"Utf16BeCsvWithMark", utf16be(OUTLOOK_UNICODE_TEXT, Mark::With), "",
                    OUTLOOK_CONTACTS, added(2) + readAs("UTF-16BE"), ""},
        EncodedFile{"Utf16BeCsvWithoutMark", utf16be(OUTLOOK_UNICODE_TEXT, Mark::Without), "",
                    OUTLOOK_CONTACTS, added(2) + readAs("UTF-16BE"), ""},
        EncodedFile{"Utf16LeVcardWithMark", utf16le(PHONE_CARDS, Mark::With), "", PHONE_CONTACTS,
                    added(2) + readAs("UTF-16LE"), ""},
        EncodedFile{"Utf16LeVcardWithoutMark", utf16le(PHONE_CARDS, Mark::Without), "",
                    PHONE_CONTACTS, added(2) + readAs("UTF-16LE"), ""},
        EncodedFile{"Utf16BeVcardWithMark", utf16be(PHONE_CARDS, Mark::With), "", PHONE_CONTACTS,
                    added(2) + readAs("UTF-16BE"), ""},
        EncodedFile{"Utf16BeVcardWithoutMark", utf16be(PHONE_CARDS, Mark::Without), "",
                    PHONE_CONTACTS, added(2) + readAs("UTF-16BE"), ""},
        // The mark written by hand, and a surrogate without its pair.
        EncodedFile{"Utf16LeByHandWithALoneSurrogate",
                    bytesOf("\xff\xfe"
                            "F\0i\0r\0s\0t\0 \0N\0a\0m\0e\0,\0M\0o\0b\0i\0l\0e\0 \0P\0h\0o\0n\0e\0"
                            "\r\0\n\0A\0\x3d\xd8,\0"
                            "1\0\r\0\n\0"),
                    "",
                    {{"A\ufffd", "-", "1"}},
                    added(1) + readAs("UTF-16LE") +
                        "contactbook: f: changed to fit the book: 1 missing field stored as "
                        "\"-\"\n",
                    ""},
        EncodedFile{"Windows1250CsvWithoutCharset",
                    CZECH_POLISH_CSV,
                    "",
                    {{"Pawe\u00b3", "Wr\u00f3bel", "+48 601 222 333"},
                     {"Ji\u00f8\u00ed", "\u0160ediv\u00fd", "+420 601 123 456"}},
                    added(2) + readAs("Windows-1252"),
                    ""},
        EncodedFile{"Windows1250CsvWithItsCharset",
                    CZECH_POLISH_CSV,
                    "windows-1250",
                    {{"Pawe\u0142", "Wr\u00f3bel", "+48 601 222 333"},
                     {"Ji\u0159\u00ed", "\u0160ediv\u00fd", "+420 601 123 456"}},
                    added(2) + readAs("windows-1250"),
                    ""},
        EncodedFile{"Windows1250VcardWithoutCharset",
                    POLISH_CARD,
                    "",
                    {{"Pawe\u00b3", "Wr\u00f3bel", "+48 601 222 333"}},
                    added(1) + readAs("Windows-1252"),
                    ""},
        EncodedFile{"Windows1250VcardWithItsCharset",
                    POLISH_CARD,
                    "CP1250",
                    {{"Pawe\u0142", "Wr\u00f3bel", "+48 601 222 333"}},
                    added(1) + readAs("CP1250"),
                    ""},
        EncodedFile{"Windows1252Csv",
                    "First Name,Last Name,Mobile Phone\r\nRen\xe9,M\xfcller \x80,0170 1234567\r\n",
                    "",
                    {{"Ren\u00e9", "M\u00fcller \u20ac", "0170 1234567"}},
                    added(1) + readAs("Windows-1252"),
                    ""},
        // The card names its set: nothing is guessed, nothing to tell.
        EncodedFile{"Latin1VcardThatSaysSo",
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xfcller;Hans\r\n"
                    "TEL;CELL:0170 1234567\r\nEND:VCARD\r\n",
                    "",
                    {{"Hans", "M\u00fcller", "0170 1234567"}},
                    added(1),
                    ""},
        EncodedFile{"ShiftJisVcardWithItsCharset",
                    JAPANESE_CARD,
                    "shift_jis",
                    {{"\u592a\u90ce", "\u8868", "090-1234-5678"}},
                    added(1) + readAs("shift_jis"),
                    ""},
        EncodedFile{"Koi8rCsvWithItsCharset",
                    "First Name,Last Name,Mobile Phone\r\n\xe9\xd7\xc1\xce,\xf0\xc5\xd4\xd2\xcf"
                    "\xd7,+7 912 345 67 89\r\n",
                    "koi8-r",
                    {{"\u0418\u0432\u0430\u043d", "\u041f\u0435\u0442\u0440\u043e\u0432",
                      "+7 912 345 67 89"}},
                    added(1) + readAs("koi8-r"),
                    ""},
        // --charset is for a file that is not UTF-8: a UTF-8 file is read as UTF-8.
        EncodedFile{"Utf8CsvWithACharsetGiven",
                    "First Name,Last Name,Mobile Phone\r\nZo\xc3\xab,Lee,555\r\n",
                    "windows-1250",
                    {{"Zo\u00eb", "Lee", "555"}},
                    added(1),
                    ""},
        // A control character past the header row is no sign of binary bytes.
        EncodedFile{"CsvWithAZeroByteInARow",
                    bytesOf("First Name,Last Name,Mobile Phone\r\nA\0b,Lee,1\r\n"),
                    "",
                    {{"A?b", "Lee", "1"}},
                    added(1) + "contactbook: f: changed to fit the book: 1 field with control "
                               "characters changed to \"?\"\n",
                    ""},
        EncodedFile{
            "CsvOfNoKnownColumn", "Foo,Bar\r\n1,2\r\n", "", {}, "", HEADER_OF_NO_KNOWN_COLUMN},
        EncodedFile{"HtmlPageNamedVcf",
                    "<!DOCTYPE html>\n<html><head><title>My contacts</title></head>\n"
                    "<body><p>BEGIN:VCARD</p></body></html>\n",
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"HtmlPageAfterAMarkAndBlankLines",
                    "\xef\xbb\xbf\r\n  \r\n<HTML><BODY>First Name,Last Name</BODY></HTML>\r\n",
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"HtmlPageInUtf16",
                    utf16le(u"<html><body>Contacts</body></html>\r\n", Mark::With),
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"XmlDocument",
                    "<?xml version=\"1.0\"?>\n<contacts><c n=\"Ann\"/></contacts>\n",
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"PdfHeader",
                    "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\n"
                    "endobj\n",
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"ProgramFile",
                    bytesOf("\x7f"
                            "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0"),
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"JpegPhoto",
                    bytesOf("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01"),
                    "",
                    {},
                    "",
                    NEITHER},
        EncodedFile{"PseudoRandomBytes", pseudoRandomBytes(), "", {}, "", NEITHER},
        EncodedFile{"PseudoRandomBytesWithACharsetGiven",
                    pseudoRandomBytes(),
                    "windows-1250",
                    {},
                    "",
                    NEITHER}),
    [](const ::testing::TestParamInfo<EncodedFile>& p) { return std::string(p.param.name); });

}  // namespace
