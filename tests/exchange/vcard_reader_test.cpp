// The vCard reader, card by card: line ends and folds, names and parameters in their many
// shapes, escapes, encodings, and which number is the mobile.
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

// One row of the table: the bytes of a whole file and the contacts that reading them must give.
// Rows are brace-initialised in this order of fields, so a field added in the middle would shift
// the values of every row.
struct CardCase {
    // Doubles as the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores, as gtest demands of parameter names.
    const char* name;
    // A std::string and not a char pointer, so that a row may hold any byte and may join pieces
    // with card().
    std::string bytes;
    // Given name, family name and number of each contact, in the order of the cards. A "-" stands
    // for a text the card does not give: FN:Cher with TEL:1 is expected as Cher, "-", 1.
    std::vector<Texts> contacts;
};

// gtest finds this through the argument's namespace and calls it to show a parameter. Without it a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const CardCase& c, std::ostream* os) {
    *os << c.name;
}

class VcardCards : public ::testing::TestWithParam<CardCase> {};

// Each row must read without loss: the contacts match in number and order, no entry is reported as
// unusable, and the file as a whole is not refused.
TEST_P(VcardCards, GiveTheirContacts) {
    const CardCase& c = GetParam();
    const auto read = readAll(c.bytes);
    EXPECT_EQ(read.contacts, c.contacts);
    // The streamed part is evaluated only when the expectation fails, which is when the list has
    // an entry; that is why front() is not called on an empty vector here. Moving it out into a
    // variable would break that.
    EXPECT_TRUE(read.report.unusable.empty()) << read.report.unusable.front().reason;
    EXPECT_FALSE(read.report.refused);
}

std::string card(const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// A fold is a line end and one blank or tab after it; both go, even inside a name or a UTF-8
// character. So "555", a line end and two blanks before "0101" give "555 0101": one blank belonged
// to the fold, the other to the text. A formatted name is trimmed and split at its last run of
// blanks, "Mary Ann  Smith" into "Mary Ann" and "Smith", while the fields of N keep their blanks.
// The number taken is the first CELL, else the first PREF, else the first of all: HOME 1,
// WORK,PREF 2 and PREF 3 give 2.
INSTANTIATE_TEST_SUITE_P(
    Cards, VcardCards,
    ::testing::Values(
        CardCase{"LineFeedsAlone",
                 "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nTEL:5\nEND:VCARD\n",
                 {{"Ann", "Lee", "5"}}},
        CardCase{
            "NoLineEndAtTheEnd", "BEGIN:VCARD\r\nN:Lee;Ann;;;\r\nEND:VCARD", {{"Ann", "Lee", "-"}}},
        CardCase{"NamesInAnyCase",
                 "begin:vcard\r\nversion:3.0\r\nn:Lee;Ann;;;\r\nEnd:VCard\r\n",
                 {{"Ann", "Lee", "-"}}},
        CardCase{"FoldedWithABlank",
                 card("N:Lee;An\r\n n;;;\r\nTEL:555\r\n  0101\r\n"),
                 {{"Ann", "Lee", "555 0101"}}},
        CardCase{"FoldedWithATab", card("FN:Ann\r\n\t Lee\r\n"), {{"Ann", "Lee", "-"}}},
        CardCase{"FoldedBeginAndEnd",
                 "BEGIN:VCARD\r\nFN:Ann Lee\r\nEND:\r\n VCARD\r\nBEGIN:VC\r\n "
                 "ARD\r\nFN:Bo\r\nEND:VCARD\r\n",
                 {{"Ann", "Lee", "-"}, {"Bo", "-", "-"}}},
        CardCase{"BlankAfterTheLastLineEnd", card("FN:Ann Lee\r\n") + " ", {{"Ann", "Lee", "-"}}},
        CardCase{"FoldInsideACharacter",
                 card("FN:J\xC3\r\n \xBC"
                      "rgen Lee\r\n"),
                 {{"J\u00fcrgen", "Lee", "-"}}},
        CardCase{"FoldInsideTheName", card("F\r\n N:Ann Lee\r\n"), {{"Ann", "Lee", "-"}}},
        CardCase{"GroupPrefixes",
                 card("item1.N:Lee;Ann;;;\r\nitem2.TEL;TYPE=CELL:7\r\n"),
                 {{"Ann", "Lee", "7"}}},
        CardCase{"BareCellType",
                 card("TEL;HOME:1\r\nTEL;CELL:2\r\nN:Lee;Ann\r\n"),
                 {{"Ann", "Lee", "2"}}},
        CardCase{"RepeatedTypes",
                 card("TEL;TYPE=HOME:1\r\nTEL;TYPE=VOICE;TYPE=CELL:2\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"TypeList",
                 card("TEL;TYPE=work,voice:1\r\nTEL;TYPE=voice,Cell:2\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"QuotedTypeList",
                 card("TEL;TYPE=\"work\":1\r\nTEL;TYPE=\"cell,voice\":2\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"QuotedParameterWithAColon",
                 card("TEL;X-LABEL=\"a:b\";TYPE=CELL:2\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"PreferredWhenNoMobile",
                 card("TEL;TYPE=HOME:1\r\nTEL;TYPE=WORK,PREF:2\r\nTEL;TYPE=PREF:3\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"MobileBeforePreferred",
                 card("TEL;TYPE=PREF:1\r\nTEL;TYPE=CELL:2\r\nTEL;TYPE=CELL:3\r\nFN:A\r\n"),
                 {{"A", "-", "2"}}},
        CardCase{"FirstNumberOtherwise",
                 card("TEL;TYPE=HOME:1\r\nTEL:2\r\nFN:A\r\n"),
                 {{"A", "-", "1"}}},
        CardCase{"TelSchemeRemovedInAnyCase",
                 card("TEL;VALUE=uri:TEL:+1-555\r\nFN:A\r\n"),
                 {{"A", "-", "+1-555"}}},
        CardCase{"TelSchemeKeptInAText",
                 card("TEL;VALUE=text:tel:+1-555\r\nFN:A\r\n"),
                 {{"A", "-", "tel:+1-555"}}},
        CardCase{"Escapes",
                 card("N:Doe\\;Ray\\\\Me\\,Fa;Sol\\:La;;;\r\n"),
                 {{"Sol:La", "Doe;Ray\\Me,Fa", "-"}}},
        // A line end is escaped as "\n" or "\N" (RFC 6350 allows either): both become a
        // blank, never the letter.
        CardCase{"EscapedLineEndInEitherCase",
                 card("N:Lee;Ann\\NMarie\\nJo;;;\r\n"),
                 {{"Ann Marie Jo", "Lee", "-"}}},
        CardCase{"UnknownEscapeKept", card("FN:Ann \\x Lee\r\n"), {{"Ann \\x", "Lee", "-"}}},
        CardCase{"NameSplitOnUnescapedSemicolonsOnly",
                 card("N:van der Berg;Mary Ann;Q;Dr.;\r\n"),
                 {{"Mary Ann", "van der Berg", "-"}}},
        CardCase{"EmptyNameUsesTheFormattedName",
                 card("N:;;;;\r\nFN: Mary Ann  Smith \r\n"),
                 {{"Mary Ann", "Smith", "-"}}},
        CardCase{"FormattedNameWithoutABlank", card("FN:Cher\r\nTEL:1\r\n"), {{"Cher", "-", "1"}}},
        CardCase{"GivenNameAlone", card("N:;Ann;;;\r\nFN:Ann Lee\r\n"), {{"Ann", "-", "-"}}},
        CardCase{"ByteOrderMark", "\xEF\xBB\xBF" + card("FN:Ann Lee\r\n"), {{"Ann", "Lee", "-"}}},
        CardCase{"BlankLinesFirst", "\r\n\r\n" + card("FN:Ann Lee\r\n"), {{"Ann", "Lee", "-"}}},
        CardCase{"InvalidUtf8ReadAsWindows1252",
                 card("FN:Jos\xE9 Garc\xED"
                      "a \x80\r\n"),
                 {{"Jos\u00e9 Garc\u00eda", "\u20ac", "-"}}},
        CardCase{"Windows1252Named",
                 card("N;CHARSET=windows-1252;ENCODING=QUOTED-PRINTABLE:=80=9C;x;;;\r\n"),
                 {{"x", "\u20ac\u0153", "-"}}},
        CardCase{"Latin1NamedWithoutQuotedPrintable",
                 card("N;CHARSET=ISO-8859-1:M\xFC;J;;;\r\n"),
                 {{"J", "M\u00fc", "-"}}},
        CardCase{"Latin1NamedOverBytesThatAreAlsoUtf8",
                 card("N;CHARSET=ISO-8859-1:M\xC3\xBC;J;;;\r\n"),
                 {{"J", "M\u00c3\u00bc", "-"}}},
        CardCase{
            "Utf8NamedButInvalid", card("FN;CHARSET=UTF-8:Ren\xE9\r\n"), {{"Ren\u00e9", "-", "-"}}},
        CardCase{"BareQuotedPrintable",
                 card("FN;QUOTED-PRINTABLE:Ann=20Lee\r\n"),
                 {{"Ann", "Lee", "-"}}},
        CardCase{"LowerCaseHexAndAStrayEquals",
                 card("FN;ENCODING=QUOTED-PRINTABLE:R=c3=a9ne =ZZ\r\n"),
                 {{"R\u00e9ne", "=ZZ", "-"}}},
        CardCase{"NestedAgentOfThreeZeroOnOneLine",
                 card("FN:Ann Lee\r\nAGENT:BEGIN:VCARD\\nFN:Bo\\nEND:VCARD\r\n"),
                 {{"Ann", "Lee", "-"}}},
        CardCase{"GroupKindSkipped",
                 card("KIND:group\r\nFN:Team\r\n") + card("FN:Ann Lee\r\n"),
                 {{"Ann", "Lee", "-"}}},
        CardCase{"BlanksInsideKept",
                 card("N:  van  der Berg ;Mary  Ann;;;\r\n"),
                 {{"Mary  Ann", "  van  der Berg ", "-"}}},
        // The export writes a contact without a name so, as phones show one.
        CardCase{"FnThatIsTheMobileIsNoName",
                 card("FN:+1 555\\;0\r\nN:;;;;\r\nTEL;TYPE=CELL:+1 555\\;0\r\n"),
                 {{"-", "-", "+1 555;0"}}},
        CardCase{"FnThatIsAnotherNumberIsAName",
                 card("FN:555 0101\r\nTEL;TYPE=CELL:555 0102\r\n"),
                 {{"555", "0101", "555 0102"}}},
        CardCase{"FnOfTheMissingMarkAlone", card("FN:-\r\nN:;;;;\r\n"), {{"-", "-", "-"}}}),
    [](const ::testing::TestParamInfo<CardCase>& p) { return std::string(p.param.name); });

// A UID that this program's export made gives back the id it was made from, the first UID
// of a card alone; any other UID gives none.
struct UidCase {
    // The test's name again, under the same limits: unique in the table, and letters, digits and
    // underscores only.
    const char* name;
    std::string lines;  // the card's UID lines
    // The id read out of the UID, or NO_ID_BROUGHT where the card has no UID, or a first one of
    // another form. The type is signed because a shared id is negative, as -7 in the row
    // OursOfASharedId.
    std::int32_t brought;
};

// Shows a failing row by its name, as for CardCase.
void PrintTo(const UidCase& c, std::ostream* os) {
    *os << c.name;
}

class VcardUids : public ::testing::TestWithParam<UidCase> {};

// The UID lines under test go into the second of three cards, after its name and number, so the
// row also shows that they leave the contact itself as it was.
TEST_P(VcardUids, GiveBackTheIdOfOursAlone) {
    const UidCase& c = GetParam();
    // Between cards of no UID, so that a UID kept from one card to the next would show.
    const std::string bytes =
        card("N:Lee;Ann;;;\r\n") + card("N:Ng;Bo;;;\r\nTEL:5\r\n" + c.lines) + card("FN:Cy\r\n");
    const auto read = readAll(bytes);
    // An assertion and not an expectation: with fewer contacts the test must stop here, since the
    // next line indexes the second one.
    ASSERT_EQ(read.contacts.size(), 3u);
    EXPECT_EQ(read.contacts[1], (Texts{"Bo", "Ng", "5"}));
    // The ids run parallel to the contacts, one for each card, so a card without a UID still takes
    // a place. Comparing the whole vector catches an id that slipped to a neighbour.
    EXPECT_EQ(read.broughtIds,
              (std::vector<std::int32_t>{NO_ID_BROUGHT, c.brought, NO_ID_BROUGHT}));
}

// What comes before the last twelve hex digits of a UID of ours. Of those twelve, the first eight
// are the id as a 32-bit two's complement number and the last four the occurrence: 0000002a 0000
// gives 42, fffffff9 0003 gives -7, and 7fffffff ffff gives 2147483647, the largest id.
constexpr const char* OURS = "urn:uuid:636f6e74-6163-8b00-8000-";

// The match is exact except for the case of letters: the urn:uuid: part must be there, twelve hex
// digits must follow the prefix, and even one blank after them makes the UID a foreign one. Folds
// are undone first, so "00000" and "0050000" on two lines join to 000000050000, id 5. Only the
// first UID is looked at; in AnotherBeforeOurs a foreign one comes first, and ours behind it is
// not used. The std::string around one operand is needed because two char pointers cannot be
// added.
INSTANTIATE_TEST_SUITE_P(
    Uids, VcardUids,
    ::testing::Values(
        UidCase{"Ours", std::string("UID:") + OURS + "0000002a0000\r\n", 42},
        UidCase{"OursInCapitals", "uid:URN:UUID:636F6E74-6163-8B00-8000-0000002A0000\r\n", 42},
        UidCase{"OursOfASharedId", std::string("UID:") + OURS + "fffffff90003\r\n", -7},
        UidCase{"OursOfTheLargestId", std::string("UID:") + OURS + "7fffffffffff\r\n", 2147483647},
        UidCase{"OursWithAParameter", std::string("UID;VALUE=uri:") + OURS + "000000050000\r\n", 5},
        UidCase{"OursFolded", std::string("UID:") + OURS + "00000\r\n 0050000\r\n", 5},
        UidCase{"TheFirstOfTwo",
                std::string("UID:") + OURS + "000000050000\r\nUID:" + OURS + "000000060000\r\n", 5},
        UidCase{"AnotherBeforeOurs",
                "UID:urn:uuid:5f1b2c3d-0000-4000-8000-000000000005\r\nUID:" + std::string(OURS) +
                    "000000060000\r\n",
                NO_ID_BROUGHT},
        UidCase{"AnotherVendorsUuid", "UID:urn:uuid:5f1b2c3d-0000-4000-8000-000000000005\r\n",
                NO_ID_BROUGHT},
        UidCase{"OursWithoutTheUrn", "UID:636f6e74-6163-8b00-8000-000000050000\r\n", NO_ID_BROUGHT},
        UidCase{"ADigitShort", std::string("UID:") + OURS + "00000005000\r\n", NO_ID_BROUGHT},
        UidCase{"ADigitLong", std::string("UID:") + OURS + "0000000500000\r\n", NO_ID_BROUGHT},
        UidCase{"NotHexInTheId", std::string("UID:") + OURS + "0000000g0000\r\n", NO_ID_BROUGHT},
        UidCase{"NotHexInTheOccurrence", std::string("UID:") + OURS + "00000005000x\r\n",
                NO_ID_BROUGHT},
        UidCase{"ABlankAfter", std::string("UID:") + OURS + "000000050000 \r\n", NO_ID_BROUGHT},
        UidCase{"None", "", NO_ID_BROUGHT}),
    [](const ::testing::TestParamInfo<UidCase>& p) { return std::string(p.param.name); });

// Texts the contacts file cannot hold are changed, and each change is counted once a field.
TEST(VcardChanges, BarsAndLineEndsAreReplacedAndCounted) {
    // The given name holds two escaped line ends and both become blanks, the last one too, so "Ann
    // Marie " keeps a blank at its end.
    const auto read =
        readAll(card("N:Lee|Ng;Ann\\nMarie\\n;;;\r\nTEL:5|5\r\n") + card("FN:Bo\r\n"));
    EXPECT_EQ(read.contacts,
              (std::vector<Texts>{{"Ann Marie ", "Lee/Ng", "5/5"}, {"Bo", "-", "-"}}));
    // The family name and the number of the first card each had a bar, which makes two fields.
    EXPECT_EQ(read.report.barsReplaced, 2u);
    // Two line ends were replaced, but in the same field, so they count once.
    EXPECT_EQ(read.report.lineEndsReplaced, 1u);
    // Both come from the second card: Bo has neither a family name nor a number. The first card
    // lacks nothing.
    EXPECT_EQ(read.report.missingFields, 2u);
}

// Texts from someone else's file that a terminal would act on. Each is the given name of a
// card, in UTF-8 or, where it is not, read as Windows-1252.
struct HostileText {
    const char* name;
    // Put into the N property as it is, so a semicolon that belongs to the text must be escaped
    // here, or it would end the given name. The Osc52 row does this.
    std::string inFile;
    // The given name expected after the change. Each control character is replaced by one sign
    // rather than dropped, so what stood around it stays apart.
    std::string stored;
    std::size_t blanked;   // fields with a tab or line end made a blank
    std::size_t replaced;  // fields with another control character made "?"
};

// Prints the row's name only, which also keeps the control characters of a failing row out of the
// terminal that runs the tests.
void PrintTo(const HostileText& c, std::ostream* os) {
    *os << c.name;
}

class HostileTextTest : public ::testing::TestWithParam<HostileText> {};

// The family name and the number are plain in every row, so whatever the two counters show comes
// from the given name.
TEST_P(HostileTextTest, IsStoredWithoutItsControlsAndCounted) {
    const HostileText& c = GetParam();
    const auto read = readAll(card("N:Lee;" + c.inFile + ";;;\r\nTEL:1\r\n"));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{{c.stored, "Lee", "1"}}));
    // Both counts are of fields, not of characters. As only one field is hostile, each is 0 or 1,
    // and a tab with an escape in the same name raises both.
    EXPECT_EQ(read.report.lineEndsReplaced, c.blanked);
    EXPECT_EQ(read.report.controlsReplaced, c.replaced);
}

// A control is judged after decoding, not by its byte. C2 9B is valid UTF-8 for U+009B, a control,
// and becomes "?"; a lone 9B is not UTF-8, is read as Windows-1252 and is a printable sign, kept
// as E2 80 BA. A lone 81 has no sign in Windows-1252 and becomes "?". Some literals are cut in two
// because a hex escape takes in every hex digit after it: "\x9b31" in one piece would be a single,
// too large escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTextTest,
    ::testing::Values(HostileText{"EscapeSequences", "\x1b[2J\x1b[HAnn", "?[2J?[HAnn", 0, 1},
                      HostileText{"Osc52SetsTheClipboard", "\x1b]52\\;c\\;cm0gLXJm\x07",
                                  "?]52;c;cm0gLXJm?", 0, 1},
                      HostileText{"C1CsiInUtf8",
                                  "\xc2\x9b"
                                  "31mAnn",
                                  "?31mAnn", 0, 1},
                      HostileText{"C1ControlsAtTheEndsOfALongText",
                                  "\xc2\x9d"
                                  "abcdefghijklmnop\xc2\x80",
                                  "?abcdefghijklmnop?", 0, 1},
                      HostileText{"BelAndDelInAShortText", "\x07\x7f", "??", 0, 1},
                      HostileText{"ATabIsABlank", "Ann\tMarie", "Ann Marie", 1, 0},
                      HostileText{"ATabAndAnEscape", "\tAnn\x1b", " Ann?", 1, 1},
                      HostileText{"AWindows1252PlaceThatIsAC1Control", "Ann\x81", "Ann?", 0, 1},
                      HostileText{"AWindows1252SignIsKept", "Ann\x9b", "Ann\xe2\x80\xba", 0, 0},
                      HostileText{"ARightToLeftOverrideIsKept",
                                  "\xe2\x80\xae"
                                  "Ann",
                                  "\xe2\x80\xae"
                                  "Ann",
                                  0, 0},
                      HostileText{"SignsAfterC2AreKept",
                                  "\xc2\xa9\xc2\xa0"
                                  "Ann",
                                  "\xc2\xa9\xc2\xa0"
                                  "Ann",
                                  0, 0}),
    [](const ::testing::TestParamInfo<HostileText>& p) { return std::string(p.param.name); });

// The first N, FN and number of each kind win; later ones do not replace them.
TEST(VcardChanges, TheFirstOfRepeatedPropertiesCounts) {
    const auto read =
        readAll(card("N:Lee;Ann;;;\r\nN:Other;Name;;;\r\nTEL;TYPE=CELL:1\r\n"
                     "TEL;TYPE=CELL:2\r\n"));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{{"Ann", "Lee", "1"}}));
}

// A row whose file has something wrong in it: the contacts that must still come through, and what
// must be reported about the rest.
struct BadCase {
    const char* name;
    std::string bytes;
    std::vector<Texts> contacts;
    // The line, counted from 1 over the whole file, and the reason, in the order of the file. The
    // texts are compared in full, so rewording a reason in the reader means changing it here.
    std::vector<UnusableEntry> unusable;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class VcardBadInput : public ::testing::TestWithParam<BadCase> {};

// A fault costs only the card or the lines it is in. The cards around it are still read, and the
// file is not refused even when no contact is left.
TEST_P(VcardBadInput, IsToldWithItsLine) {
    const BadCase& c = GetParam();
    const auto read = readAll(c.bytes);
    EXPECT_EQ(read.contacts, c.contacts);
    EXPECT_EQ(read.report.unusable, c.unusable);
    EXPECT_FALSE(read.report.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, VcardBadInput,
    ::testing::Values(
        BadCase{"CardThatNeverEnds",
                "BEGIN:VCARD\r\nFN:Ann Lee\r\nTEL:1\r\n",
                {},
                {{1, "the card has no END:VCARD"}}},
        BadCase{"CardEndedByTheWrapper",
                "BEGIN:VADDRESSBOOK\r\nBEGIN:VCARD\r\nFN:A\r\nEND:VADDRESSBOOK\r\n",
                {},
                {{2, "the card has no END:VCARD"}}},
        BadCase{"BinaryBytesInACard",
                "BEGIN:VCARD\r\nFN:A\r\n\x01\x02\xff" + std::string(1, '\0') +
                    "\x7f\r\nEND:VCARD\r\n" + card("FN:Bo\r\n"),
                {{"Bo", "-", "-"}},
                {{3, "the line cannot be read"}}},
        BadCase{"NameWithABlank", card("FN:A\r\nT EL:1\r\n"), {}, {{4, "the line cannot be read"}}},
        BadCase{"QuoteLeftOpen",
                card("FN:A\r\nTEL;TYPE=\"cell:1\r\n"),
                {},
                {{4, "the line cannot be read"}}},
        BadCase{"NeitherNameNorNumber",
                card("EMAIL:a@example.org\r\n"),
                {},
                {{1, "it holds neither a name nor a number"}}},
        BadCase{"LinesBetweenCardsToldOncePerRun",
                card("FN:A\r\n") + "junk\r\nmore junk\r\n" + card("FN:B\r\n") + "END:VCARD\r\n",
                {{"A", "-", "-"}, {"B", "-", "-"}},
                {{5, "the line is not part of a card"}, {11, "the line is not part of a card"}}}),
    [](const ::testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

// Only a line feed ends a line: a lone carriage return is part of the text (not a blank the
// formatted name is split at), then stored as a blank.
TEST(VcardLines, LoneCarriageReturnBecomesABlank) {
    // The order of steps shows in the result: had the carriage return been made a blank before the
    // split, this would read as "Ann" and "Lee".
    const auto read = readAll(card("FN:Ann\rLee\r\n"));
    EXPECT_EQ(read.contacts, (std::vector<Texts>{{"Ann Lee", "-", "-"}}));
    EXPECT_EQ(read.report.lineEndsReplaced, 1u);
}

// A value of 100 MB on one line: read in one pass, without a copy when it is a property the
// contact does not use, and refused as a name.
TEST(VcardLines, HundredMegabyteLine) {
    // 100u << 20 is 104857600 bytes. The round brackets matter: with braces the two values would
    // be taken as a list of characters.
    const std::string huge(100u << 20, 'x');
    // The same length is harmless in a property that gives no part of the contact: the limit holds
    // for names and numbers only.
    const auto note = readAll(card("FN:Ann Lee\r\nNOTE:" + huge + "\r\n"));
    EXPECT_EQ(note.contacts, (std::vector<Texts>{{"Ann", "Lee", "-"}}));
    // The second card shows that the reader finds its place again behind the refused value.
    const auto name = readAll(card("FN:" + huge + "\r\n") + card("FN:Bo\r\n"));
    EXPECT_EQ(name.contacts, (std::vector<Texts>{{"Bo", "-", "-"}}));
    EXPECT_EQ(name.report.unusable,
              (std::vector<UnusableEntry>{{3, "a name or number is longer than 1 MiB"}}));
    const auto justOver = readAll(card("FN:" + std::string((1u << 20) + 1, 'x') + "\r\n"));
    EXPECT_EQ(justOver.report.unusable,
              (std::vector<UnusableEntry>{{1, "a name or number is longer than 1 MiB"}}));
    // Exactly 1048576 bytes are still taken, so the limit is inclusive. Only the number of
    // contacts is compared, which keeps a megabyte of text out of a failure message.
    const auto limit = readAll(card("FN:" + std::string(1u << 20, 'x') + "\r\n"));
    EXPECT_EQ(limit.contacts.size(), 1u);
}

}  // namespace
