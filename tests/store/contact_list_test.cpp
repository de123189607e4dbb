// The contact list: findContactIndex, sortContacts against a plain exchange
// sort, and the effects of addContact, updateContact and deleteContact on `contacts`, the
// file, `selectedIndex` and `currentPage`. The changes save to "Contacts.txt" in the working
// directory, so each test runs in a fresh temporary directory.
#include "store/contact_list.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "search/search_filter.h"
#include "store/contacts_file.h"
#include "store/contacts_format.h"
#include "store_test_support.h"
#include "test_support.h"
#include "ui/list_view.h"

using store_test::firstNamesOf;
using store_test::idsOf;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

const std::string FILE_NAME = "Contacts.txt";

Contact contact(std::int32_t id, std::string first) {
    return Contact{id, first, first + "-last", std::to_string(id)};
}

// Names "<prefix>00", "<prefix>01", ... (sorted as given), ids 1, 2, ...
std::vector<Contact> sortedList(int count, const std::string& prefix = "M") {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    }
    return contactsNamed(names);
}

// ---------------------------------------------------------------------------------------
// The reference: the exchange sort the order is defined by, written out plainly.

bool greaterByUnsignedBytes(const std::string& a, const std::string& b) {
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
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        for (std::size_t j = 0; j + 1 < n; ++j) {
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
    contacts = std::move(list);
    sortContacts();
    return contacts;
}

class SortContactsTest : public ::testing::Test {
  protected:
    void TearDown() override { resetProgramState(); }
};

TEST_F(SortContactsTest, EmptyListStaysEmpty) {
    EXPECT_TRUE(sortedBySortContacts({}).empty());
}

TEST_F(SortContactsTest, SingleContactIsUnchanged) {
    const std::vector<Contact> one{contact(5, "Solo")};
    EXPECT_EQ(sortedBySortContacts(one), one);
}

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
    EXPECT_EQ(result, exchangeSort(contactsNamed(GetParam().input)));
}

INSTANTIATE_TEST_SUITE_P(
    Part31, SortTable,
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
        return std::string(caseInfo.param.name);
    });

TEST_F(SortContactsTest, EqualNamesKeepTheirOrder) {
    const std::vector<Contact> result =
        sortedBySortContacts({contact(1, "Sam"), contact(2, "Bob"), contact(3, "Sam"),
                              contact(4, "Amy"), contact(5, "Sam")});
    EXPECT_EQ(idsOf(result), (std::vector<std::int32_t>{4, 2, 1, 3, 5}));
}

TEST_F(SortContactsTest, OnlyFirstNameCounts) {
    std::vector<Contact> list{{9, "Sam", "Zed", "1"}, {1, "Sam", "Abe", "0"}};
    EXPECT_EQ(sortedBySortContacts(list), list);
}

// Names from a few bytes (ASCII and above 127), short, so that many are equal or prefixes
// of one another.
std::string randomName(std::mt19937& random) {
    static const std::string bytes = "aAb\x80\xc3\xff";
    std::uniform_int_distribution<int> length(0, 3);
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    std::string name;
    for (int i = length(random); i > 0; --i) {
        name.push_back(bytes[pick(random)]);
    }
    return name;
}

std::vector<Contact> randomList(std::mt19937& random, int count, std::int32_t firstId = 1) {
    std::vector<Contact> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(contact(firstId + i, randomName(random)));
    }
    return list;
}

TEST_F(SortContactsTest, MatchesTheExchangeSortOnRandomLists) {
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
        const std::vector<Contact> extra =
            randomList(random, tail(random), static_cast<std::int32_t>(list.size()) + 1);
        list.insert(list.end(), extra.begin(), extra.end());
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

TEST_F(SortContactsTest, MatchesTheExchangeSortWhenOneMiddleElementChanged) {
    std::mt19937 random(777);
    std::uniform_int_distribution<int> size(1, 80);
    for (int round = 0; round < 300; ++round) {
        std::vector<Contact> list = exchangeSort(randomList(random, size(random)));
        std::uniform_int_distribution<std::size_t> where(0, list.size() - 1);
        list[where(random)].firstName = randomName(random);
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

TEST_F(SortContactsTest, MatchesTheExchangeSortOnLongerListsOfEqualNames) {
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        std::vector<Contact> list;
        for (int i = 0; i < 500; ++i) {
            list.push_back(contact(i + 1, std::string(1, "ab\xe9"[random() % 3])));
        }
        ASSERT_EQ(sortedBySortContacts(list), exchangeSort(list)) << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------
// findContactIndex

class FindContactIndexTest : public SortContactsTest {};

TEST_F(FindContactIndexTest, FirstMatchInListOrderOrMinusOne) {
    resetProgramState({contact(5, "A"), contact(7, "B"), contact(5, "C")});
    EXPECT_EQ(findContactIndex(5), 0);
    EXPECT_EQ(findContactIndex(7), 1);
    EXPECT_EQ(findContactIndex(8), -1);
    resetProgramState();
    EXPECT_EQ(findContactIndex(0), -1);
}

// ---------------------------------------------------------------------------------------
// add, update, delete

class ContactListTest : public store_test::TempDirTest {
  protected:
    // The program's state over these contacts, the file holding them as saved.
    void start(std::vector<Contact> list, int selected = 0, int page = 0) {
        resetProgramState(std::move(list));
        saveContacts();
        rebuildVisibleContacts(searchText);
        selectedIndex = selected;
        currentPage = page;
    }

    void expectFileHoldsContacts() {
        EXPECT_EQ(readBytes(FILE_NAME), formatContactsText(contacts));
    }

    struct FileStamp {
        ino_t inode;
        timespec modified;
        std::string bytes;
    };
    FileStamp stamp() {
        struct stat info {};
        EXPECT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
        return {info.st_ino, info.st_mtim, readBytes(FILE_NAME)};
    }
    // Sets the file's time into the past, so that any write would show.
    void ageFile() {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, FILE_NAME.c_str(), old, 0), 0);
    }
    void expectUnchanged(const FileStamp& before) {
        const FileStamp after = stamp();
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
        EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
    }
};

TEST_F(ContactListTest, AddAtPosition10SelectsIndex10OnPage1) {
    start(sortedList(10, "B"));
    addContact(contact(100, "C"));
    EXPECT_EQ(findContactIndex(100), 10);
    EXPECT_EQ(selectedIndex, 10);
    EXPECT_EQ(currentPage, 1);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, AddAtPosition9SelectsIndex9OnPage0) {
    std::vector<Contact> list = sortedList(9, "A");
    list.push_back(contact(50, "C"));
    start(list);
    addContact(contact(100, "B"));
    EXPECT_EQ(findContactIndex(100), 9);
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, AddAtPosition0SelectsIndex0) {
    start(sortedList(25), 17, 1);
    addContact(contact(100, "A"));
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts.size(), 26u);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, AddSortsTheListAndWritesTheFile) {
    start({contact(1, "Cid"), contact(2, "Ann")});  // saved sorted: Ann, Cid
    addContact(contact(3, "Bob"));
    EXPECT_EQ(firstNamesOf(contacts), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(readBytes(FILE_NAME), "2|Ann|Ann-last|2\r\n3|Bob|Bob-last|3\r\n1|Cid|Cid-last|1\r\n");
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

TEST_F(ContactListTest, AddToEmptyList) {
    start({});
    addContact(contact(9, "Only"));
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(9, "Only")}));
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(readBytes(FILE_NAME), "9|Only|Only-last|9\r\n");
}

TEST_F(ContactListTest, AddWithEqualNameGoesAfterTheOlderOnes) {
    start({contact(1, "Sam"), contact(2, "Sam"), contact(3, "Tom")});
    addContact(contact(4, "Sam"));
    EXPECT_EQ(idsOf(contacts), (std::vector<std::int32_t>{1, 2, 4, 3}));
    EXPECT_EQ(selectedIndex, 2);
}

TEST_F(ContactListTest, AddWithDuplicateIdSelectsTheFirstContactWithThatId) {
    start({contact(1, "Amy"), contact(7, "Bob"), contact(3, "Cid")});
    addContact(contact(7, "Zed"));
    EXPECT_EQ(selectedIndex, 1);  // the older Bob, not the new Zed at 3
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts[3].firstName, "Zed");
}

TEST_F(ContactListTest, AddWithDuplicateIdSortingFirstSelectsTheNewOne) {
    start({contact(1, "Amy"), contact(7, "Bob")});
    addContact(contact(7, "Aaron"));
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(contacts[0].firstName, "Aaron");
}

TEST_F(ContactListTest, AddWithSearchTextSelectsThePositionInAllContacts) {
    start(sortedList(15));
    searchText = "m0";
    rebuildVisibleContacts(searchText);
    ASSERT_EQ(visibleCount(), 10);
    addContact(contact(100, "M12x"));  // after M12: position 13 of contacts
    EXPECT_EQ(selectedIndex, 13);
    EXPECT_EQ(currentPage, 1);
}

TEST_F(ContactListTest, UpdatePosition0ToSortTo12SelectsIndex12OnPage1) {
    start(sortedList(13));
    Contact changed = contacts[0];
    changed.firstName = "M12x";
    updateContact(changed);
    EXPECT_EQ(findContactIndex(changed.id), 12);
    EXPECT_EQ(contacts[12], changed);
    EXPECT_EQ(selectedIndex, 12);
    EXPECT_EQ(currentPage, 1);
    EXPECT_EQ(contacts.size(), 13u);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, UpdateReplacesAllFourFields) {
    start({contact(1, "Amy"), contact(2, "Bob")}, 5, 0);
    updateContact({2, "Bea", "New", "999"});
    EXPECT_EQ(contacts[1], (Contact{2, "Bea", "New", "999"}));
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_EQ(readBytes(FILE_NAME), "1|Amy|Amy-last|1\r\n2|Bea|New|999\r\n");
}

TEST_F(ContactListTest, UpdateWithUnknownIdChangesNothingAndDoesNotWrite) {
    start(sortedList(5), 3, 0);
    ageFile();
    const FileStamp before = stamp();
    const std::vector<Contact> list = contacts;
    const std::uint64_t revision = contactsRevision;
    updateContact({999, "A", "B", "C"});
    EXPECT_EQ(contacts, list);
    EXPECT_EQ(selectedIndex, 3);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contactsRevision, revision);
    expectUnchanged(before);
}

TEST_F(ContactListTest, UpdateWithDuplicateIdActsOnTheFirst) {
    start({contact(7, "Amy"), contact(7, "Bob")});
    updateContact({7, "Cat", "C", "3"});
    EXPECT_EQ(firstNamesOf(contacts), (std::vector<std::string>{"Bob", "Cat"}));
    EXPECT_EQ(selectedIndex, 0);  // Bob now comes first and also has id 7
    EXPECT_EQ(readBytes(FILE_NAME), "7|Bob|Bob-last|7\r\n7|Cat|C|3\r\n");
}

TEST_F(ContactListTest, UpdateWithSearchTextSelectsThePositionInAllContacts) {
    start(sortedList(15));
    searchText = "zz";
    rebuildVisibleContacts(searchText);
    Contact changed = contacts[14];
    changed.firstName = "A";
    updateContact(changed);
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
}

// Deletes: the selection rules, with `visibleContacts` still the list of the screen on
// which the delete was confirmed.

TEST_F(ContactListTest, DeleteSelectedOnThePageShownKeepsTheIndex) {
    start(sortedList(25), 14, 1);
    const std::int32_t following = contacts[15].id;
    deleteContact(contacts[14].id);
    EXPECT_EQ(contacts.size(), 24u);
    EXPECT_EQ(selectedIndex, 14);
    EXPECT_EQ(currentPage, 1);
    EXPECT_EQ(contacts[14].id, following);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteTheLastContactLeavesSelectionOnePastTheEnd) {
    start(sortedList(21), 20, 2);
    deleteContact(contacts[20].id);
    EXPECT_EQ(contacts.size(), 20u);
    EXPECT_EQ(selectedIndex, 20);
    EXPECT_EQ(currentPage, 2);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteWithSelectionOnALaterPageTakesTheLastIndexOfThePageShown) {
    start(sortedList(25), 15, 0);
    deleteContact(contacts[3].id);
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteCountsTheLastIndexOfThePageInTheOldList) {
    // 21 shown, page 2 holds only position 20; in the new list of 20 there would be no 20.
    start(sortedList(21), 25, 2);
    deleteContact(contacts[0].id);
    EXPECT_EQ(selectedIndex, 20);
    EXPECT_EQ(currentPage, 2);
}

TEST_F(ContactListTest, DeleteWithSelectionOnAnEarlierPageMovesThePageBack) {
    start(sortedList(25), 5, 2);
    deleteContact(contacts[22].id);
    EXPECT_EQ(selectedIndex, 5);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteWithSelectionMinusOne) {
    start(sortedList(25), -1, 1);
    deleteContact(contacts[12].id);
    EXPECT_EQ(selectedIndex, -1);
    EXPECT_EQ(currentPage, 0);
}

TEST_F(ContactListTest, DeleteTheOnlyContactEmptiesListAndFile) {
    start({contact(1, "Solo")});
    deleteContact(1);
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(readBytes(FILE_NAME), "");
    struct stat info {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

TEST_F(ContactListTest, DeleteWithUnknownIdLeavesFileButAppliesTheSelectionRule) {
    start(sortedList(25), 15, 0);
    ageFile();
    const FileStamp before = stamp();
    const std::vector<Contact> list = contacts;
    deleteContact(999);
    EXPECT_EQ(contacts, list);
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectUnchanged(before);
}

TEST_F(ContactListTest, DeleteWithUnknownIdOnEarlierPageMovesPageBack) {
    start(sortedList(25), 3, 2);
    ageFile();
    const FileStamp before = stamp();
    deleteContact(-1);
    EXPECT_EQ(selectedIndex, 3);
    EXPECT_EQ(currentPage, 0);
    expectUnchanged(before);
}

TEST_F(ContactListTest, DeleteWithDuplicateIdRemovesTheFirst) {
    start({contact(7, "Amy"), contact(7, "Bob"), contact(8, "Cid")});
    deleteContact(7);
    EXPECT_EQ(firstNamesOf(contacts), (std::vector<std::string>{"Bob", "Cid"}));
    EXPECT_EQ(readBytes(FILE_NAME), "7|Bob|Bob-last|7\r\n8|Cid|Cid-last|8\r\n");
}

TEST_F(ContactListTest, DeleteUsesTheFilteredListOfTheScreen) {
    // 25 contacts, 5 shown (M20 .. M24 match "m2"); lastIndexOnPage counts the 5 shown.
    start(sortedList(25));
    searchText = "m2";
    rebuildVisibleContacts(searchText);
    ASSERT_EQ(visibleCount(), 5);  // M20 .. M24
    selectedIndex = 7;             // past the shown list: later than page 0's last row (4)
    currentPage = 0;
    deleteContact(contacts[22].id);
    EXPECT_EQ(selectedIndex, 4);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts.size(), 24u);
}

}  // namespace
