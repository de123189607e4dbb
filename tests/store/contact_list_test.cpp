// The contact list: findContactIndex and sortContacts against a plain exchange sort. The
// effects of the changes the dialogs make are in tests/ui/contact_changes_test.cpp.
#include "store/contact_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store_test_values.h"
#include "test_support.h"

using store_test::firstNamesOf;
using store_test::idsOf;

namespace {

// The last name and mobile are derived from the arguments, so two contacts with equal first names
// but different ids still differ as wholes, and comparing lists of them shows whether ties changed
// places.
Contact contact(std::int32_t id, std::string first) {
    return Contact{id, first, first + "-last", std::to_string(id)};
}

// ---------------------------------------------------------------------------------------
// The reference: the exchange sort the order is defined by, written out plainly.

bool greaterByUnsignedBytes(const std::string& a, const std::string& b) {
    // Bytes are compared as unsigned because plain char may be signed, which would put "\x80"
    // before "a". When the shared length is equal the longer name is greater: "Anna" against "Ann"
    // ties on three bytes, then 4 > 3. Equal names give false.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x > y;
        }
    }
    return a.size() > b.size();
}

std::vector<Contact> exchangeSort(std::vector<Contact> list) {
    if (list.empty()) {
        return list;
    }
    const std::size_t n = list.size();
    // Each pass carries the greatest remaining name to the end, so n - 1 passes are enough.
    // Writing the bounds as `+ 1 < n` keeps `j + 1` inside the list.
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        for (std::size_t j = 0; j + 1 < n; ++j) {
            // Only a strictly greater name is exchanged, so equal names never pass one another and
            // the reference is stable.
            if (greaterByUnsignedBytes(list[j].firstName, list[j + 1].firstName)) {
                const Contact temporary = list[j];
                list[j] = list[j + 1];
                list[j + 1] = temporary;
            }
        }
    }
    return list;
}

std::vector<Contact> sortedBySortContacts(std::vector<Contact> list) {
    // sortContacts takes no argument and works on the global `contacts`, so the list is put there
    // first and copied out afterwards. Whatever the table held before is replaced.
    contacts = ContactTable::fromList(list);
    sortContacts();
    return contacts.toList();
}

class SortContactsTest : public ::testing::Test {
  protected:
    // Runs after each test, also when an ASSERT ended it early, so the contacts left in the global
    // table don't reach the next test. The fixtures derived from this one rely on it.
    void TearDown() override { resetProgramState(); }
};

TEST_F(SortContactsTest, EmptyListStaysEmpty) {
    EXPECT_TRUE(sortedBySortContacts({}).empty());
}

TEST_F(SortContactsTest, SingleContactIsUnchanged) {
    const std::vector<Contact> one{contact(5, "Solo")};
    EXPECT_EQ(sortedBySortContacts(one), one);
}

// `input` and `sorted` hold first names only; `sorted` is written by hand, so it doesn't depend on
// the reference sort.
struct SortCase {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> sorted;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class SortTable : public SortContactsTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTable, SortsByUnsignedBytes) {
    const std::vector<Contact> result = sortedBySortContacts(contactsNamed(GetParam().input));
    EXPECT_EQ(firstNamesOf(result), GetParam().sorted);
    // The line above compares names alone; this one compares whole contacts, so a name parted from
    // its other fields would show.
    EXPECT_EQ(result, exchangeSort(contactsNamed(GetParam().input)));
}

// In HighBytesAfterAscii the first bytes run 0x5a, 0x7a, 0x7e, 0x80, 0xc3, 0xff, the order
// expected.
INSTANTIATE_TEST_SUITE_P(
    Sorting, SortTable,
    ::testing::Values(
        SortCase{"CapitalsBeforeSmall", {"Zoe", "adam", "Adam"}, {"Adam", "Zoe", "adam"}},
        SortCase{"PrefixFirst", {"Anna", "Ann"}, {"Ann", "Anna"}},
        SortCase{"DigitsBeforeLetters", {"b", "B", "9", "0"}, {"0", "9", "B", "b"}},
        SortCase{"HighBytesAfterAscii",
                 {"\xc3\xa9", "z", "\x80", "~", "\xff", "Z"},
                 {"Z", "z", "~", "\x80", "\xc3\xa9", "\xff"}},
        SortCase{"EmptyNameFirst", {"b", "", "a"}, {"", "a", "b"}},
        SortCase{"AlreadySorted", {"a", "b", "c"}, {"a", "b", "c"}},
        SortCase{"Reversed", {"e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e"}},
        SortCase{"ControlBytes", {"a", "\x01", " ", "\x7f"}, {"\x01", " ", "a", "\x7f"}}),
    [](const ::testing::TestParamInfo<SortCase>& caseInfo) {
        // The name becomes part of the test's name, so it must be unique here and hold only
        // letters and digits.
        return std::string(caseInfo.param.name);
    });

TEST_F(SortContactsTest, EqualNamesKeepTheirOrder) {
    const std::vector<Contact> result =
        sortedBySortContacts({contact(1, "Sam"), contact(2, "Bob"), contact(3, "Sam"),
                              contact(4, "Amy"), contact(5, "Sam")});
    // Amy (4) and Bob (2) come first, then the three Sams in input order: 1, 3, 5.
    EXPECT_EQ(idsOf(result), (std::vector<std::int32_t>{4, 2, 1, 3, 5}));
}

TEST_F(SortContactsTest, OnlyFirstNameCounts) {
    // Id, last name and mobile would each put the second contact first, so a sort that used one of
    // them to break the tie would swap the two.
    std::vector<Contact> list{{9, "Sam", "Zed", "1"}, {1, "Sam", "Abe", "0"}};
    EXPECT_EQ(sortedBySortContacts(list), list);
}

// Names from a few bytes (ASCII and above 127), short, so that many are equal or prefixes
// of one another.
std::string randomName(std::mt19937& random) {
    static const std::string bytes = "aAb\x80\xc3\xff";
    // Length 0 is included, so empty names occur too.
    std::uniform_int_distribution<int> length(0, 3);
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    std::string name;
    for (int i = length(random); i > 0; --i) {
        name.push_back(bytes[pick(random)]);
    }
    return name;
}

// Ids count up from `firstId`, which keeps contacts with equal names distinguishable.
std::vector<Contact> randomList(std::mt19937& random, int count, std::int32_t firstId = 1) {
    std::vector<Contact> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(contact(firstId + i, randomName(random)));
    }
    return list;
}

TEST_F(SortContactsTest, MatchesTheExchangeSortOnRandomLists) {
    // The fixed seed repeats the same lists on each run, so the round number in a failure message
    // is enough to find the list again.
    std::mt19937 random(31337);
    std::uniform_int_distribution<int> size(0, 120);
    for (int round = 0; round < 400; ++round) {
        const std::vector<Contact> list = randomList(random, size(random));
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

TEST_F(SortContactsTest, MatchesTheExchangeSortWhenSortedButForATail) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> size(0, 80);
    std::uniform_int_distribution<int> tail(1, 6);
    for (int round = 0; round < 300; ++round) {
        std::vector<Contact> list = exchangeSort(randomList(random, size(random)));
        // The tail's ids continue after the list's: with 10 sorted contacts it starts at 11, so no
        // id repeats.
        const std::vector<Contact> extra =
            randomList(random, tail(random), static_cast<std::int32_t>(list.size()) + 1);
        list.insert(list.end(), extra.begin(), extra.end());
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

TEST_F(SortContactsTest, MatchesTheExchangeSortWhenOneMiddleElementChanged) {
    std::mt19937 random(777);
    // Starts at 1, since `list.size() - 1` below would wrap around for an empty list.
    std::uniform_int_distribution<int> size(1, 80);
    for (int round = 0; round < 300; ++round) {
        std::vector<Contact> list = exchangeSort(randomList(random, size(random)));
        std::uniform_int_distribution<std::size_t> where(0, list.size() - 1);
        // Only the first name changes, so the contact may have to move either way, or stay if the
        // same name is drawn.
        list[where(random)].firstName = randomName(random);
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

TEST_F(SortContactsTest, MatchesTheExchangeSortOnLongerListsOfEqualNames) {
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        std::vector<Contact> list;
        for (int i = 0; i < 500; ++i) {
            // The index is 0 to 2, so the literal's closing null is never picked. With three names
            // for 500 contacts, at least one name is shared by 167 or more, which makes this
            // mostly a test of stability.
            list.push_back(contact(i + 1, std::string(1, "ab\xe9"[random() % 3])));
        }
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------
// findContactIndex

class FindContactIndexTest : public SortContactsTest {};

TEST_F(FindContactIndexTest, FirstMatchInListOrderOrMinusOne) {
    // Id 5 is at positions 0 and 2, and the lookup must give 0.
    resetProgramState({contact(5, "A"), contact(7, "B"), contact(5, "C")});
    EXPECT_EQ(findContactIndex(5), 0);
    EXPECT_EQ(findContactIndex(7), 1);
    EXPECT_EQ(findContactIndex(8), -1);
    resetProgramState();
    // Id 0 is looked up in an empty list, where a zeroed entry taken for a contact would match.
    EXPECT_EQ(findContactIndex(0), -1);
}

}  // namespace
