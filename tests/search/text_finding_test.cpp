// What find finds in a book of many scripts, and its quick path for ASCII texts against
// the plain definition: a contact whose first name, last name or mobile, folded, holds the
// folded text.
#include "search/text_finding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/unicode_folding.h"

namespace {

const std::string LONG_NAME = std::string(300, 'x') + "Ünal";  // kept apart: over 255 bytes

// Each first name tells the contact apart.
const std::vector<Contact> BOOK = {
    {1, "Jürgen", "MÜLLER", "0170 1234567"},
    {2, "Anna", "Müller", "555-0101"},
    {3, "Heinz", "Straße", "1"},
    {4, "Ute", "STRASSE", "2"},
    {5, "Élodie", "Dupont", "3"},
    {6, "Elodie", "Martin", "4"},
    {7, "E\xcc\x81milie", "Roux", "5"},  // the accent decomposed, as some systems store it
    {8, "İpek", "Yılmaz", "6"},
    {9, "Ilker", "YILMAZ", "7"},
    {10, "ipek", "Demir", "8"},
    {11, "Οδυσσέας", "ΠΑΠΑΔΌΠΟΥΛΟΣ", "9"},
    {12, "Νίκος", "Παπαδόπουλος", "10"},
    {13, "Иван", "ПЕТРОВ", "11"},
    {14, "Пётр", "Иванов", "12"},
    {15, "東京", "太郎", "13"},
    {16, "ﾀﾛｳ", "ヤマダ", "14"},
    {17, "ＡＮＮ", "Ｌｅｅ", "15"},
    {18, "ﬁona", "Smith", "16"},
    {19, "J\xfcrgen", "M\xdcller", "17"},  // Latin-1 bytes, not UTF-8
    {20, "Bob", "a|b", "-"},
    {21, "Long", LONG_NAME, "18"},
};

std::vector<std::string> firstNamesFound(const ContactTable& book, const std::string& text) {
    std::vector<std::string> names;
    for (const std::size_t position : contactsHoldingText(book, text)) {
        names.emplace_back(book.firstName(position));
    }
    return names;
}

struct Finding {
    const char* why;
    std::string text;
    std::vector<std::string> found;
};

void PrintTo(const Finding& finding, std::ostream* out) {
    *out << finding.why;
}

class TextFindingTest : public ::testing::TestWithParam<Finding> {};

TEST_P(TextFindingTest, FindsTheContactsThatHoldTheTextFolded) {
    EXPECT_EQ(firstNamesFound(ContactTable::fromList(BOOK), GetParam().text), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextFindingTest,
    ::testing::Values(
        // German: umlauts in either case; the sharp s is "ss".
        Finding{"small umlaut finds capital", "müller", {"Jürgen", "Anna"}},
        Finding{"capital umlaut finds small", "MÜLLER", {"Jürgen", "Anna"}},
        Finding{"ss finds the sharp s", "strasse", {"Heinz", "Ute"}},
        Finding{"capital sharp s finds ss", "STRAẞE", {"Heinz", "Ute"}},
        // French: accents are not removed, and a decomposed one is the same character.
        Finding{"no accent, no accented name", "elodie", {"Elodie"}},
        Finding{"a plain letter is not its accented one", "u", {"Ute", "Élodie", "E\xcc\x81milie"}},
        Finding{"accent in either case", "ÉLODIE", {"Élodie"}},
        Finding{"composed finds decomposed", "émilie", {"E\xcc\x81milie"}},
        // Turkish: full case folding knows no language, so the dotted capital I keeps its
        // dot and the dotless i is its own letter.
        Finding{"plain i does not find dotted capital I", "ipek", {"ipek"}},
        Finding{"dotted capital I finds itself", "İPEK", {"İpek"}},
        Finding{"dotless i finds only itself", "yılmaz", {"İpek"}},
        Finding{"capital I is i", "yilmaz", {"Ilker"}},
        // Greek: final sigma is sigma; accents stay.
        Finding{"final sigma finds every sigma", "ς", {"Οδυσσέας", "Νίκος"}},
        Finding{"small with final sigma finds capital", "παπαδόπουλος", {"Οδυσσέας", "Νίκος"}},
        Finding{"no tonos, no accented name", "παπαδοπουλοσ", {}},
        // Cyrillic.
        Finding{"small finds capital", "петров", {"Иван"}},
        Finding{"capital finds small in two contacts", "ИВАН", {"Иван", "Пётр"}},
        Finding{"ye does not find yo", "петр", {"Иван"}},
        Finding{"capital yo finds small", "ПЁТР", {"Пётр"}},
        // CJK and its compatibility forms.
        Finding{"ideographs", "東京", {"東京"}},
        Finding{"halfwidth katakana finds the usual ones", "ﾔﾏﾀﾞ", {"ﾀﾛｳ"}},
        Finding{"usual katakana finds halfwidth", "タロウ", {"ﾀﾛｳ"}},
        Finding{"ASCII finds fullwidth", "ann", {"Anna", "ＡＮＮ"}},
        Finding{"fullwidth finds ASCII", "ＬＥＥ", {"ＡＮＮ"}},
        Finding{"a ligature is its letters", "fio", {"ﬁona"}},
        // Bytes that are not UTF-8 compare as they are; ASCII beside them still folds.
        Finding{"a Latin-1 byte finds only itself", "\xfc", {"J\xfcrgen"}},
        Finding{"ASCII folds beside such bytes", "j\xfcRGEN", {"J\xfcrgen"}},
        Finding{"UTF-8 does not find Latin-1", "jürgen", {"Jürgen"}},
        Finding{"a Latin-1 capital is not its small", "m\xfcller", {}},
        // Texts stored apart, and a bar, which is searched text by text.
        Finding{"a name of over 255 bytes", "üNAL", {"Long"}},
        Finding{"a bar within a text", "A|B", {"Bob"}},
        Finding{"a bar never joins two texts", "bob|a", {}},
        Finding{"the mobile is searched", "0170", {"Jürgen"}}));

TEST(TextFinding, AnEmptyTextFindsEveryContactAndAnEmptyBookNone) {
    const ContactTable book = ContactTable::fromList(BOOK);
    EXPECT_EQ(contactsHoldingText(book, "").size(), BOOK.size());
    EXPECT_TRUE(contactsHoldingText(ContactTable{}, "").empty());
    EXPECT_TRUE(contactsHoldingText(ContactTable{}, "a").empty());
}

// The plain definition, text by text, for random texts of ASCII letters, bars and
// characters that fold into ASCII or join the letter before them; the book holds contacts
// kept in one run and kept apart.
bool plainlyHolds(const Contact& contact, const std::string& text) {
    const std::string folded = unicodeFolded(text);
    for (const std::string* field : {&contact.firstName, &contact.lastName, &contact.mobile}) {
        if (unicodeFolded(*field).find(folded) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(TextFinding, AgreesWithThePlainDefinitionOnRandomTexts) {
    std::mt19937 random(2027);
    const std::vector<std::string> pieces = {
        "a",        "A", "n", "N",  "|",    " ", "5",
        "Ａ",                                // fullwidth A, which folds to a
        "\xcc\x83",                          // a combining tilde, which joins n into ñ
        "ñ",        "Ñ", "ß", "ss", "\xff",  // a byte that is not UTF-8
        "K",                                 // the Kelvin sign, which folds to k
        "k"};
    auto pick = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Contact> list;
        for (int i = 0; i < 20; ++i) {
            // Now and then a text over 255 bytes, which the table keeps apart.
            const std::size_t longer = random() % 10 == 0 ? 260 : 0;
            list.push_back({i + 1, pick(1 + random() % 8) + std::string(longer, 'z'),
                            pick(random() % 8), pick(random() % 5)});
        }
        const ContactTable book = ContactTable::fromList(list);
        const std::string text = pick(1 + random() % 3);
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (plainlyHolds(list[i], text)) {
                expected.push_back(i);
            }
        }
        ASSERT_EQ(contactsHoldingText(book, text), expected) << "looking for " << text;
    }
}

}  // namespace
