#include "search/search_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "search/search_filter_internal.h"
#include "store/contacts_format.h"
#include "test_support.h"

namespace {

std::vector<std::string> visibleFirstNames() {
    std::vector<std::string> names;
    for (int i = 0; i < visibleCount(); ++i) {
        names.push_back(visibleContact(i).firstName);
    }
    return names;
}

// The reference: the filter as defined field by field, written here on its own terms, not
// through the program's helpers: a contact is shown when its first name, last name or
// mobile holds the filter, the letters A to Z compared as a to z and every other byte as
// it is.
char foldedAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holdsIgnoringAsciiCase(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) {
        return false;
    }
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size() && foldedAscii(text[start + i]) == foldedAscii(part[i])) {
            ++i;
        }
        if (i == part.size()) {
            return true;
        }
    }
    return false;
}

ContactPositions plainMatches(const std::string& filter) {
    ContactPositions matches;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact c = contacts.contactAt(i);
        if (holdsIgnoringAsciiCase(c.firstName, filter) ||
            holdsIgnoringAsciiCase(c.lastName, filter) ||
            holdsIgnoringAsciiCase(c.mobile, filter)) {
            matches.push_back(static_cast<ContactPosition>(i));
        }
    }
    return matches;
}

class SearchFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgramState({
            {1, "John", "Smith", "5550001"},
            {2, "Ann", "JONES", "5551200"},
            {3, "Major", "Tom", "5559999"},
            {4, "Jo12", "Jojo", "5550000"},
            {5, "Zoe", "Quinn", "4412"},
            {6, "\xc3\x89mile", "\xc3\xa9mile", "777"},
        });
    }
};

TEST_F(SearchFilterTest, MatchesAnyFieldInListOrderOnce) {
    struct Case {
        const char* filter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"John", "Ann", "Major", "Jo12", "Zoe", "\xc3\x89mile"}},
        {"jo", {"John", "Ann", "Major", "Jo12"}},  // JONES folded, Major in the middle
        {"JO", {"John", "Ann", "Major", "Jo12"}},
        {"12", {"Ann", "Jo12", "Zoe"}},  // digits in all three fields
        {"smith", {"John"}},
        {"xyz", {}},
        {"johnsmith", {}},               // never across two fields
        {"5550001extra", {}},            // longer than every field
        {"\xc3\xa9", {"\xc3\x89mile"}},  // only in the last name, bytes unfolded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        rebuildVisibleContacts(c.filter);
        EXPECT_EQ(visibleFirstNames(), c.expected);
    }
}

// Filters longer than the texts most books hold: found where a text is as long, in any of
// the three fields and in any case, and nowhere else.
TEST(SearchFilterLongFilters, MatchWhereATextIsLongEnough) {
    const std::string longName(400, 'a');
    const std::string longMobile = std::string(300, '5') + "9";
    resetProgramState({
        {1, "Ann", "Lee", "555"},
        {2, std::string(400, 'A'), "Wu", "1"},
        {3, "Bo", longName, "2"},
        {4, "Cy", "Oz", longMobile},
        {5, "Di", std::string(256, 'a'), "3"},
    });
    const struct {
        std::string filter;
        std::vector<std::string> firstNames;
    } cases[] = {
        {std::string(256, 'a'), {std::string(400, 'A'), "Bo", "Di"}},
        {std::string(257, 'a'), {std::string(400, 'A'), "Bo"}},
        {std::string(400, 'a'), {std::string(400, 'A'), "Bo"}},
        {std::string(401, 'a'), {}},
        {std::string(290, '5') + "9", {"Cy"}},
        {std::string(302, '5'), {}},
        {std::string(100'000, 'q'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter.size()) + " bytes");
        rebuildVisibleContacts(c.filter);
        EXPECT_EQ(visibleFirstNames(), c.firstNames);
    }
    // The only long text a last name, then a mobile.
    resetProgramState({{1, "Ann", "Lee", "555"}, {3, "Bo", longName, "2"}});
    rebuildVisibleContacts(std::string(300, 'A'));
    EXPECT_EQ(visibleFirstNames(), std::vector<std::string>{"Bo"});
    resetProgramState({{1, "Ann", "Lee", "555"}, {4, "Cy", "Oz", longMobile}});
    rebuildVisibleContacts(std::string(290, '5') + "9");
    EXPECT_EQ(visibleFirstNames(), std::vector<std::string>{"Cy"});
}

TEST_F(SearchFilterTest, BytesAbove127AreNeverFolded) {
    // É (C3 89) and é (C3 A9) differ only in case; the filter folds A to Z alone.
    rebuildVisibleContacts("\xc3\x89");
    EXPECT_EQ(visibleFirstNames(), std::vector<std::string>{"\xc3\x89mile"});
    EXPECT_FALSE(containsText("\xc3\x89", "\xc3\xa9", true));
}

TEST_F(SearchFilterTest, LeavesSelectionAndPageAlone) {
    selectedIndex = 7;
    currentPage = 3;
    rebuildVisibleContacts("jo");
    EXPECT_EQ(selectedIndex, 7);
    EXPECT_EQ(currentPage, 3);
}

TEST_F(SearchFilterTest, FollowsEveryChangeOfTheList) {
    rebuildVisibleContacts("jo");
    ASSERT_EQ(visibleCount(), 4);

    contacts.push_back({7, "Joanna", "Doe", "1"});
    Contact changed = contacts.contactAt(0);
    changed.firstName = "Jack";
    changed.lastName = "Black";
    contacts.replace(0, changed);
    markContactsChanged();
    rebuildVisibleContacts("jo");
    EXPECT_EQ(visibleFirstNames(), (std::vector<std::string>{"Ann", "Major", "Jo12", "Joanna"}));

    // A re-sort lists the matches in the new order.
    sortContacts();
    rebuildVisibleContacts("jo");
    EXPECT_EQ(visibleFirstNames(), (std::vector<std::string>{"Ann", "Jo12", "Joanna", "Major"}));
}

TEST_F(SearchFilterTest, FieldsHoldingLineFeedsStillMatchFieldByField) {
    // A line feed cannot come from the file or a form, but the filter must stay exact.
    resetProgramState({{1, "ab\ncd", "x", "y"}, {2, "b", "\nc", "z"}, {3, "q", "r", "s"}});
    rebuildVisibleContacts("b\nc");
    EXPECT_EQ(visibleContacts, plainMatches("b\nc"));
    rebuildVisibleContacts("cd");
    EXPECT_EQ(visibleContacts, ContactPositions{0});
    rebuildVisibleContacts("bx");
    EXPECT_TRUE(visibleContacts.empty());
}

TEST(ContainsText, ComparesCaseOnlyWhenAsked) {
    struct Case {
        const char* text;
        const char* part;
        bool ignoreCase;
        bool expected;
    };
    const Case cases[] = {
        {"Smith", "SMI", true, true},  {"Smith", "SMI", false, false},
        {"Smith", "mit", false, true}, {"Smith", "", false, true},
        {"", "a", true, false},        {"Sm", "Smith", true, false},
        {"A1-B", "a1-b", true, true},  {"\xc3\x89", "\xc3\xa9", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(containsText(c.text, c.part, c.ignoreCase), c.expected);
    }
}

TEST(ToLowerCase, FoldsOnlyAToZ) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::string lowered = toLowerCase(all);
    ASSERT_EQ(lowered.size(), all.size());
    for (int b = 0; b < 256; ++b) {
        const int expected = (b >= 'A' && b <= 'Z') ? b + 32 : b;
        EXPECT_EQ(static_cast<unsigned char>(lowered[static_cast<std::size_t>(b)]), expected)
            << "byte " << b;
    }
}

// The kept, folded copy of the fields must give exactly what a search of each field gives,
// whatever the fields and the filter hold; line feeds take it down its other path.
TEST(SearchFilterAgreement, MatchesThePlainDefinitionOnRandomLists) {
    std::mt19937 random(20261222);
    // Line feeds (which the filter's kept copy uses to end each field) and bytes above 127
    // among the letters, both in the fields and in the filters; and the first and last
    // letters of both cases beside the bytes next to them (@ [ ` {), where a folding that
    // is off by one shows.
    const std::string alphabet = "aAbBcCzZ@[`{01\xc3\xa9\xc3\x89\xff\x80 .-|\n\n";
    auto randomText = [&](int longest) {
        std::uniform_int_distribution<int> length(0, longest);
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text.push_back(alphabet[pick(random)]);
        }
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<Contact> list;
        for (int i = 0; i < 40; ++i) {
            list.push_back({i, randomText(6), randomText(6), randomText(4)});
        }
        resetProgramState(list);
        for (int f = 0; f < 10; ++f) {
            const std::string filter = randomText(3);
            rebuildVisibleContacts(filter);
            ASSERT_EQ(visibleContacts, plainMatches(filter))
                << "round " << round << " filter '" << filter << "'";
        }
    }
}

// A list read from a file keeps most texts in the file's bytes, where runs of one contact
// after another are searched a group at a time; texts changed since, long ones and ones
// holding "|" stand elsewhere, and a sort scatters the groups. Through both search paths
// the filter must show what a search of each field shows, and never match an id.
TEST(SearchFilterAgreement, LoadedAndChangedListsMatchThePlainDefinitionOnBothPaths) {
    std::mt19937 random(7);
    const std::string textBytes = "aAnNzZ@[`{50 \xc3\xa9\xff\r";
    const std::string filterBytes = "anz@[`{50 \xc3\xa9|\n\r";
    auto pick = [&](const std::string& from, std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(from[random() % from.size()]);
        }
        return text;
    };
    auto fieldText = [&] { return pick(textBytes, random() % 17 == 0 ? 260 : random() % 6); };
    for (int round = 0; round < 150; ++round) {
        std::string file;
        const std::size_t lines = random() % 60;
        for (std::size_t i = 0; i < lines; ++i) {
            // Z, z and the bytes beside the letters (@ [ ` {) are among the texts and filters,
            // where a folding off by one would show. Ids made of the filters' digits: a match there
            // must not count.
            file += pick("05", 1 + random() % 6) + "|" + fieldText() + "|" + fieldText() + "|" +
                    fieldText() + (random() % 4 == 0 ? "\n" : "\r\n");
        }
        resetProgramState();
        std::vector<std::size_t> withoutId;
        appendContactsFromFile(LargeBytes::copyOf(file), contacts, withoutId);
        const int changes = static_cast<int>(random() % 4);
        for (int c = 0; c < changes && !contacts.empty(); ++c) {
            const std::size_t at = random() % contacts.size();
            Contact changed = contacts.contactAt(at);
            changed.lastName = pick(filterBytes, random() % 5);  // may hold "|" and line feeds
            contacts.replace(at, changed);
            if (random() % 2 == 0) {
                contacts.erase(random() % contacts.size());
            }
        }
        if (random() % 3 == 0) {
            contacts.sortByFirstName();
        }
        markContactsChanged();
        for (int f = 0; f < 12; ++f) {
            const std::string filter = pick(filterBytes, 1 + random() % 4);
            for (const FilterSearchPath path :
                 {FilterSearchPath::Vector, FilterSearchPath::Portable}) {
                setFilterSearchPath(path);
                rebuildVisibleContacts(filter);
                ASSERT_EQ(visibleContacts, plainMatches(filter))
                    << "round " << round << " filter '" << filter << "' path "
                    << (path == FilterSearchPath::Vector ? "vector" : "portable");
            }
        }
    }
    setFilterSearchPath(FilterSearchPath::Vector);
}

}  // namespace
