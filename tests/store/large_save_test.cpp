// Saves of a book large enough that its lines go out as long runs of the bytes read, and
// that several threads make its lines, a stretch each: the file must hold exactly the lines
// of the list after each change, whichever way a run was sent (as it stands, or copied
// piece by piece when a change before it moved it by a few bytes), wherever a stretch cuts
// a run, and a line longer than a whole piece must come out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store_test_values.h"
#include "test_support.h"

using store_test::linesOf;
using store_test::readBytes;
using store_test::sortByFirstName;
using store_test::writeBytes;

namespace {

int positionOf(const std::vector<Contact>& list, std::int32_t id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first byte where two files differ, for a short message about large ones.
std::string firstDifference(const std::string& got, const std::string& expected) {
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(mismatch.first - got.begin());
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at);
}

// `count` contacts whose lines are in order by first name, as a save leaves them.
std::vector<Contact> sortedBook(int count) {
    std::vector<Contact> model;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%06d", i);
        model.push_back({i + 1, name, "Last", "555" + std::to_string(1000000 + i)});
    }
    return model;
}

class LargeSaveTest : public store_test::WorkingFolderTest {};

TEST_F(LargeSaveTest, EveryChangeLeavesExactlyTheListsLines) {
    // About 4.5 MB of sorted lines: longer runs than a piece of the writer holds, and more
    // lines than the writer makes on one thread.
    std::vector<Contact> model = sortedBook(150000);
    writeBytes(CONTACTS_FILE_NAME, linesOf(model));
    loadContacts();
    ASSERT_TRUE(contacts == model);

    const auto expectFile = [&model](const char* step) {
        ASSERT_TRUE(contacts == model) << step;
        const std::string bytes = readBytes(CONTACTS_FILE_NAME);
        const std::string expected = linesOf(model);
        ASSERT_TRUE(bytes == expected) << step << ": " << firstDifference(bytes, expected);
    };
    const auto add = [&model](const Contact& contact) {
        addContact(contact);
        model.push_back(contact);
        sortByFirstName(model);
    };
    const auto edit = [&model](const Contact& contact) {
        updateContact(contact);
        model[static_cast<std::size_t>(positionOf(model, contact.id))] = contact;
        sortByFirstName(model);
    };
    const auto remove = [&model](std::int32_t id) {
        deleteContact(id);
        model.erase(model.begin() + positionOf(model, id));
    };

    // Everything after it moves on by the 17 bytes of the new line.
    add({100001, "A", "Short", "123"});
    expectFile("a short line added first");
    // Back to where the bytes read lie.
    remove(100001);
    expectFile("that line deleted");
    // Moved on by 128 bytes from the middle on.
    add({100002, "N022500x", std::string(100, 'm'), "5551234567"});
    expectFile("a longer line added in the middle");
    // A few bytes longer near the front: moved on by a few bytes from there on.
    edit({11, "N000010", "Lastname", "5551000010"});
    expectFile("a contact near the front made longer");
    // Shorter again: moved back.
    edit({11, "N000010", "L", "5"});
    expectFile("that contact made shorter");
    // A line longer than the writer's pieces.
    add({100003, "N030000x", std::string(3 << 20, 'q'), "5"});
    expectFile("a line of three megabytes added");
    remove(100003);
    expectFile("that line deleted");
    // Contacts sorted in between the lines read all through the book, in one save: runs a
    // line long, and lines written anew, in every stretch.
    ContactTable added;
    for (int i = 0; i < 150000; i += 3) {
        char name[16];
        std::snprintf(name, sizeof name, "N%06d+", i);
        const Contact contact{200000 + i, name, "New", std::to_string(i)};
        added.push_back(contact);
        model.push_back(contact);
    }
    saveAddedContacts(std::move(added));
    sortByFirstName(model);
    expectFile("a third as many again sorted in");
}

// The writer's threads make the lines a stretch at a time, in rounds, while the rounds
// before are passed on: whatever the threads and the stretches, the bytes are those of one
// thread writing them in order.
TEST_F(LargeSaveTest, LinesMadeSideBySideAreThoseOfOneThread) {
    std::vector<Contact> model = sortedBook(20000);
    writeBytes(CONTACTS_FILE_NAME, linesOf(model));
    ContactTable table;
    std::vector<std::size_t> withoutId;
    FileIdentity identity;
    ASSERT_TRUE(readContactsFile(CONTACTS_FILE_NAME, table, withoutId, identity));
    // Lines written anew between runs of lines read, a long one among them.
    for (int i = 0; i < 20000; i += 7) {
        char name[16];
        std::snprintf(name, sizeof name, "N%06d+", i);
        const Contact contact{-i, name, i % 1001 == 0 ? std::string(60000, 'x') : "New", "1"};
        table.push_back(contact);
        model.push_back(contact);
    }
    table.sortByFirstName();
    sortByFirstName(model);
    const std::string expected = linesOf(model);
    struct Way {
        std::size_t threads;
        std::size_t linesAStretch;
    };
    for (const Way way :
         {Way{1, 1}, Way{2, 7}, Way{3, 1000}, Way{5, 64}, Way{8, 32768}, Way{4, 30000}}) {
        std::string bytes;
        ASSERT_TRUE(writeContactLinesWith(
            table,
            [&bytes](std::string_view piece) {
                bytes.append(piece);
                return true;
            },
            way.threads, way.linesAStretch));
        EXPECT_TRUE(bytes == expected) << way.threads << " threads, " << way.linesAStretch
                                       << " lines a stretch: " << firstDifference(bytes, expected);
    }
    // A failed write stops the writing.
    std::size_t calls = 0;
    EXPECT_FALSE(writeContactLinesWith(
        table,
        [&calls](std::string_view) {
            ++calls;
            return false;
        },
        3, 100));
    EXPECT_EQ(calls, 1u);
}

}  // namespace
