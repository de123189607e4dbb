// The CSV reader: the exports of Google Contacts (new and old), Outlook and this program,
// RFC 4180 quoting, the three delimiters, and files refused as a whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

using exchange_test::readAll;
using exchange_test::Texts;
using exchange_test::withCrLf;

namespace {

// Google Contacts' export: a column pair a phone, several numbers in one cell after " ::: ",
// "* " before the label of the main number, and a quoted cell holding a comma.
const char* const GOOGLE =
    R"(First Name,Middle Name,Last Name,Nickname,Organization Name,Notes,Labels,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value
Ann,,Lee,,"Lee, Ng & Co",,* myContacts,* Home,ann@example.com,Home,+1 555-0101,Mobile,+1 555-0102 ::: +1 555-0109
Bob,,Roe,,,,* myContacts,,,Work,555-0103,* Mobile,555-0104
Cid,,,,,,* myContacts,,,Work,555-0105,* Home,555-0106 ::: 555-0107
,,,,,"only a note",* myContacts,,,,,,
Dee,,Fox,,,,* myContacts,,,,,,
)";

// The fixture is written with LF and read with CR LF, as withCrLf turns each line end into the
// pair. Ann's mobile label picks Phone 2, and of the two numbers in that cell the first is taken.
// Bob's label "* Mobile" still counts as mobile with its mark in front. Cid has no mobile, so the
// marked "* Home" wins over the earlier "Work", again with the first number of its cell. Dee has
// no number at all and gets "-".
TEST(CsvFixtures, GoogleContactsExport) {
    const auto read = readAll(withCrLf(GOOGLE));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Ann", "Lee", "+1 555-0102"},
                                 {"Bob", "Roe", "555-0104"},
                                 {"Cid", "-", "555-0106"},
                                 {"Dee", "Fox", "-"},
                             }));
    EXPECT_EQ(read.report.unusable,
              (std::vector<UnusableEntry>{{5, "it holds neither a name nor a number"}}));
    // Cid's last name and Dee's number make the two. The row with only a note is missing all three
    // fields but adds nothing here, because it gives no contact.
    EXPECT_EQ(read.report.missingFields, 2u);
    EXPECT_EQ(read.report.format, ExchangeFormat::Csv);
}

// Google's older export: "Given Name", "Family Name" and "Phone 1 - Type".
const char* const GOOGLE_OLD =
    R"(Name,Given Name,Additional Name,Family Name,Group Membership,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value
Eve Park,Eve,,Park,* My Contacts,Work,555-0201,Mobile,555-0202
Flo Diaz,Flo,,Diaz,* My Contacts,Home,555-0203,,
)";

// Read with its LF line ends as they stand. The "Name" column holds the full name, yet the first
// name comes from "Given Name", so Eve is not read as "Eve Park". Her mobile is taken over the
// work number before it; Flo has only a home number, which is used for want of a mobile.
TEST(CsvFixtures, GoogleContactsOlderExport) {
    const auto read = readAll(GOOGLE_OLD);
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Eve", "Park", "555-0202"},
                                 {"Flo", "Diaz", "555-0203"},
                             }));
}

// Outlook's export: every cell quoted, the mobile column, and the other phones for a
// contact without a mobile, in the order Primary, Home, Business.
const char* const OUTLOOK =
    R"("First Name","Middle Name","Last Name","Title","Business Phone","Business Phone 2","Home Phone","Home Phone 2","Mobile Phone","Primary Phone","E-mail Address"
"Gus","","Hale","Dr.","555-0301","","555-0302","","555-0303","","gus@example.com"
"Ida","","Ito","","555-0304","","555-0305","","","",""
"Jon","","Jay","","555-0306","","","","","555-0307",""
"Kim","","Kerr","","555-0308","","","","","",""
)";

// Each row drops the phone that won in a row before it: Gus has a mobile, which beats business and
// home; Ida falls back to home over business; Jon to primary over business; Kim has business
// alone. A change in the order of preference shows in the row that depends on it.
TEST(CsvFixtures, OutlookExport) {
    const auto read = readAll(withCrLf(OUTLOOK));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Gus", "Hale", "555-0303"},
                                 {"Ida", "Ito", "555-0305"},
                                 {"Jon", "Jay", "555-0307"},
                                 {"Kim", "Kerr", "555-0308"},
                             }));
}

// A spreadsheet's ";" file of a Windows-1252 locale, with a byte order mark all the same.
TEST(CsvFixtures, SemicolonFileInWindows1252WithAByteOrderMark) {
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it: joined to "First", the "F" would become part of the last escape.
    const std::string bytes =
        "\xEF\xBB\xBF"
        "First Name;Last Name;Mobile Phone\r\n"
        "Jos\xE9;M\xFCller;+49 170 555\r\n"
        "\"Zo\xEB, the second\";\x80uro;\"1;2\"\r\n";
    const auto read = readAll(bytes);
    // The mark promises UTF-8, but the bytes E9, FC, EB and 80 are read as Windows-1252 and come
    // out as UTF-8, 80 as the euro sign. With ";" as the delimiter the comma in the second name is
    // plain text, and the quoted "1;2" stays one cell.
    EXPECT_EQ(read.contacts, (std::vector<Texts>{
                                 {"Jos\u00e9", "M\u00fcller", "+49 170 555"},
                                 {"Zo\u00eb, the second", "\u20acuro", "1;2"},
                             }));
}

// One file and all it must give. The name becomes part of the test's name, so it has to be unique
// in the suite and hold only letters and digits. Lines in `unusable` count from 1, the header
// included.
struct RowCase {
    const char* name;
    std::string bytes;
    std::vector<Texts> contacts;
    std::vector<UnusableEntry> unusable;
};

// GoogleTest finds this by the type's namespace, so it must stay beside RowCase. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvRows : public ::testing::TestWithParam<RowCase> {};

// Both lists are compared whole, so an extra, lost or reordered contact fails as well as a wrong
// one. On the way readAll also checks that no text is empty or holds a bar or line end, and that
// the report's count of contacts matches those visited.
TEST_P(CsvRows, GiveTheirContacts) {
    const RowCase& c = GetParam();
    const auto read = readAll(c.bytes);
    EXPECT_EQ(read.contacts, c.contacts);
    EXPECT_EQ(read.report.unusable, c.unusable);
    EXPECT_FALSE(read.report.refused) << read.report.refusal;
}

const std::string OWN = "First Name,Last Name,Mobile Phone\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, CsvRows,
    ::testing::Values(
        RowCase{"OwnExport", OWN + "Ann,Lee,555\r\n", {{"Ann", "Lee", "555"}}, {}},
        RowCase{"LineFeedsAlone",
                "First Name,Last Name\nAnn,Lee\nBo,Ng",
                {{"Ann", "Lee", "-"}, {"Bo", "Ng", "-"}},
                {}},
        RowCase{"HeaderInAnyCaseWithBlanks",
                " first name ,LAST NAME\r\nAnn,Lee\r\n",
                {{"Ann", "Lee", "-"}},
                {}},
        RowCase{"TabDelimited",
                "First Name\tLast Name\tMobile Phone\r\nAnn, Jr\tLee\t5\r\n",
                {{"Ann, Jr", "Lee", "5"}},
                {}},
        // The header alone tells the delimiter: rows with more ";" or tabs than commas are
        // still split at the commas of a comma header.
        RowCase{"CommaHeaderOverRowsFullOfSemicolons",
                "First Name,Last Name,Mobile Phone,Notes\r\nAnn,Lee,555,a;b;c;d;e;f;g;h;i\r\n",
                {{"Ann", "Lee", "555"}},
                {}},
        RowCase{"CommaHeaderOverRowsFullOfTabs",
                "First Name,Last Name,Mobile Phone,Notes\r\n"
                "Ann,Lee,555,a\tb\tc\td\te\tf\tg\th\ti\r\n",
                {{"Ann", "Lee", "555"}},
                {}},
        RowCase{"DoubledQuotes",
                OWN + "\"Ann \"\"Red\"\"\",\"\",\"5\"\r\n",
                {{"Ann \"Red\"", "-", "5"}},
                {}},
        RowCase{"LineEndInsideQuotes",
                OWN + "\"Ann\r\nMarie\",Lee,5\r\nBo,Ng,6\r\n",
                {{"Ann Marie", "Lee", "5"}, {"Bo", "Ng", "6"}},
                {}},
        RowCase{"BlanksKept",
                OWN + " Mary Ann ,van der Berg, 555 0101\r\n",
                {{" Mary Ann ", "van der Berg", " 555 0101"}},
                {}},
        RowCase{"FewerCellsThanColumns", OWN + "Ann\r\n", {{"Ann", "-", "-"}}, {}},
        RowCase{"EmptyLinesSkipped", OWN + "\r\nAnn,Lee,5\r\n\r\n", {{"Ann", "Lee", "5"}}, {}},
        RowCase{"MobileLabelWinsOverTheMainNumber",
                "First Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value\r\n"
                "Ann,* Work,1,* Mobile,2\r\nBo,Work,3,* Other,4\r\n",
                {{"Ann", "-", "2"}, {"Bo", "-", "4"}},
                {}},
        // Without a mobile label, the row's number is that of the lowest-numbered phone,
        // whatever the order of the columns, and numbers beyond the header's width count too.
        RowCase{"NumberedPhonesTakenInTheOrderOfTheirNumbers",
                "First Name,Phone 3 - Value,Phone 1 - Value,Phone 2 - Value\r\n"
                "Ann,3,1,2\r\nBo,3,,2\r\n",
                {{"Ann", "-", "1"}, {"Bo", "-", "2"}},
                {}},
        RowCase{"PhoneNumbersBeyondTheHeadersWidth",
                "First Name,Phone 90 - Value,Phone 7 - Value,Phone 2 - Value\r\n"
                "Ann,90,7,2\r\nBo,90,7,\r\nCy,90,,\r\n",
                {{"Ann", "-", "2"}, {"Bo", "-", "7"}, {"Cy", "-", "90"}},
                {}},
        RowCase{"ALabelPairsWithItsValueBeyondTheHeadersWidth",
                "First Name,Phone 90 - Label,Phone 2 - Value,Phone 90 - Value\r\n"
                "Ann,Mobile,2,90\r\n",
                {{"Ann", "-", "90"}},
                {}},
        RowCase{"TheFirstColumnOfAPhoneCounts",
                "First Name,Phone 1 - Value,Phone 1 - Value\r\nAnn,1,x\r\nBo,,x\r\n",
                {{"Ann", "-", "1"}, {"Bo", "-", "-"}},
                {}},
        RowCase{"BarReplaced", OWN + "A|B,Lee,5\r\n", {{"A/B", "Lee", "5"}}, {}},
        RowCase{"RowWithNothingUnusable",
                OWN + ",,\r\nAnn,,\r\n",
                {{"Ann", "-", "-"}},
                {{2, "it holds neither a name nor a number"}}},
        RowCase{"QuoteNeverClosed",
                OWN + "Ann,Lee,5\r\n\"Bo,Ng,6\r\nCy,Oz,7\r\n",
                {{"Ann", "Lee", "5"}},
                {{3, "a quoted field has no closing quote"}}},
        RowCase{"LineNumbersCountLinesInsideQuotes",
                OWN + "\"a\nb\nc\",,\r\n,,\r\n",
                {{"a b c", "-", "-"}},
                {{5, "it holds neither a name nor a number"}}}),
    [](const ::testing::TestParamInfo<RowCase>& p) { return std::string(p.param.name); });

// A file of many rows without a name or a number keeps the first UNUSABLE_ENTRIES_KEPT, in
// file order, and counts them all.
TEST(CsvUnusable, TheFirstAreKeptAndAllCounted) {
    std::string bytes = OWN;
    for (int n = 0; n < 250; ++n) {
        bytes += ",,\r\nAnn,Lee,5\r\n";
    }
    const auto read = readAll(bytes);
    // The good rows are all alike and still give 250 contacts: the reader itself takes out no
    // duplicates.
    EXPECT_EQ(read.contacts.size(), 250u);
    EXPECT_EQ(read.report.unusableCount, 250u);
    // Asserted, not just expected, since front() and back() below are undefined on an empty list.
    ASSERT_EQ(read.report.unusable.size(), UNUSABLE_ENTRIES_KEPT);
    EXPECT_EQ(read.report.unusable.front(),
              (UnusableEntry{2, "it holds neither a name nor a number"}));
    EXPECT_EQ(read.report.unusable.back().line, 2 + 2 * (UNUSABLE_ENTRIES_KEPT - 1));
}

TEST(CsvChanges, LineEndsAndBarsAreCountedOnceAField) {
    // The first field has two line ends, the CR LF giving a single blank, and the second has two
    // bars; each field still adds just 1 to its count. The empty mobile is the one missing field.
    const auto read = readAll(OWN + "\"a\r\nb\nc\",x|y|z,\r\n");
    EXPECT_EQ(read.contacts, (std::vector<Texts>{{"a b c", "x/y/z", "-"}}));
    EXPECT_EQ(read.report.lineEndsReplaced, 1u);
    EXPECT_EQ(read.report.barsReplaced, 1u);
    EXPECT_EQ(read.report.missingFields, 1u);
}

// A cell's control characters, counted as a vCard's are: a tab a blank, the others "?".
TEST(CsvChanges, ControlCharactersAreReplacedAndCounted) {
    // The last literal is split before "2J" because the hex escape would otherwise take the "2" as
    // a further digit. The bytes C2 9B are one character in UTF-8, U+009B, and so give one "?".
    const auto read = readAll(OWN +
                              "\"\x1b]0;title\x07\",a\tb,\xc2\x9b"
                              "2J\r\n");
    EXPECT_EQ(read.contacts, (std::vector<Texts>{{"?]0;title?", "a b", "?2J"}}));
    // Counted by field: the first holds two control characters and adds 1, the mobile adds the
    // other.
    EXPECT_EQ(read.report.controlsReplaced, 2u);
    // This is the tab in the last name: it becomes a blank as a line end does, and is counted with
    // those.
    EXPECT_EQ(read.report.lineEndsReplaced, 1u);
}

// A file refused as a whole, with the exact text of the refusal. As in RowCase, the name has to be
// fit for a test's name.
struct RefusedCase {
    const char* name;
    std::string bytes;
    std::string refusal;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refusal stands for the whole file, so no row may be listed as unusable beside it, and no
// contact may have been visited before it.
TEST_P(CsvRefused, GivesNoContactAndSaysWhy) {
    const RefusedCase& c = GetParam();
    const auto read = readAll(c.bytes);
    EXPECT_TRUE(read.report.refused);
    EXPECT_EQ(read.report.refusal, c.refusal);
    EXPECT_TRUE(read.contacts.empty());
    EXPECT_TRUE(read.report.unusable.empty());
}

// Compared word for word, so a column added to the reader's list, or moved in it, has to be
// changed here too. The pieces are joined as they stand; each but the last must end in its own
// blank.
const std::string NO_KNOWN_COLUMN =
    "the header row names none of the columns looked for: First Name, Given Name, Last Name, "
    "Family Name, Display Name, Name, File As, Full Name, Company, Organization, Organization "
    "Name, Organization 1 - Name, Mobile Phone, Mobile Number, Primary Phone, Home Phone, "
    "Business Phone, Work Phone (and the other phones), Phone 1 - Value (and the other "
    "numbered phones)";

// A line holding only a blank counts as empty, so the second file is refused just as one of no
// bytes is. In the last case the label column is known but has no value column to pair with, which
// leaves nothing to read a number from.
INSTANTIATE_TEST_SUITE_P(
    Refused, CsvRefused,
    ::testing::Values(RefusedCase{"EmptyFile", "", "the file is empty"},
                      RefusedCase{"OnlyBlankLinesAndAByteOrderMark", "\xEF\xBB\xBF\r\n \r\n\n",
                                  "the file is empty"},
                      RefusedCase{"NoKnownColumn", "Nickname,E-mail\r\nAnn Lee,ann@example.com\r\n",
                                  NO_KNOWN_COLUMN},
                      RefusedCase{"PhoneLabelWithoutItsValue",
                                  "Nickname,Phone 1 - Label\r\nAnn,Mobile\r\n", NO_KNOWN_COLUMN}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// A header row of 100 MB without a known column: refused after one pass over it.
TEST(CsvRefusedLarge, HundredMegabyteLine) {
    // 104,857,600 letters without a delimiter or line end: the whole input is one header cell. The
    // refusal is the same fixed text as for a short header, with nothing of the cell quoted in it.
    const auto read = readAll(std::string(100u << 20, 'x'));
    EXPECT_TRUE(read.report.refused);
    EXPECT_EQ(read.report.refusal, NO_KNOWN_COLUMN);
}

}  // namespace
