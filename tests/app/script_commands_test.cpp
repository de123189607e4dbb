/*
 * Runs the list, find and lookup requests against a small fixed book and checks which contacts
 * they find and how these are written out. The searches work on the program's shared book, which
 * has to be reset before each one; contactsFound then gives positions in it, and the names are
 * read back from the same book. The output tests build their own table instead and hand positions
 * to contactLines, once for a pipe and once for a terminal.
 */
#include "app/script_commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// A book in the order a file could hold it, unsorted: the commands keep that order.
const std::vector<Contact> BOOK = {
    {1, "Zoe", "Lee", "555-0101"},
    {2, "Mary Ann", "van der Berg", "020 7946 0958"},
    {3, "ANNA", "Smith", "+1 555 0101"},
    {4, "Zo\xc3\xab", "M\xc3\xbcller", "0555 0101"},
    {5, "Zo\xc3\x8b", "Caps", "call me"},
    {6, "Bob", "a|b", "-"},
    {7, "Cid", "Tab\tbed", "00358 40 123 4567"},
    {8, "Dee", "End", "(030) 1234-5678 )"},
};

// Sets just the request and its text; the other fields keep their defaults.
ProgramRequest requestFor(Request request, const std::string& text) {
    ProgramRequest asked;
    asked.request = request;
    asked.text = text;
    return asked;
}

std::vector<std::string> firstNamesFound(Request request, const std::string& text,
                                         const std::string& region = "") {
    // The book is shared by the whole test program, and one test below leaves it empty, so it is
    // filled anew for each search.
    resetProgramState(BOOK);
    std::vector<std::string> names;
    // These are positions, not ids: position 0 is the contact with id 1. They fit only the book
    // that was searched, so it must not change before the names are read.
    for (const std::size_t position : contactsFound(requestFor(request, text), region)) {
        names.emplace_back(contacts.firstName(position));
    }
    return names;
}

struct Search {
    // The default region lets the rows that need none leave it out.
    Search(Request asked, std::string typed, std::vector<std::string> names,
           std::string lookupRegion = "")
        : request(asked),
          text(std::move(typed)),
          found(std::move(names)),
          region(std::move(lookupRegion)) {}
    Request request;
    std::string text;
    std::vector<std::string> found;
    std::string region;  // lookup's; none when empty
};

void PrintTo(const Search& search, std::ostream* out) {
    *out << (search.request == Request::Find ? "find '" : "lookup '") << search.text << "'";
    if (!search.region.empty()) {
        *out << " in " << search.region;
    }
}

class ContactsFound : public ::testing::TestWithParam<Search> {};

TEST_P(ContactsFound, AreTheMatchingOnesInTheBooksOrder) {
    EXPECT_EQ(firstNamesFound(GetParam().request, GetParam().text, GetParam().region),
              GetParam().found);
}

// The row for "5" shows that ids are left out: the contact with id 5 has the number "call me" and
// is not found. The row "e|5" shows that the texts are searched one by one: Zoe's "Lee" and
// "555-0101" joined by "|" would match it. An empty text matches every contact.
INSTANTIATE_TEST_SUITE_P(
    Find, ContactsFound,
    ::testing::Values(
        // A to Z in any case, in any of the three texts; the id is never searched.
        Search{Request::Find, "an", {"Mary Ann", "ANNA"}},
        Search{Request::Find, "AN", {"Mary Ann", "ANNA"}}, Search{Request::Find, "LEE", {"Zoe"}},
        Search{Request::Find, "0101", {"Zoe", "ANNA", "Zo\xc3\xab"}},
        Search{Request::Find, "5", {"Zoe", "Mary Ann", "ANNA", "Zo\xc3\xab", "Cid", "Dee"}},
        // What the screen never adds: blanks, "|", a tab, punctuation, letters beyond ASCII,
        // in either case too (the capital \xc3\x8b is the small \xc3\xab).
        Search{Request::Find, "y a", {"Mary Ann"}}, Search{Request::Find, "VAN DER", {"Mary Ann"}},
        Search{Request::Find, "a|b", {"Bob"}}, Search{Request::Find, "|", {"Bob"}},
        Search{Request::Find, "e|5", {}}, Search{Request::Find, "b\tb", {"Cid"}},
        Search{Request::Find, "+1", {"ANNA"}}, Search{Request::Find, "-", {"Zoe", "Bob", "Dee"}},
        Search{Request::Find, "zo\xc3\xab", {"Zo\xc3\xab", "Zo\xc3\x8b"}},
        Search{Request::Find, "\xc3\xab", {"Zo\xc3\xab", "Zo\xc3\x8b"}},
        Search{Request::Find, "\xc3\xbc", {"Zo\xc3\xab"}},
        Search{Request::Find, "\xc3\x9c", {"Zo\xc3\xab"}}, Search{Request::Find, "nobody", {}},
        Search{Request::Find,
               "",
               {"Zoe", "Mary Ann", "ANNA", "Zo\xc3\xab", "Zo\xc3\x8b", "Bob", "Cid", "Dee"}}));

// Numbers are compared whole, so "0101" finds nobody although three numbers end in it. A leading
// 00 counts as "+", which makes 00358 40 123 4567 equal to +358 40 123 4567. With region GB the
// stored 020 7946 0958 loses its 0 and becomes +44 20 7946 0958; with US, 555-0101 becomes +1 555
// 0101 and so equals ANNA's number. The last row differs from the stored 0555 0101 in its final
// digit only.
INSTANTIATE_TEST_SUITE_P(Lookup, ContactsFound,
                         ::testing::Values(
                             // Without a region a national number is its digits; an international
                             // one has a country whatever the region.
                             Search{Request::Lookup, "5550101", {"Zoe"}},
                             Search{Request::Lookup, "+1 555 0101", {"ANNA"}},
                             Search{Request::Lookup, "001 555 0101", {"ANNA"}},
                             Search{Request::Lookup, "+358 40 123 4567", {"Cid"}},
                             Search{Request::Lookup, "+44 20 7946 0958", {}},
                             Search{Request::Lookup, "040 123 4567", {}},
                             // In a region the national numbers are that region's.
                             Search{Request::Lookup, "+44 20 7946 0958", {"Mary Ann"}, "GB"},
                             Search{Request::Lookup, "0044 20 7946 0958", {"Mary Ann"}, "GB"},
                             Search{Request::Lookup, "040 123 4567", {"Cid"}, "FI"},
                             Search{Request::Lookup, "555 0101", {"Zoe", "ANNA"}, "US"},
                             Search{Request::Lookup, "+1 555 0101", {"Zoe", "ANNA"}, "US"},
                             // What is left out counts nowhere, at the end of a number neither.
                             Search{Request::Lookup, "+49 30 12345678", {"Dee"}, "DE"},
                             Search{Request::Lookup, "0101", {}},
                             Search{Request::Lookup, "+49 555 0102", {}, "DE"}));

TEST(ContactsFoundTest, ListGivesEveryContactAndAnEmptyBookNone) {
    EXPECT_EQ(firstNamesFound(Request::List, ""),
              (std::vector<std::string>{"Zoe", "Mary Ann", "ANNA", "Zo\xc3\xab", "Zo\xc3\x8b",
                                        "Bob", "Cid", "Dee"}));
    // Emptied here and searched directly, because firstNamesFound would put the full book back.
    resetProgramState({});
    EXPECT_TRUE(contactsFound(requestFor(Request::List, ""), "").empty());
    EXPECT_TRUE(contactsFound(requestFor(Request::Find, ""), "").empty());
}

TEST(ContactLinesTest, AreTheThreeTextsTabSeparatedEachEndedByALineFeed) {
    const ContactTable book = ContactTable::fromList(BOOK);
    for (const LineTexts texts : {LineTexts::AsStored, LineTexts::TerminalSafe}) {
        // The positions are out of order on purpose: the lines must follow the order given, not
        // that of the table. None of these three contacts holds a control character, so both ways
        // of writing give the same text.
        EXPECT_EQ(contactLines(book, {1, 5, 0}, texts),
                  "Mary Ann\tvan der Berg\t020 7946 0958\n"
                  "Bob\ta|b\t-\n"
                  "Zoe\tLee\t555-0101\n");
        EXPECT_EQ(contactLines(book, {}, texts), "");
    }
}

// A text of the book (a last name here, since every text is written alike), as a pipe and as
// a terminal get it.
struct ShownText {
    const char* what;
    std::string stored;
    // Tabs and carriage returns become blanks, since a tab separates the texts of a line; other
    // control characters and invalid bytes pass through unchanged.
    std::string intoAPipe;
    // Each unprintable character becomes one "?", however many bytes it takes: the two bytes C2 9B
    // give one, as do the three bytes E2 80 AE and the lone E9. Printable text after it stays, so
    // an escape sequence is left as harmless letters.
    std::string onATerminal;
};

void PrintTo(const ShownText& shown, std::ostream* out) {
    *out << shown.what;
}

const ShownText SHOWN_TEXTS[] = {
    {"plain UTF-8", "Zo\xc3\xab M\xc3\xbcller", "Zo\xc3\xab M\xc3\xbcller",
     "Zo\xc3\xab M\xc3\xbcller"},
    {"tabs and a carriage return, short", "a\tb\rc", "a b c", "a?b?c"},
    {"tabs past the first eight bytes", "abcdefgh\tij\tklmnopq\t", "abcdefgh ij klmnopq ",
     "abcdefgh?ij?klmnopq?"},
    {"an ESC sequence that clears the screen", "\x1b[2J\x1b[H", "\x1b[2J\x1b[H", "?[2J?[H"},
    {"OSC 52, which sets the clipboard, ended by BEL", "\x1b]52;c;cm0gLXJm\x07",
     "\x1b]52;c;cm0gLXJm\x07", "?]52;c;cm0gLXJm?"},
    {"a window title ended by ST", "\x1b]0;owned\x1b\\", "\x1b]0;owned\x1b\\", "?]0;owned?\\"},
    {"C1 CSI",
     "\xc2\x9b"
     "31m",
     "\xc2\x9b"
     "31m",
     "?31m"},
    {"a right-to-left override",
     "\xe2\x80\xae"
     "gnp.exe",
     "\xe2\x80\xae"
     "gnp.exe",
     "?gnp.exe"},
    {"BEL and DEL", "\x07\x7f", "\x07\x7f", "??"},
    {"a Windows-1252 byte", "Ren\xe9", "Ren\xe9", "Ren?"},
};

class ShownTextTest : public ::testing::TestWithParam<ShownText> {};

TEST_P(ShownTextTest, ReachesAPipeAsStoredAndATerminalOnlyAsPrintableText) {
    // The text is stored between two plain ones, so the tabs around it in the expected line are
    // the separators, which stay real tabs even for a terminal.
    const ContactTable book = ContactTable::fromList({{1, "Ann", GetParam().stored, "555"}});
    EXPECT_EQ(contactLines(book, {0}, LineTexts::AsStored),
              "Ann\t" + GetParam().intoAPipe + "\t555\n");
    EXPECT_EQ(contactLines(book, {0}, LineTexts::TerminalSafe),
              "Ann\t" + GetParam().onATerminal + "\t555\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, ShownTextTest, ::testing::ValuesIn(SHOWN_TEXTS));

}  // namespace
