// What the dialogs' changes do: the contact handed to the store (Add, edit, delete) and
// the selection and page moved to the result, with the effects on `contacts`, the file,
// `selectedIndex` and `currentPage`. The changes save to "Contacts.txt" in the working
// directory, so each test runs in a fresh temporary directory.
#include "ui/contact_changes.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_filter.h"
#include "store/contact_list.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "store/store_test_support.h"
#include "test_support.h"
#include "ui/list_view.h"

using store_test::firstNamesOf;
using store_test::idsOf;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

// The last name and phone are made from the arguments, so the saved line can be foretold:
// contact(9, "Only") is written as "9|Only|Only-last|9".
Contact contact(std::int32_t id, std::string first) {
    return Contact{id, first, first + "-last", std::to_string(id)};
}

// Names "<prefix>00", "<prefix>01", ... (sorted as given), ids 1, 2, ...
std::vector<Contact> sortedList(int count, const std::string& prefix = "M") {
    // The zero in front makes text order the same as number order: without it "M10" would sort
    // before "M2". This holds for up to 100 names. Position i gets id i + 1, so M00 has id 1.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
    }
    return contactsNamed(names);
}

// ---------------------------------------------------------------------------------------
// The reference: the exchange sort the order is defined by, written out plainly.

// ---------------------------------------------------------------------------------------
// add, update, delete

class ContactListTest : public store_test::TempDirTest {
  protected:
    // The program's state over these contacts, the file holding them as saved.
    void start(std::vector<Contact> list, int selected = 0, int page = 0) {
        // The order matters. The reset puts selection and page back to 0, so they are set last.
        // Saving sorts `contacts`, so the visible list is built again afterwards, over the final
        // positions.
        resetProgramState(std::move(list));
        saveContacts();
        rebuildVisibleContacts(searchText);
        selectedIndex = selected;
        currentPage = page;
    }

    void expectFileHoldsContacts() {
        // Compares the file with the list in memory as it stands, so a change that was made but
        // not saved, or saved in another order, shows as a difference.
        EXPECT_EQ(readBytes(FILE_NAME), formatContactsText(contacts.toList()));
    }

    // What tells whether a file was touched: another inode means it was replaced by a new file, a
    // new time means it was written in place, even with the same bytes.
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
        // Access and modification time both become one billion seconds after the epoch. A write
        // made within the clock's resolution of the first save could otherwise leave the same
        // time. A failed ASSERT here ends only this helper, not the test that called it.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, FILE_NAME.c_str(), old, 0), 0);
    }
    void expectUnchanged(const FileStamp& before) {
        const FileStamp after = stamp();
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
        EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
        EXPECT_EQ(after.bytes, before.bytes);
        // The directory must hold the contacts file alone, so a second file left behind by a save
        // fails the test as well.
        EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
    }
};

// B00 to B09 fill positions 0 to 9, so "C" lands at 10. With ten rows to a page, that is the first
// row of page 1.
TEST_F(ContactListTest, AddAtPosition10SelectsIndex10OnPage1) {
    start(sortedList(10, "B"));
    storeNewContact(contact(100, "C"));
    EXPECT_EQ(findContactIndex(100), 10);
    EXPECT_EQ(selectedIndex, 10);
    EXPECT_EQ(currentPage, 1);
    expectFileHoldsContacts();
}

// A00 to A08 take positions 0 to 8 and "C" takes 9. "B" goes between them and pushes "C" to 10, so
// the new contact is the last row of page 0.
TEST_F(ContactListTest, AddAtPosition9SelectsIndex9OnPage0) {
    std::vector<Contact> list = sortedList(9, "A");
    list.push_back(contact(50, "C"));
    start(list);
    storeNewContact(contact(100, "B"));
    EXPECT_EQ(findContactIndex(100), 9);
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, AddAtPosition0SelectsIndex0) {
    // Starts on another row and page, so that both zeros below must come from the add and not from
    // the setup.
    start(sortedList(25), 17, 1);
    storeNewContact(contact(100, "A"));
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts.size(), 26u);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, AddSortsTheListAndWritesTheFile) {
    start({contact(1, "Cid"), contact(2, "Ann")});  // saved sorted: Ann, Cid
    storeNewContact(contact(3, "Bob"));
    EXPECT_EQ(firstNamesOf(contacts.toList()), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(readBytes(FILE_NAME), "2|Ann|Ann-last|2\r\n3|Bob|Bob-last|3\r\n1|Cid|Cid-last|1\r\n");
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

TEST_F(ContactListTest, AddToEmptyList) {
    start({});
    storeNewContact(contact(9, "Only"));
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(9, "Only")}));
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(readBytes(FILE_NAME), "9|Only|Only-last|9\r\n");
}

TEST_F(ContactListTest, AddWithEqualNameGoesAfterTheOlderOnes) {
    start({contact(1, "Sam"), contact(2, "Sam"), contact(3, "Tom")});
    storeNewContact(contact(4, "Sam"));
    // The names are equal in full, so only the ids tell the contacts apart: 4 comes after 1 and 2
    // but before Tom, who has id 3.
    EXPECT_EQ(idsOf(contacts.toList()), (std::vector<std::int32_t>{1, 2, 4, 3}));
    EXPECT_EQ(selectedIndex, 2);
}

TEST_F(ContactListTest, AddWithDuplicateIdSelectsTheFirstContactWithThatId) {
    start({contact(1, "Amy"), contact(7, "Bob"), contact(3, "Cid")});
    storeNewContact(contact(7, "Zed"));
    // The selection is found by looking up the id from the front, so with a repeated id it can
    // rest on a contact other than the one just added.
    EXPECT_EQ(selectedIndex, 1);  // the older Bob, not the new Zed at 3
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts.contactAt(3).firstName, "Zed");
}

TEST_F(ContactListTest, AddWithDuplicateIdSortingFirstSelectsTheNewOne) {
    start({contact(1, "Amy"), contact(7, "Bob")});
    storeNewContact(contact(7, "Aaron"));
    // The same lookup from the front: Aaron sorts to 0, ahead of Amy and Bob, and so is the first
    // with id 7.
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(contacts.contactAt(0).firstName, "Aaron");
}

TEST_F(ContactListTest, AddWithSearchTextSelectsThePositionInAllContacts) {
    start(sortedList(15));
    searchText = "m0";
    rebuildVisibleContacts(searchText);
    // "m0" matches M00 to M09 without regard to case. The new M12x is not among these ten rows,
    // yet selection and page are still counted over all contacts: position 13 is on page 1.
    ASSERT_EQ(visibleCount(), 10);
    storeNewContact(contact(100, "M12x"));  // after M12: position 13 of contacts
    EXPECT_EQ(selectedIndex, 13);
    EXPECT_EQ(currentPage, 1);
}

TEST_F(ContactListTest, UpdatePosition0ToSortTo12SelectsIndex12OnPage1) {
    start(sortedList(13));
    Contact changed = contacts.contactAt(0);
    changed.firstName = "M12x";
    storeEditedContact(changed);
    // With M00 renamed, M01 to M12 move up to positions 0 to 11 and M12x follows at 12. The id
    // stays the same through an edit, so it finds the contact at its new place.
    EXPECT_EQ(findContactIndex(changed.id), 12);
    EXPECT_EQ(contacts.contactAt(12), changed);
    EXPECT_EQ(selectedIndex, 12);
    EXPECT_EQ(currentPage, 1);
    EXPECT_EQ(contacts.size(), 13u);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, UpdateReplacesAllFourFields) {
    // The selection starts at 5, past the two contacts, so the 1 expected below shows that the
    // edit sets it anew.
    start({contact(1, "Amy"), contact(2, "Bob")}, 5, 0);
    storeEditedContact({2, "Bea", "New", "999"});
    EXPECT_EQ(contacts.contactAt(1), (Contact{2, "Bea", "New", "999"}));
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_EQ(readBytes(FILE_NAME), "1|Amy|Amy-last|1\r\n2|Bea|New|999\r\n");
}

TEST_F(ContactListTest, UpdateWithUnknownIdChangesNothingAndDoesNotWrite) {
    start(sortedList(5), 3, 0);
    ageFile();
    const FileStamp before = stamp();
    const std::vector<Contact> list = contacts.toList();
    // The revision is compared too: an edit that finds no contact must not count as a change of
    // the list.
    const std::uint64_t revision = contactsRevision;
    storeEditedContact({999, "A", "B", "C"});
    EXPECT_EQ(contacts, list);
    EXPECT_EQ(selectedIndex, 3);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contactsRevision, revision);
    expectUnchanged(before);
}

TEST_F(ContactListTest, UpdateWithDuplicateIdActsOnTheFirst) {
    start({contact(7, "Amy"), contact(7, "Bob")});
    storeEditedContact({7, "Cat", "C", "3"});
    EXPECT_EQ(firstNamesOf(contacts.toList()), (std::vector<std::string>{"Bob", "Cat"}));
    EXPECT_EQ(selectedIndex, 0);  // Bob now comes first and also has id 7
    EXPECT_EQ(readBytes(FILE_NAME), "7|Bob|Bob-last|7\r\n7|Cat|C|3\r\n");
}

TEST_F(ContactListTest, UpdateWithSearchTextSelectsThePositionInAllContacts) {
    start(sortedList(15));
    // No contact matches "zz", so the visible list is empty. The edited contact moves from 14 to
    // 0, and the selection follows it in the full list.
    searchText = "zz";
    rebuildVisibleContacts(searchText);
    Contact changed = contacts.contactAt(14);
    changed.firstName = "A";
    storeEditedContact(changed);
    EXPECT_EQ(selectedIndex, 0);
    EXPECT_EQ(currentPage, 0);
}

// Deletes: the selection rules, with `visibleContacts` still the list of the screen on
// which the delete was confirmed.

TEST_F(ContactListTest, DeleteSelectedOnThePageShownKeepsTheIndex) {
    start(sortedList(25), 14, 1);
    // Taken before the delete: the contact at 15 moves up into 14, so the unchanged index then
    // selects the one that followed.
    const std::int32_t following = contacts.contactAt(15).id;
    removeStoredContact(contacts.contactAt(14).id);
    EXPECT_EQ(contacts.size(), 24u);
    EXPECT_EQ(selectedIndex, 14);
    EXPECT_EQ(currentPage, 1);
    EXPECT_EQ(contacts.contactAt(14).id, following);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteTheLastContactLeavesSelectionOnePastTheEnd) {
    start(sortedList(21), 20, 2);
    removeStoredContact(contacts.contactAt(20).id);
    EXPECT_EQ(contacts.size(), 20u);
    // The 20 contacts left have indexes 0 to 19, so 20 names none of them. The delete does not
    // pull the selection back into the list, and code that reads `selectedIndex` must allow for
    // that.
    EXPECT_EQ(selectedIndex, 20);
    EXPECT_EQ(currentPage, 2);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteWithSelectionOnALaterPageTakesTheLastIndexOfThePageShown) {
    start(sortedList(25), 15, 0);
    removeStoredContact(contacts.contactAt(3).id);
    // Page 0 ends at index 9 and the selection, 15, lies beyond it, so it is brought back to 9. A
    // selection at or before the page's last index keeps its value.
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteCountsTheLastIndexOfThePageInTheOldList) {
    // 21 shown, page 2 holds only position 20; in the new list of 20 there would be no 20.
    start(sortedList(21), 25, 2);
    removeStoredContact(contacts.contactAt(0).id);
    // The selection, 25, is past the page's last index, which is 20 while 21 contacts are counted.
    // Counted after the delete it would be 19.
    EXPECT_EQ(selectedIndex, 20);
    EXPECT_EQ(currentPage, 2);
}

TEST_F(ContactListTest, DeleteWithSelectionOnAnEarlierPageMovesThePageBack) {
    start(sortedList(25), 5, 2);
    removeStoredContact(contacts.contactAt(22).id);
    // Index 5 is before page 2, so it is kept, and the page is the one that changes: 5 / 10 gives
    // page 0.
    EXPECT_EQ(selectedIndex, 5);
    EXPECT_EQ(currentPage, 0);
    expectFileHoldsContacts();
}

TEST_F(ContactListTest, DeleteWithSelectionMinusOne) {
    start(sortedList(25), -1, 1);
    removeStoredContact(contacts.contactAt(12).id);
    // -1 is lower than the page's last index and so is kept. Its page is 0, as integer division
    // cutting toward zero gives for -1 / 10; rounding down would give page -1.
    EXPECT_EQ(selectedIndex, -1);
    EXPECT_EQ(currentPage, 0);
}

TEST_F(ContactListTest, DeleteTheOnlyContactEmptiesListAndFile) {
    start({contact(1, "Solo")});
    removeStoredContact(1);
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(readBytes(FILE_NAME), "");
    struct stat info {};
    // Deleting the last contact leaves a file of length zero in place; the file itself is not
    // removed.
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
    const std::vector<Contact> list = contacts.toList();
    // No contact has id 999, so list and file stay as they are, but the selection still goes from
    // 15 to 9, the last index of page 0.
    removeStoredContact(999);
    EXPECT_EQ(contacts, list);
    EXPECT_EQ(selectedIndex, 9);
    EXPECT_EQ(currentPage, 0);
    expectUnchanged(before);
}

TEST_F(ContactListTest, DeleteWithUnknownIdOnEarlierPageMovesPageBack) {
    start(sortedList(25), 3, 2);
    ageFile();
    const FileStamp before = stamp();
    // The ids here run from 1 to 25, so -1 matches none. The page still moves back to that of
    // index 3.
    removeStoredContact(-1);
    EXPECT_EQ(selectedIndex, 3);
    EXPECT_EQ(currentPage, 0);
    expectUnchanged(before);
}

TEST_F(ContactListTest, DeleteWithDuplicateIdRemovesTheFirst) {
    start({contact(7, "Amy"), contact(7, "Bob"), contact(8, "Cid")});
    removeStoredContact(7);
    // One delete takes away one contact: Bob has the same id and stays, and a second delete of 7
    // would be needed to remove him.
    EXPECT_EQ(firstNamesOf(contacts.toList()), (std::vector<std::string>{"Bob", "Cid"}));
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
    removeStoredContact(contacts.contactAt(22).id);
    // Page 0 of the five shown ends at index 4, so 7 is brought back to 4. Counted over all 25
    // contacts the page would end at 9 and the selection would stay at 7.
    EXPECT_EQ(selectedIndex, 4);
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(contacts.size(), 24u);
}

}  // namespace
