// The contacts file format as pure functions over bytes: splitString, the line
// reader, the whole-file reader and the writer.
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store_test_values.h"

using store_test::printable;

namespace {

// ---------------------------------------------------------------------------------------
// splitString

struct SplitCase {
    // Also becomes the last part of the generated test name, so it has to be unique within its
    // table and made of letters, digits and underscores.
    const char* name;
    // A std::string and not a char pointer, because some cases hold NUL bytes that would end a C
    // string early.
    std::string text;
    // Read as a set of single bytes, not as one multi-byte separator: with ",;" either byte ends a
    // piece.
    std::string delimiters;
    std::vector<std::string> pieces;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitStringTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTable, GivesTheNonEmptyPieces) {
    const SplitCase& c = GetParam();
    std::vector<std::string> pieces;
    // splitString appends to its last argument, so the vector has to start empty for the
    // comparison to cover the pieces of this text alone.
    splitString(c.text, c.delimiters, pieces);
    EXPECT_EQ(pieces, c.pieces) << "text \"" << printable(c.text) << "\"";
}

using namespace std::string_literals;

// Empty pieces vanish wherever they arise, so "12||Ann" gives two pieces, not three. With an empty
// delimiter set nothing can split and the text comes back whole, unless it is empty too, which
// gives no pieces. The "\xff" literals are broken up because a hex escape takes in as many hex
// digits as follow it, and "b" and "c" are hex digits. The s suffix keeps bytes after a NUL, which
// a plain literal would lose on conversion to std::string.
INSTANTIATE_TEST_SUITE_P(
    Splitting, SplitStringTable,
    ::testing::Values(
        SplitCase{"EmptyText", "", "|", {}}, SplitCase{"OnlyDelimiter", "|", "|", {}},
        SplitCase{"OnlyDelimiters", "||||", "|", {}}, SplitCase{"OnePiece", "Ann", "|", {"Ann"}},
        SplitCase{"FourPieces", "12|Ann|Lee|555", "|", {"12", "Ann", "Lee", "555"}},
        SplitCase{"FivePieces", "12|Ann|Lee|555|x", "|", {"12", "Ann", "Lee", "555", "x"}},
        SplitCase{"LeadingAndTrailing", "|12|Ann|Lee|555|", "|", {"12", "Ann", "Lee", "555"}},
        SplitCase{"RunOfDelimiters", "12||Ann|||Lee|555", "|", {"12", "Ann", "Lee", "555"}},
        SplitCase{"BlanksKept", " 12 | Ann Marie |Lee ", "|", {" 12 ", " Ann Marie ", "Lee "}},
        SplitCase{"SetOfDelimiters", "a,b;c;;,d", ",;", {"a", "b", "c", "d"}},
        SplitCase{"EmptyDelimiterSet", "a|b", "", {"a|b"}},
        SplitCase{"EmptyTextEmptySet", "", "", {}},
        SplitCase{"HighByteDelimiter",
                  "a\xff"
                  "b\xff\xff"
                  "c",
                  "\xff",
                  {"a", "b", "c"}},
        SplitCase{"HighBytesInPieces", "\xc3\xa9|\xe6\x9d\x8e", "|", {"\xc3\xa9", "\xe6\x9d\x8e"}},
        SplitCase{"NulByteIsText", "a\0b|c"s, "|", {"a\0b"s, "c"}},
        SplitCase{"NulByteAsDelimiter", "a\0b\0\0c"s, "\0"s, {"a", "b", "c"}},
        SplitCase{"CarriageReturnIsText", "1|A|B|C\r", "|", {"1", "A", "B", "C\r"}}),
    [](const ::testing::TestParamInfo<SplitCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Pins down that the output vector is not cleared: a caller that reuses one vector for several
// lines must clear it itself, or the pieces of an earlier line stay in front.
TEST(SplitString, AppendsToPiecesAlreadyThere) {
    std::vector<std::string> pieces{"old"};
    splitString("a|b", "|", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"old", "a", "b"}));
}

// ---------------------------------------------------------------------------------------
// parseContactLine: one line that holds "|"

struct LineCase {
    const char* name;
    std::string line;
    // False when the id piece is missing, does not start with a number, or holds a number outside
    // the 32-bit range. The other fields are still expected to be filled in.
    bool hasId;
    std::int32_t id;  // checked only when hasId
    std::string firstName;
    std::string lastName;
    std::string mobile;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseContactLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseContactLineTable, ReadsTheFields) {
    const LineCase& c = GetParam();
    const ParsedLine parsed = parseContactLine(c.line);
    EXPECT_EQ(parsed.hasId, c.hasId) << "line \"" << printable(c.line) << "\"";
    // Without an id, nothing is asserted about the value left in contact.id, so callers must look
    // at hasId before they use it. The three texts are compared in both cases.
    if (c.hasId) {
        EXPECT_EQ(parsed.contact.id, c.id);
    }
    EXPECT_EQ(parsed.contact.firstName, c.firstName);
    EXPECT_EQ(parsed.contact.lastName, c.lastName);
    EXPECT_EQ(parsed.contact.mobile, c.mobile);
}

// The id is read as a decimal prefix: blanks or a tab in front and one sign are accepted, and
// reading stops at the first byte that is not a digit. So "12abc" gives 12 and "0x1A" gives 0,
// while "- 12" has no digit right after its sign and gives no id. 2147483647 fits, 2147483648 does
// not, and it is refused rather than wrapped or clamped. Fields go by the position of non-empty
// pieces: "5||Lee|555" leaves 5, Lee, 555, so Lee lands in the first name and the mobile stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseContactLineTable,
    ::testing::Values(
        LineCase{"Plain", "42|Ann|Lee|555", true, 42, "Ann", "Lee", "555"},
        LineCase{"FifthPieceDropped", "12|Ann|Lee|555|x", true, 12, "Ann", "Lee", "555"},
        LineCase{"ManyPiecesDropped", "12|Ann|Lee|555|x|y|z", true, 12, "Ann", "Lee", "555"},
        LineCase{"LeadingAndTrailingBar", "|12|Ann|Lee|555|", true, 12, "Ann", "Lee", "555"},
        LineCase{"DoubleBar", "12||Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"BlanksBeforeId", "   12|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"TabBeforeId", "\t12|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"LettersAfterId", "12abc|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"BlankAfterId", "12 34|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"PlusSign", "+12|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"LeadingZeros", "0012|Ann|Lee|555", true, 12, "Ann", "Lee", "555"},
        LineCase{"HexIsDecimalZero", "0x1A|Ann|Lee|555", true, 0, "Ann", "Lee", "555"},
        LineCase{"Zero", "0|Ann|Lee|555", true, 0, "Ann", "Lee", "555"},
        LineCase{"MinusZero", "-0|Ann|Lee|555", true, 0, "Ann", "Lee", "555"},
        LineCase{"Negative", "-7|Ann|Lee|555", true, -7, "Ann", "Lee", "555"},
        LineCase{"Int32Min", "-2147483648|Ann|Lee|555", true,
                 std::numeric_limits<std::int32_t>::min(), "Ann", "Lee", "555"},
        LineCase{"Int32Max", "2147483647|Ann|Lee|555", true,
                 std::numeric_limits<std::int32_t>::max(), "Ann", "Lee", "555"},
        LineCase{"LargestDrawnId", "1073676289|Ann|Lee|555", true, 1073676289, "Ann", "Lee", "555"},
        LineCase{"AboveInt32Max", "2147483648|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"BelowInt32Min", "-2147483649|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"FarAboveInt32Max", "99999999999999999999999|Ann|Lee|555", false, 0, "Ann", "Lee",
                 "555"},
        LineCase{"Letters", "abc|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"LettersBeforeDigits", "a12|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"SignOnly", "-|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"BlankAfterSign", "- 12|Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"BlanksOnly", "   |Ann|Lee|555", false, 0, "Ann", "Lee", "555"},
        LineCase{"TextWithBlanks", "5| Ann Marie |van der Lee|555 123", true, 5, " Ann Marie ",
                 "van der Lee", "555 123"},
        LineCase{"HighBytes", "5|Jos\xc3\xa9|\xff\x80|555", true, 5, "Jos\xc3\xa9", "\xff\x80",
                 "555"},
        LineCase{"ShortOnePiece", "5|", true, 5, "", "", ""},
        LineCase{"ShortTwoPieces", "5|Ann", true, 5, "Ann", "", ""},
        LineCase{"ShortThreePieces", "5|Ann|Lee", true, 5, "Ann", "Lee", ""},
        LineCase{"EmptyFieldsShift", "5||Lee|555", true, 5, "Lee", "555", ""},
        LineCase{"OnlyBar", "|", false, 0, "", "", ""},
        LineCase{"OnlyBars", "||||", false, 0, "", "", ""},
        LineCase{"NoIdPiece", "|Ann", false, 0, "", "", ""}),
    [](const ::testing::TestParamInfo<LineCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// "|Ann": after the empty pieces are dropped, "Ann" is piece 1, so it is the id piece.
TEST(ParseContactLine, FirstNonEmptyPieceIsTheIdPiece) {
    // The pieces are "Ann" and "Lee". "Ann" is tried as the id and fails, yet it still uses up the
    // id position, so "Lee" becomes the first name and nothing is left for the last name.
    const ParsedLine parsed = parseContactLine("|Ann|Lee");
    EXPECT_FALSE(parsed.hasId);
    EXPECT_EQ(parsed.contact.firstName, "Lee");
    EXPECT_EQ(parsed.contact.lastName, "");
}

// ---------------------------------------------------------------------------------------
// parseContactsText: a whole file

Contact contact(std::int32_t id, std::string first, std::string last, std::string mobile) {
    return Contact{id, std::move(first), std::move(last), std::move(mobile)};
}

// Shared expected result for the file table below, whose texts differ in line ends, filler lines
// and surplus bars but must load as these contacts in this order.
const std::vector<Contact> THREE = {contact(1, "Ann", "Lee", "555"),
                                    contact(2, "Bob", "Ray", "666"),
                                    contact(3, "Cid", "Roe", "777")};

struct FileCase {
    const char* name;
    std::string bytes;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseContactsTextSameThree : public ::testing::TestWithParam<FileCase> {};

TEST_P(ParseContactsTextSameThree, LoadsTheSameThreeContacts) {
    const ParsedFile file = parseContactsText(GetParam().bytes);
    EXPECT_EQ(file.contacts, THREE) << printable(GetParam().bytes);
    // Lines without a bar are skipped entirely. Were they counted as contacts lacking an id, the
    // header and trailer case would leave positions here.
    EXPECT_TRUE(file.withoutId.empty());
}

// Line feed ends a line and a carriage return before it is dropped, so both styles may mix within
// one file. A last line needs no line end. Lines that are empty or hold no "|" yield no contact,
// and surplus bars or pieces after the fourth are ignored just as for a single line.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseContactsTextSameThree,
    ::testing::Values(
        FileCase{"CrLf", "1|Ann|Lee|555\r\n2|Bob|Ray|666\r\n3|Cid|Roe|777\r\n"},
        FileCase{"LfOnly", "1|Ann|Lee|555\n2|Bob|Ray|666\n3|Cid|Roe|777\n"},
        FileCase{"Mixed", "1|Ann|Lee|555\n2|Bob|Ray|666\r\n3|Cid|Roe|777\n"},
        FileCase{"LastLineWithoutEnd", "1|Ann|Lee|555\r\n2|Bob|Ray|666\r\n3|Cid|Roe|777"},
        FileCase{"LastLineWithoutEndLf", "1|Ann|Lee|555\n2|Bob|Ray|666\n3|Cid|Roe|777"},
        FileCase{"EmptyLinesEverywhere",
                 "\r\n\n1|Ann|Lee|555\r\n\r\n\n2|Bob|Ray|666\n\r\n3|Cid|Roe|777\r\n\r\n\n"},
        FileCase{"LinesWithoutBarEverywhere",
                 "header\r\n1|Ann|Lee|555\r\nnot a contact\r\n2|Bob|Ray|666\r\n   \r\n"
                 "3|Cid|Roe|777\r\ntrailer"},
        FileCase{"LoneCarriageReturnLines",
                 "\r\n\r\n1|Ann|Lee|555\r\n\r\n2|Bob|Ray|666\r\n3|Cid|Roe|777"
                 "\r\n\r\n"},
        FileCase{"ExtraPiecesAndBars",
                 "|1|Ann|Lee|555|\r\n2||Bob|Ray|666|x\r\n3|Cid||Roe|||777|extra|more\r\n"}),
    [](const ::testing::TestParamInfo<FileCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(ParseContactsText, EmptyBytesGiveNoContacts) {
    const ParsedFile file = parseContactsText("");
    EXPECT_TRUE(file.contacts.empty());
    EXPECT_TRUE(file.withoutId.empty());
}

TEST(ParseContactsText, OnlyEmptyLinesGiveNoContacts) {
    EXPECT_TRUE(parseContactsText("\r\n\n\r\n\n").contacts.empty());
    EXPECT_TRUE(parseContactsText("no bar here\nnor here\r\n").contacts.empty());
}

// The ids 9, 1, 5 and the names are each out of order, so sorting by either would change the
// result.
TEST(ParseContactsText, KeepsTheOrderOfTheLinesAndDoesNotSort) {
    const ParsedFile file = parseContactsText("9|Zoe|Z|9\r\n1|Ann|A|1\r\n5|Max|M|5\r\n");
    ASSERT_EQ(file.contacts.size(), 3u);
    EXPECT_EQ(store_test::firstNamesOf(file.contacts),
              (std::vector<std::string>{"Zoe", "Ann", "Max"}));
    EXPECT_EQ(store_test::idsOf(file.contacts), (std::vector<std::int32_t>{9, 1, 5}));
}

// An id is not a unique key at this level: the second 7 neither replaces the first nor is dropped.
TEST(ParseContactsText, KeepsDuplicateIds) {
    const ParsedFile file = parseContactsText("7|Ann|A|1\r\n7|Bob|B|2\r\n");
    EXPECT_EQ(store_test::idsOf(file.contacts), (std::vector<std::int32_t>{7, 7}));
}

// A bar is enough to make a line a contact, even when just the id is there, as in "7|".
TEST(ParseContactsText, ShortLinesAreReadWithMissingFieldsEmpty) {
    const ParsedFile file = parseContactsText("5|Ann\r\n6|Bob|Ray\r\n7|\r\n");
    EXPECT_EQ(file.contacts,
              (std::vector<Contact>{contact(5, "Ann", "", ""), contact(6, "Bob", "Ray", ""),
                                    contact(7, "", "", "")}));
}

// Positions count contacts, not lines of the file. "x" is contact 0 and the too large 2147483648
// is contact 2. The line without a bar and the empty line take no position, so "||" is contact 3
// and Dan is contact 4.
TEST(ParseContactsText, ListsThePositionsOfLinesWithoutId) {
    const ParsedFile file = parseContactsText(
        "x|Ann|A|1\r\n2|Bob|B|2\r\n2147483648|Cid|C|3\r\nempty line "
        "next\r\n\r\n||\r\n4|Dan|D|4\r\n");
    // Has to stop the test on failure, since the checks below index up to element 4.
    ASSERT_EQ(file.contacts.size(), 5u);
    EXPECT_EQ(file.withoutId, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(file.contacts[0].firstName, "Ann");
    EXPECT_EQ(file.contacts[2].firstName, "Cid");
    // The id is compared with itself, which leaves its value open: the test asks for a contact
    // with empty texts and does not fix what id a line without one gets.
    EXPECT_EQ(file.contacts[3], contact(file.contacts[3].id, "", "", ""));
    EXPECT_EQ(file.contacts[4], contact(4, "Dan", "D", "4"));
}

// A carriage return is dropped only right before a line feed.
TEST(ParseContactsText, CarriageReturnNotBeforeLineFeedIsText) {
    // The first line has a carriage return inside its last field, and the last line has one at the
    // very end of the bytes with no line feed after it. Both stay part of the mobile.
    const ParsedFile file = parseContactsText("1|Ann|Lee|55\r5\r\n2|Bob|Ray|666\r");
    ASSERT_EQ(file.contacts.size(), 2u);
    EXPECT_EQ(file.contacts[0].mobile, "55\r5");
    EXPECT_EQ(file.contacts[1].mobile, "666\r");
}

// ---------------------------------------------------------------------------------------
// formatContactsText

TEST(FormatContactsText, OneLineEndedByBytes13And10) {
    EXPECT_EQ(formatContactsText({contact(42, "Ann", "Lee", "555")}), "42|Ann|Lee|555\r\n");
}

// No header or closing line end is written, so an empty list and an empty file correspond.
TEST(FormatContactsText, EmptyListGivesNoBytes) {
    EXPECT_EQ(formatContactsText({}), "");
}

TEST(FormatContactsText, WritesInTheGivenOrderWithoutSorting) {
    EXPECT_EQ(formatContactsText({contact(2, "Bob", "B", "2"), contact(1, "Ann", "A", "1")}),
              "2|Bob|B|2\r\n1|Ann|A|1\r\n");
}

// Has no name field, because a text such as "-7" would not be valid in a test name. The cases are
// numbered by the framework instead, and PrintTo shows the text.
struct IdCase {
    std::int32_t id;
    const char* text;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatIdTable : public ::testing::TestWithParam<IdCase> {};

TEST_P(FormatIdTable, WritesThePlainDecimal) {
    EXPECT_EQ(formatContactsText({contact(GetParam().id, "A", "B", "C")}),
              std::string(GetParam().text) + "|A|B|C\r\n");
}

// The minimum is worth its own case: its magnitude, 2147483648, does not fit in the same type, so
// a writer that simply negates the id would overflow.
INSTANTIATE_TEST_SUITE_P(
    Ids, FormatIdTable,
    ::testing::Values(IdCase{0, "0"}, IdCase{7, "7"}, IdCase{-7, "-7"},
                      IdCase{1073676289, "1073676289"},
                      IdCase{std::numeric_limits<std::int32_t>::max(), "2147483647"},
                      IdCase{std::numeric_limits<std::int32_t>::min(), "-2147483648"}));

// The writer keeps empty fields, but the reader drops empty pieces. A contact with an empty first
// name and a filled last name therefore does not survive a round trip: "5||Lee|555" reads back
// with Lee as the first name.
TEST(FormatContactsText, EmptyTextsKeepTheirSeparators) {
    EXPECT_EQ(formatContactsText({contact(1, "", "", "")}), "1|||\r\n");
}

// ---------------------------------------------------------------------------------------
// linesAsRead: the lines a save passes on as they stand

// Lines just as the writer writes them run together; a line written otherwise (an id with
// a leading zero or a blank, no CR before the line feed, a fifth piece) and a contact
// changed since it was read break the run. The same on both paths of the reader; the
// line of more than 64 bytes goes the general way on both.
TEST(LinesAsRead, OnlyLinesExactlyAsWrittenRunTogether) {
    const std::string longName(70, 'x');
    // Nine contacts at positions 0 to 8. Those at 2, 3, 6 and 7 are written in a way the writer
    // would not produce, which leaves the runs 0 to 1, 4 to 5, and 8 alone.
    const std::string bytes =
        "1|Ann|A|1\r\n22|Bob|B|2\r\n07|Cid|C|3\r\n4|Dan|D|4\n-5|Eve|E|5\r\n6|" + longName +
        "|F|6\r\n 7|Gus|G|7\r\n8|Hal|H|8|x\r\n9|Ida|I|9\r\n";
    struct Case {
        std::size_t position;
        std::string lines;  // what linesAsRead gives from the position on
        // Number of contacts covered by the lines, so that a caller can tell how many positions to
        // move on. 0 means the contact at the position has no line to pass on.
        std::size_t count;
    };
    const std::string sixth = "6|" + longName + "|F|6\r\n";
    const Case cases[] = {
        {0, "1|Ann|A|1\r\n22|Bob|B|2\r\n", 2},
        {1, "22|Bob|B|2\r\n", 1},
        {2, "", 0},  // 07
        {3, "", 0},  // LF alone
        {4, "-5|Eve|E|5\r\n" + sixth, 2},
        {5, sixth, 1},
        {6, "", 0},  // " 7"
        {7, "", 0},  // a fifth piece
        {8, "9|Ida|I|9\r\n", 1},
        {9, "", 0},  // past the end
    };
    // The table is built anew for each reading, because the end of the loop body changes contacts
    // in it.
    for (const LineReading reading : {LineReading::QuickWhereItCan, LineReading::GeneralOnly}) {
        ContactTable table;
        std::vector<std::size_t> withoutId;
        appendContactsFromFile(LargeBytes::copyOf(bytes), table, withoutId, reading);
        // The lines written otherwise still load as contacts; they merely cannot be passed on as
        // they stand.
        ASSERT_EQ(table.size(), 9u);
        for (const Case& c : cases) {
            SCOPED_TRACE("position " + std::to_string(c.position) +
                         (reading == LineReading::GeneralOnly ? ", general path" : ""));
            const LinesAsRead lines = linesAsRead(table, c.position);
            EXPECT_EQ(lines.bytes, c.lines);
            EXPECT_EQ(lines.count, c.count);
        }
        // A changed contact's line is no longer the one read, and the run before it stops.
        table.setId(1, 99);
        EXPECT_EQ(linesAsRead(table, 0).bytes, "1|Ann|A|1\r\n");
        EXPECT_EQ(linesAsRead(table, 1).count, 0u);
        // Position 5 is the long line, which was the second half of the run from 4. Replacing the
        // whole contact breaks the run just as changing the id does.
        table.replace(5, contact(6, "Fay", "F", "6"));
        EXPECT_EQ(linesAsRead(table, 4).bytes, "-5|Eve|E|5\r\n");
        EXPECT_EQ(linesAsRead(table, 5).count, 0u);
    }
}

// ---------------------------------------------------------------------------------------
// Round trips over the pure functions

// Texts that keep the limit of the format: not empty, no "|", no carriage return, no line
// feed; blanks and bytes above 127 allowed.
std::string randomFieldText(std::mt19937& random) {
    // No NUL byte may be put in here: the string is built from a plain literal and would end at
    // it.
    static const std::string alphabet = "abcAZz09 -_.\t\x7f\x80\xa0\xc3\xa9\xe6\x9d\x8e\xff";
    // Both bounds are included. A length of 0 must stay out, since the reader drops empty pieces
    // and later fields would shift forward.
    std::uniform_int_distribution<std::size_t> length(1, 12);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    const std::size_t n = length(random);
    for (std::size_t i = 0; i < n; ++i) {
        text.push_back(alphabet[pick(random)]);
    }
    return text;
}

TEST(FormatAndParse, ReadingWhatWasWrittenGivesTheSameContactsAndBytes) {
    // A fixed seed makes the run repeatable with the same standard library. The distributions may
    // map the same random numbers to other values in another library.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::int32_t> anyId(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
    for (int round = 0; round < 200; ++round) {
        std::vector<Contact> list;
        // Runs through 0 to 24 eight times over the 200 rounds, so the empty list is covered as
        // well.
        const int n = round % 25;
        for (int i = 0; i < n; ++i) {
            // The order in which these arguments are evaluated is unspecified, so which draw ends
            // up in which field can differ between compilers. The check does not depend on it,
            // because it compares against the list actually built.
            list.push_back(contact(anyId(random), randomFieldText(random), randomFieldText(random),
                                   randomFieldText(random)));
        }
        const std::string bytes = formatContactsText(list);
        const ParsedFile file = parseContactsText(bytes);
        ASSERT_EQ(file.contacts, list) << printable(bytes);
        ASSERT_TRUE(file.withoutId.empty());
        // Together with the check on the contacts, this shows that loading and saving an unchanged
        // list leaves its bytes as they were.
        ASSERT_EQ(formatContactsText(file.contacts), bytes);
    }
}

}  // namespace
