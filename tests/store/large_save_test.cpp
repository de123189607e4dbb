// Saves of a book large enough that its lines go out as long runs of the bytes read: the
// file must hold exactly the lines of the list after each change, whichever way a run was
// sent (as it stands, or copied piece by piece when a change before it moved it by a few
// bytes), and a line longer than a whole piece must come out whole.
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

class LargeSaveTest : public store_test::WorkingFolderTest {};

TEST_F(LargeSaveTest, EveryChangeLeavesExactlyTheListsLines) {
    // About 1.3 MB of sorted lines: longer runs than a piece of the writer holds.
    std::vector<Contact> model;
    for (int i = 0; i < 45000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%06d", i);
        model.push_back({i + 1, name, "Last", "555" + std::to_string(1000000 + i)});
    }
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
}

}  // namespace
