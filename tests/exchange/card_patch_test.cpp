// The card patcher: hand-written cards of 2.1, 3.0 and 4.0 patched in their name and
// mobile, compared byte for byte with the card expected, each with LF and with CR LF line
// ends, and read back by the import.
#include "exchange/card_patch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_patch_fixtures.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"
#include "exchange_test_values.h"

namespace {

using exchange_test::withCrLf;
using namespace card_fixtures;

// The contacts the import reads from the bytes.
std::vector<CardTexts> imported(std::string_view bytes) {
    // Each field is copied into a std::string inside the callback, so the result does not depend
    // on how long the contact handed over lives. Bytes with two contacts give two elements, so
    // comparing with a vector of one checks the number of contacts as well as their texts.
    std::vector<CardTexts> contacts;
    readVcardContacts(bytes, [&contacts](const ImportedContact& contact) {
        contacts.push_back({std::string(contact.firstName), std::string(contact.lastName),
                            std::string(contact.mobile)});
    });
    return contacts;
}

}  // namespace

// googletest finds PrintTo by argument-dependent lookup, which does not search this file's unnamed
// namespace for a type declared outside it. That is why the function stands between the two parts
// of that namespace.
void PrintTo(const CardTexts& texts, std::ostream* os) {
    *os << "{\"" << texts.firstName << "\", \"" << texts.lastName << "\", \"" << texts.mobile
        << "\"}";
}

namespace {

// One patch to try: the card before, the texts it is given and the whole card that must come out.
struct PatchCase {
    const char* what;
    // A view is enough, since the fixtures are constants that last as long as the program. The
    // expected card is put together at run time, so it has to be owned.
    std::string_view card;
    // A "-" means that the text is absent. As the mobile it has the number's line taken out, and
    // in both name fields it makes a contact without a name.
    CardTexts texts;
    std::string expected;
    // What the import reads from the card patched, where it is not `texts`: a card whose
    // mobile is taken out gives its next number.
    std::optional<CardTexts> readsAs = std::nullopt;
};

// `card` with the lines from `from` to `to` (the whole lines that hold them) put in place
// of each other; the expected cards are written so, to show what alone changed.
std::string replaced(std::string_view card, std::string_view from, std::string_view to) {
    // Only the first occurrence is replaced, and `from` may begin inside a line: "line:09\n
    // 0-1234-5678\n" matches just the tail of FOLDED_30's mobile.
    std::string out(card);
    const std::size_t at = out.find(from);
    // An ASSERT returns without a value, so it cannot stand in a function that returns a string. A
    // text that is not found records a failure and the card is returned as it was.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        out.replace(at, from.size(), to);
    }
    return out;
}

// A line is expected to change only when its own text does. Rows with a new number alone keep N
// byte for byte, and keep FN too unless FN is itself the number, as in NAMELESS_30. A new name is
// put among N's other parts and FN is composed from them: Lee-Smith;Anna;Marie;Dr.;PhD gives "Dr.
// Anna Marie Lee-Smith PhD". For the row folded at 75 bytes, the mobile's line up to its colon
// takes 73, so "08" still fits and the rest goes on the next line after a space.
std::vector<PatchCase> patchCases() {
    return {
        {"a 3.0 name: N's family and given parts, FN rebuilt from N's parts",
         FULL_30,
         {"Anna", "Lee-Smith", "+1 555 0100"},
         replaced(FULL_30, "N:Lee;Ann;Marie;Dr.;PhD\nFN:Dr. Ann Marie Lee PhD\n",
                  "N:Lee-Smith;Anna;Marie;Dr.;PhD\nFN:Dr. Anna Marie Lee-Smith PhD\n")},
        {"a 3.0 mobile in a group: the group and its type kept, FN not rebuilt",
         FULL_30,
         {"Ann", "Lee", "+1 555 0111"},
         replaced(FULL_30, "item1.TEL;TYPE=CELL:+1 555 0100\n",
                  "item1.TEL;TYPE=CELL:+1 555 0111\n")},
        {"the number a label calls the mobile, not the first",
         LABELLED_30,
         {"Chidi", "Okafor", "555-0143"},
         replaced(LABELLED_30, "item3.TEL:555-0142\n", "item3.TEL:555-0143\n")},
        {"escapes in N and FN",
         LABELLED_30,
         {"Chidi", "Okafor, Jr.; \\o/", "555-0142"},
         replaced(LABELLED_30, "N:Okafor;Chidi;;;\nFN:Chidi Okafor\n",
                  "N:Okafor\\, Jr.\\; \\\\o/;Chidi;;;\nFN:Chidi Okafor\\, Jr.\\; \\\\o/\n")},
        {"a tel: URI keeps its scheme, parameters and quoted types",
         URI_40,
         {"\xc3\x89lodie", "Durand", "+33-6-98-76-54-32 ext. 7"},
         replaced(URI_40, "tel:+33-6-12-34-56-78\n", "tel:+33-6-98-76-54-32;ext=7\n")},
        {"a 4.0 name in UTF-8",
         URI_40,
         {"\xc3\x89lodie", "Martin-Durand", "+33-6-12-34-56-78"},
         replaced(URI_40, "FN:\xc3\x89lodie Durand\nN:Durand;\xc3\x89lodie;;;\n",
                  "FN:\xc3\x89lodie Martin-Durand\nN:Martin-Durand;\xc3\x89lodie;;;\n")},
        {"a 4.0 card given a mobile: a tel: URI before END",
         NO_NUMBER_40,
         {"Kai", "Berg", "+47-912-34-567"},
         replaced(NO_NUMBER_40, "END:VCARD\n",
                  "TEL;VALUE=uri;TYPE=cell:tel:+47-912-34-567\nEND:VCARD\n")},
        {"a 4.0 card given a number no URI holds: as text",
         NO_NUMBER_40,
         {"Kai", "Berg", "+47 912 34 567"},
         replaced(NO_NUMBER_40, "END:VCARD\n",
                  "TEL;VALUE=text;TYPE=cell:+47 912 34 567\nEND:VCARD\n")},
        {"a 3.0 card given a mobile",
         NO_NUMBER_30,
         {"Kai", "Berg", "+47 912 34 567"},
         replaced(NO_NUMBER_30, "END:VCARD\n", "TEL;TYPE=CELL:+47 912 34 567\nEND:VCARD\n")},
        {"a mobile taken away: its folded line goes whole",
         FOLDED_30,
         {"Yui", "Nakamura", "-"},
         replaced(FOLDED_30,
                  "TEL;TYPE=CELL;TYPE=PREF;X-CUSTOM-PARAMETER=a-long-value-to-fold-the-line:09\n"
                  " 0-1234-5678\n",
                  ""),
         CardTexts{"Yui", "Nakamura", "03-1234-5678"}},
        {"a company's only number taken away",
         KIND_ORG_40,
         {"Acme Plumbing", "-", "-"},
         replaced(KIND_ORG_40, "TEL;TYPE=work:+44 20 7946 0000\n", "")},
        {"a folded mobile written again, folded at 75 bytes",
         FOLDED_30,
         {"Yui", "Nakamura", "080-9876-5432"},
         replaced(FOLDED_30, "line:09\n 0-1234-5678\n", "line:08\n 0-9876-5432\n")},
        {"a folded FN written again whole",
         FOLDED_30,
         {"Yui", "Tanaka", "090-1234-5678"},
         replaced(FOLDED_30, "N:Nakamura;Yui;;;\nFN:Yui\n  Nakamura\n",
                  "N:Tanaka;Yui;;;\nFN:Yui Tanaka\n")},
        {"an organisation: ORG's first part and FN, no N",
         KIND_ORG_40,
         {"Acme Heating, Plumbing", "-", "+44 20 7946 0000"},
         replaced(KIND_ORG_40, "FN:Acme Plumbing\nORG:Acme Plumbing;Service Desk\n",
                  "FN:Acme Heating\\, Plumbing\nORG:Acme Heating\\, Plumbing;Service Desk\n")},
        {"a company of an iPhone: its empty N left alone",
         SHOW_AS_COMPANY_30,
         {"Northwind Trading", "-", "555-0111"},
         replaced(SHOW_AS_COMPANY_30, "FN:Northwind Traders\nORG:Northwind Traders;\n",
                  "FN:Northwind Trading\nORG:Northwind Trading;\n")},
        {"a name from ORG alone: ORG, and no FN to be read before it",
         ORG_ONLY_21,
         {"Contoso Group", "-", "555-0100"},
         replaced(ORG_ONLY_21, "ORG:Contoso Ltd;Sales\n", "ORG:Contoso Group;Sales\n")},
        {"a name from ORG whose FN is the number: FN follows the number, not the name",
         ORG_AND_NUMBER_30,
         {"Contoso Group", "-", "555-0199"},
         replaced(ORG_AND_NUMBER_30, "FN:555-0100\nORG:Contoso Ltd\nTEL;TYPE=WORK:555-0100\n",
                  "FN:555-0199\nORG:Contoso Group\nTEL;TYPE=WORK:555-0199\n")},
        {"2.1 quoted-printable lines written in UTF-8, the other parts decoded",
         QUOTED_21,
         {"J\xc3\xbcrgen",
          "M\xc3\xbcller-L\xc3\xbc"
          "denscheidt",
          "+49 170 1234567"},
         replaced(QUOTED_21,
                  "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;Andr=E9;Herr;\n"
                  "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Herr J=C3=BCrgen =\n"
                  "Andr=C3=A9 M=C3=BC=\n"
                  "ller\n",
                  "N;CHARSET=UTF-8:M\xc3\xbcller-L\xc3\xbc"
                  "denscheidt;J\xc3\xbcrgen;Andr\xc3\xa9;Herr;\n"
                  "FN;CHARSET=UTF-8:Herr J\xc3\xbcrgen Andr\xc3\xa9 M\xc3\xbcller-L\xc3\xbc"
                  "denscheidt\n")},
        {"a 2.1 mobile with bare types",
         QUOTED_21,
         {"J\xc3\xbcrgen", "M\xc3\xbcller", "+49 170 7654321"},
         replaced(QUOTED_21, "TEL;CELL;PREF:+49 170 1234567\n", "TEL;CELL;PREF:+49 170 7654321\n")},
        {"a 2.1 card without N gets one after FN",
         FN_ONLY_21,
         {"Robert", "Stone", "555-0177"},
         replaced(FN_ONLY_21, "FN:Bob Stone\n", "FN:Robert Stone\nN:Stone;Robert;;;\n")},
        {"a card without a name: FN follows the number it stands for",
         NAMELESS_30,
         {"-", "-", "555-0199"},
         replaced(replaced(NAMELESS_30, "FN:555-0100\n", "FN:555-0199\n"),
                  "TEL;TYPE=CELL:555-0100\n", "TEL;TYPE=CELL:555-0199\n")},
        {"a card without a name given one",
         NAMELESS_30,
         {"Ann", "-", "555-0100"},
         replaced(NAMELESS_30, "FN:555-0100\nN:;;;;\n", "FN:Ann\nN:;Ann;;;\n")},
    };
}

// When a case fails, googletest prints its parameter through this, so the row's description
// appears in place of the struct's raw bytes.
void PrintTo(const PatchCase& c, std::ostream* os) {
    *os << c.what;
}

class PatchCardTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchCardTest, ChangesOnlyTheContactsLinesAndReadsBackAsTheBooksTexts) {
    const PatchCase& c = GetParam();
    // Both the card and the expected card are converted, so a patch that wrote a bare LF into a CR
    // LF card would fail the comparison of bytes.
    for (const bool crLf : {false, true}) {
        const std::string card = crLf ? withCrLf(c.card) : std::string(c.card);
        const std::string expected = crLf ? withCrLf(c.expected) : c.expected;
        const PatchedCard patched = patchCard(card, c.texts);
        EXPECT_TRUE(patched.oneCard);
        EXPECT_TRUE(patched.changed);
        EXPECT_EQ(patched.bytes, expected) << (crLf ? "CR LF" : "LF");
        // The patched card is read by the import and by cardTexts, and the two must agree. With
        // the mobile taken out of FOLDED_30, both must find the home number, 03-1234-5678.
        const CardTexts readsAs = c.readsAs.value_or(c.texts);
        EXPECT_EQ(imported(patched.bytes), std::vector<CardTexts>{readsAs});
        EXPECT_EQ(cardTexts(patched.bytes).texts, readsAs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, PatchCardTest, ::testing::ValuesIn(patchCases()));

// Every card above, patched with the texts it holds already, comes back byte for byte.
TEST(PatchCard, TheTextsTheCardHoldsGiveItsBytesBackUnchanged) {
    // The rows serve here only for their cards. The texts patched in come from cardTexts, so
    // reading and patching have to agree on each shape. A card without a number reads as "-", and
    // giving that back must neither add a TEL line nor remove one.
    for (const PatchCase& c : patchCases()) {
        for (const std::string& card : {std::string(c.card), withCrLf(c.card)}) {
            const CardReading reading = cardTexts(card);
            // With a failed reading the texts would mean nothing, so the test stops here instead
            // of patching with them.
            ASSERT_TRUE(reading.oneCard) << card;
            const PatchedCard patched = patchCard(card, reading.texts);
            EXPECT_TRUE(patched.oneCard);
            EXPECT_FALSE(patched.changed) << card;
            EXPECT_EQ(patched.bytes, card);
        }
    }
}

TEST(PatchCard, BytesThatAreNotOneCardComeBackAsTheyAre) {
    const std::string twoCards = std::string(NO_NUMBER_30) + std::string(FN_ONLY_21);
    // No card at all, two whole cards, and a group's card, which is a single card but not one of a
    // contact.
    for (const std::string& bytes : {std::string("no card here\n"), twoCards,
                                     std::string("BEGIN:VCARD\nVERSION:3.0\nKIND:group\n"
                                                 "FN:Friends\nEND:VCARD\n")}) {
        // None of the samples holds these texts, so the bytes come back because they were refused
        // and not because there was nothing to change.
        const PatchedCard patched = patchCard(bytes, {"A", "B", "1"});
        EXPECT_FALSE(patched.oneCard) << bytes;
        EXPECT_FALSE(patched.changed);
        EXPECT_EQ(patched.bytes, bytes);
    }
}

// A group's card is told apart from bytes that are no card of a contact, however its kind is
// written, and a contact's card or two cards are no group's.
TEST(CardTexts, TellAGroupsCard) {
    // The second row has the property's name in lower case, its value folded onto the next line
    // and a capital in "Group", so it is recognised only after unfolding and without regard to
    // case. The third marks the group by an X- property in a 3.0 card. The row of two cards shows
    // that false does not mean the bytes are one contact's card.
    const std::pair<std::string, bool> cases[] = {
        {"BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Friends\nEND:VCARD\n", true},
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nkind:\r\n Group\r\nFN:Friends\r\nEND:VCARD\r\n", true},
        {"BEGIN:VCARD\nVERSION:3.0\nX-ADDRESSBOOKSERVER-KIND:group\nFN:F\nEND:VCARD\n", true},
        {std::string(NO_NUMBER_30), false},
        {std::string(NO_NUMBER_30) + std::string(FN_ONLY_21), false},
        {"no card here\n", false},
    };
    for (const auto& [bytes, group] : cases) {
        EXPECT_EQ(cardTexts(bytes).groupCard, group) << bytes;
    }
}

TEST(PatchCard, AByteOrderMarkStaysInFront) {
    // The mark is three bytes before BEGIN. The patched card must carry it once, with BEGIN still
    // recognised behind it.
    const std::string card = "\xEF\xBB\xBF" + std::string(NO_NUMBER_30);
    const PatchedCard patched = patchCard(card, {"Kai", "Berg", "555"});
    EXPECT_EQ(patched.bytes, "\xEF\xBB\xBF" + replaced(NO_NUMBER_30, "END:VCARD\n",
                                                       "TEL;TYPE=CELL:555\nEND:VCARD\n"));
    // This card has no number, and the offset is 0 when there is no mobile's line, so 0 alone does
    // not say that a line was found.
    EXPECT_EQ(cardTexts(card).mobileLineOffset, 0u);
    // Offsets count from the first byte given, the mark included. The new TEL line takes the place
    // where END:VCARD stood, at byte 88: three for the mark and 85 for the lines before it.
    EXPECT_EQ(cardTexts(patched.bytes).mobileLineOffset, card.find("END:VCARD"));
}

// A long name of characters of two, three and four bytes: each physical line of 75 bytes
// or fewer, each whole UTF-8 (no character cut by a fold), and the import reads it back.
TEST(PatchCard, ALongNameIsFoldedAt75BytesWithoutSplittingACharacter) {
    // Each round adds characters of 2, 3 and 4 bytes, 9 in all, so the name is 270 bytes long. The
    // mixed widths make a fold counted in bytes alone likely to fall inside a character.
    std::string given;
    for (int i = 0; i < 30; ++i) {
        given += "\xc3\xa9\xe6\x9d\x8e\xf0\x9f\x9a\x80";  // é, 李, 🚀
    }
    // The first card has LF ends and no number, so it also gains a TEL line. The second has CR LF
    // ends and a name in quoted-printable, which the patch has to write anew.
    for (const std::string& card : {std::string(NO_NUMBER_30), withCrLf(QUOTED_21)}) {
        const CardTexts texts{given, "Berg", "555"};
        const PatchedCard patched = patchCard(card, texts);
        ASSERT_TRUE(patched.changed);
        std::size_t longest = 0;
        std::size_t folds = 0;
        std::size_t at = 0;
        while (at < patched.bytes.size()) {
            std::size_t end = patched.bytes.find('\n', at);
            // The last line must end in a line feed too. Without this check, npos would make the
            // arithmetic on `end` below meaningless.
            ASSERT_NE(end, std::string::npos);
            std::string_view line(patched.bytes.data() + at, end - at);
            // The limit of 75 bytes does not count the line end, so the CR is dropped before
            // measuring. The space that begins a continuation line does count.
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            longest = std::max(longest, line.size());
            // A leading space marks a continuation line. The base64 line of QUOTED_21's photo is
            // indented and is counted as well, which is one reason the check below is a lower
            // bound.
            folds += line.starts_with(' ') ? 1 : 0;
            EXPECT_TRUE(isValidUtf8(line)) << line;
            at = end + 1;
        }
        EXPECT_LE(longest, 75u);
        // For the 3.0 card, N is 2 + 4 + 1 + 270 + 3 = 280 bytes. The first line holds 75 and each
        // later one 74 after its space, so three folds are needed; FN, at 278 bytes, needs three
        // as well.
        EXPECT_GE(folds, 6u);  // N and FN, each some 280 bytes
        EXPECT_EQ(imported(patched.bytes), std::vector<CardTexts>{texts});
    }
}

// What cardTexts must report for a card that is only read, not patched.
struct ReadingCase {
    const char* what;
    std::string_view card;
    CardTexts texts;
    // The whole line as it stands in the card, with its group, parameters and line end, and with
    // both physical lines when it is folded.
    std::string_view mobileLine;  // empty: none
    // True for a card marked by KIND:org or X-ABShowAs:COMPANY, and for one whose only name is its
    // ORG. A card with no name at all is not a company.
    bool company;
    std::string_view uid;
};

// Overloads the printer for this struct as for PatchCase, so a failure names the row.
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.what;
}

class CardTextsTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CardTextsTest, AreTheImportsTextsWithTheMobilesLineAndTheCompanyMark) {
    const ReadingCase& c = GetParam();
    const CardReading reading = cardTexts(c.card);
    EXPECT_TRUE(reading.oneCard);
    EXPECT_EQ(reading.texts, c.texts);
    // The import is the measure here: cardTexts must find the same single contact with the same
    // texts, or the patcher would work from other values than the book holds.
    EXPECT_EQ(imported(c.card), std::vector<CardTexts>{c.texts});
    EXPECT_EQ(reading.hasMobileLine, !c.mobileLine.empty());
    EXPECT_EQ(reading.mobileLine, c.mobileLine);
    if (reading.hasMobileLine) {
        // The offset points to the start of the line, group prefix included, and not to the
        // number. The expected line occurs once in its fixture, so find gives its only place.
        EXPECT_EQ(reading.mobileLineOffset, c.card.find(c.mobileLine));
    }
    EXPECT_EQ(reading.company, c.company);
    EXPECT_EQ(reading.uid, c.uid);
}

// The number reported is the one typed or labelled as a mobile where there is one. Otherwise
// another number serves, such as KIND_ORG_40's work number, and its line is then the one reported.
// A tel: URI is reported without its scheme, and a folded number is joined: "09" and "0-1234-5678"
// give 090-1234-5678.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardTextsTest,
    ::testing::Values(
        ReadingCase{"typed cell in a group",
                    FULL_30,
                    {"Ann", "Lee", "+1 555 0100"},
                    "item1.TEL;TYPE=CELL:+1 555 0100\n",
                    false,
                    "5f0c3a1e-1b2d-4c5e-8f90-a1b2c3d4e5f6"},
        ReadingCase{"labelled",
                    LABELLED_30,
                    {"Chidi", "Okafor", "555-0142"},
                    "item3.TEL:555-0142\n",
                    false,
                    ""},
        ReadingCase{"tel: URI",
                    URI_40,
                    {"\xc3\x89lodie", "Durand", "+33-6-12-34-56-78"},
                    "TEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:+33-6-12-34-56-78\n",
                    false,
                    "urn:uuid:0b3e4f5a-6c7d-4e8f-9a0b-1c2d3e4f5a6b"},
        ReadingCase{"no number", NO_NUMBER_40, {"Kai", "Berg", "-"}, "", false, ""},
        ReadingCase{"folded",
                    FOLDED_30,
                    {"Yui", "Nakamura", "090-1234-5678"},
                    "TEL;TYPE=CELL;TYPE=PREF;X-CUSTOM-PARAMETER=a-long-value-to-fold-the-line:09\n"
                    " 0-1234-5678\n",
                    false,
                    ""},
        ReadingCase{"KIND:org",
                    KIND_ORG_40,
                    {"Acme Plumbing", "-", "+44 20 7946 0000"},
                    "TEL;TYPE=work:+44 20 7946 0000\n",
                    true,
                    ""},
        ReadingCase{"X-ABShowAs",
                    SHOW_AS_COMPANY_30,
                    {"Northwind Traders", "-", "555-0111"},
                    "TEL;TYPE=MAIN:555-0111\n",
                    true,
                    ""},
        ReadingCase{"ORG alone",
                    ORG_ONLY_21,
                    {"Contoso Ltd", "-", "555-0100"},
                    "TEL;WORK:555-0100\n",
                    true,
                    ""},
        ReadingCase{"quoted-printable",
                    QUOTED_21,
                    {"J\xc3\xbcrgen", "M\xc3\xbcller", "+49 170 1234567"},
                    "TEL;CELL;PREF:+49 170 1234567\n",
                    false,
                    ""},
        ReadingCase{"nameless",
                    NAMELESS_30,
                    {"-", "-", "555-0100"},
                    "TEL;TYPE=CELL:555-0100\n",
                    false,
                    "urn:uuid:636f6e74-6163-8b00-8000-000000070000"}));

TEST(NewCard, IsVcard30WithItsUidNameAndMobileInCrLfLines) {
    // The rows cover a plain contact; a comma escaped in FN and N, with no TEL line for a "-"
    // mobile; a contact without a name, whose FN is the number while N stays empty; and a number
    // that begins with "tel:". That last one is marked VALUE=text, and the import must return it
    // with its "tel:" intact.
    const struct {
        CardTexts texts;
        std::string expected;
    } cases[] = {
        {{"Ann", "Lee", "555-0101"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:6f9619ff-8b86-4d11-b42d-00c04fc964ff\r\n"
         "FN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;TYPE=CELL:555-0101\r\nEND:VCARD\r\n"},
        {{"Mary Ann", "Smith, Jr.", "-"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:6f9619ff-8b86-4d11-b42d-00c04fc964ff\r\n"
         "FN:Mary Ann Smith\\, Jr.\r\nN:Smith\\, Jr.;Mary Ann;;;\r\nEND:VCARD\r\n"},
        {{"-", "-", "+44 20 7946 0958"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:6f9619ff-8b86-4d11-b42d-00c04fc964ff\r\n"
         "FN:+44 20 7946 0958\r\nN:;;;;\r\nTEL;TYPE=CELL:+44 20 7946 0958\r\nEND:VCARD\r\n"},
        {{"Bob", "-", "tel:555"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:6f9619ff-8b86-4d11-b42d-00c04fc964ff\r\n"
         "FN:Bob\r\nN:;Bob;;;\r\nTEL;TYPE=CELL;VALUE=text:tel:555\r\nEND:VCARD\r\n"},
    };
    for (const auto& c : cases) {
        const std::string card = newCard("6f9619ff-8b86-4d11-b42d-00c04fc964ff", c.texts);
        EXPECT_EQ(card, c.expected);
        // Reading the new card back must give the texts it was made from, including each "-",
        // although no "-" is written into the card.
        EXPECT_EQ(imported(card), std::vector<CardTexts>{c.texts});
        EXPECT_EQ(cardTexts(card).uid, "6f9619ff-8b86-4d11-b42d-00c04fc964ff");
    }
}

// Three texts where each field is the agreed one or changed.
TEST(MergeCards, TakesEachFieldChangedInAAloneAndKeepsBsWhereBothChanged) {
    // The state both sides started from. A side has changed a field when its text differs from
    // this one, so "-" against 555-0100 counts as a change.
    const CardTexts agreed{"Ann", "Lee", "555-0100"};
    // Both sides get the same UID, since mergeCards refuses cards whose UIDs differ.
    const auto card = [](const CardTexts& texts) {
        return newCard("6f9619ff-8b86-4d11-b42d-00c04fc964ff", texts);
    };
    const struct {
        const char* what;
        CardTexts a;
        CardTexts b;
        CardTexts merged;
        // The fields where a's change gives way to b's. Two equal changes lose nothing: when both
        // sides take the number away, the list stays empty.
        std::vector<CardField> lostFields;
    } cases[] = {
        {"only a changed", {"Anna", "Lee", "555-0199"}, agreed, {"Anna", "Lee", "555-0199"}, {}},
        {"only b changed",
         agreed,
         {"Ann", "Lee-Smith", "555-0100"},
         {"Ann", "Lee-Smith", "555-0100"},
         {}},
        {"different fields",
         {"Anna", "Lee", "555-0100"},
         {"Ann", "Lee", "555-0199"},
         {"Anna", "Lee", "555-0199"},
         {}},
        {"one field both ways",
         {"Anna", "Lee", "555-0100"},
         {"Annie", "Lee", "555-0100"},
         {"Annie", "Lee", "555-0100"},
         {CardField::FirstName}},
        {"one field the same way",
         {"Anna", "Lee", "-"},
         {"Anna", "Lee", "-"},
         {"Anna", "Lee", "-"},
         {}},
        {"all fields both ways",
         {"A", "B", "1"},
         {"C", "D", "2"},
         {"C", "D", "2"},
         {CardField::FirstName, CardField::LastName, CardField::Mobile}},
    };
    for (const auto& c : cases) {
        // Fields are settled one by one. With agreed Ann, Lee, 555-0100, a's Anna and b's 555-0199
        // merge to Anna, Lee, 555-0199, a contact that neither side held.
        const MergedCards merged = mergeCards(card(c.a), card(c.b), agreed);
        EXPECT_TRUE(merged.oneCardEach) << c.what;
        EXPECT_EQ(cardTexts(merged.bytes).texts, c.merged) << c.what;
        std::vector<CardField> lostFields;
        for (const MergedCards::Lost& lost : merged.lost) {
            lostFields.push_back(lost.field);
        }
        // The order counts as well: first name, last name, mobile.
        EXPECT_EQ(lostFields, c.lostFields) << c.what;
        // In each row that loses a field the first one lost is the first name, so entry 0 can be
        // compared with a.firstName. A new row that loses only another field would need a
        // different check.
        if (!merged.lost.empty()) {
            EXPECT_EQ(merged.lost[0].aText, c.a.firstName) << c.what;
        }
    }
}

TEST(MergeCards, BIsKeptWholeAndPatchedInPlace) {
    const std::string b = withCrLf(FULL_30);
    // Only N is edited, so a's FN still says Ann. The merged first name must therefore come from
    // N.
    std::string a = replaced(b, "N:Lee;Ann;", "N:Lee;Anna;");
    // a also lacks an e-mail line that b has. Only the name and the mobile are merged, so the line
    // must still be there in the result.
    a = replaced(a, "EMAIL;TYPE=INTERNET,HOME:ann@example.org\r\n", "");
    const MergedCards merged = mergeCards(a, b, {"Ann", "Lee", "+1 555 0100"});
    EXPECT_TRUE(merged.oneCardEach);
    // The result is b's bytes with the new name in N and an FN composed anew, neither of which is
    // a copy of a's line.
    EXPECT_EQ(merged.bytes, replaced(b, "N:Lee;Ann;Marie;Dr.;PhD\r\nFN:Dr. Ann Marie",
                                     "N:Lee;Anna;Marie;Dr.;PhD\r\nFN:Dr. Anna Marie"));
}

TEST(MergeCards, RefusesCardsOfTwoUidsOrBytesThatAreNotOneCard) {
    // These are a's own texts and also serve as the agreed ones, so in the first pair only b has
    // changed anything.
    const CardTexts texts{"Ann", "Lee", "555"};
    const std::string a = newCard("uid-a", texts);
    const std::string b = newCard("uid-b", {"Anna", "Lee", "555"});
    // Two UIDs, a second side made of two cards, and a first side that is no card.
    for (const auto& [first, second] :
         {std::pair{a, b}, std::pair{a, a + b}, std::pair{std::string("nothing"), a}}) {
        const MergedCards merged = mergeCards(first, second, texts);
        // This flag is what tells a refusal. In the first pair an accepted merge would keep b's
        // texts too, so the bytes alone would not show the difference.
        EXPECT_FALSE(merged.oneCardEach);
        EXPECT_EQ(merged.bytes, second);
    }
}

}  // namespace
