// The book as this run last saw it on disk, over a list of the test's own: catching up reads
// the file again exactly when another program changed it, never after this run's own load
// or write; the ids a load gave are known until the next write; and the last change counts
// as in the file from its write until the next save begins.
#include "store/book_on_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/contacts_file.h"
#include "store_test_values.h"
#include "system/durable_file.h"

using store_test::readBytes;
using store_test::writeBytes;

namespace {

class BookOnDiskTest : public store_test::WorkingFolderTest {
  protected:
    // Loads `bytes` as the file into `list`.
    void load(const std::string& bytes) {
        writeBytes(CONTACTS_FILE_NAME, bytes);
        list = ContactTable();
        loadBookFromDisk(list);
    }
    // Catches up under the exclusive lock, as a save does.
    bool catchUp() {
        const FileChangeLock lock(CONTACTS_FILE_NAME, true);
        beginSave();
        return catchUpWithBookOnDisk(list);
    }
    void write() {
        const FileChangeLock lock(CONTACTS_FILE_NAME, true);
        beginSave();
        writeBookToDisk(list);
    }

    ContactTable list;
};

const char* const LOADED = "1|Ann|Lee|555\r\n2|Bob|Ray|666\r\n";
const std::vector<Contact> AS_LOADED = {{1, "Ann", "Lee", "555"}, {2, "Bob", "Ray", "666"}};

TEST_F(BookOnDiskTest, CatchesUpExactlyWhenAnotherProgramChangedTheFile) {
    struct Case {
        const char* name;
        void (*meanwhile)();  // what another program does between the load and the save
        bool readAgain;
        std::vector<Contact> after;
    };
    const Case cases[] = {
        {"nothing", [] {}, false, AS_LOADED},
        {"a line added",
         [] { writeBytes(CONTACTS_FILE_NAME, std::string(LOADED) + "3|Cy|Fox|777\r\n"); },
         true,
         {{1, "Ann", "Lee", "555"}, {2, "Bob", "Ray", "666"}, {3, "Cy", "Fox", "777"}}},
        {"the same size, other bytes",
         [] { writeBytes(CONTACTS_FILE_NAME, "1|Ann|Lee|555\r\n2|Bob|Ray|999\r\n"); },
         true,
         {{1, "Ann", "Lee", "555"}, {2, "Bob", "Ray", "999"}}},
        {"the file removed", [] { std::remove(CONTACTS_FILE_NAME); }, false, AS_LOADED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(LOADED);
        c.meanwhile();
        EXPECT_EQ(catchUp(), c.readAgain);
        EXPECT_EQ(list, c.after);
    }
}

TEST_F(BookOnDiskTest, ItsOwnWriteIsNeverTakenForAnotherProgramsChange) {
    load(LOADED);
    list.push_back({3, "Cy", "Fox", "777"});
    write();
    EXPECT_EQ(readBytes(CONTACTS_FILE_NAME), std::string(LOADED) + "3|Cy|Fox|777\r\n");
    EXPECT_FALSE(catchUp());
    // And after it, another program's change is seen again.
    writeBytes(CONTACTS_FILE_NAME, "9|Di|Orr|888\r\n");
    EXPECT_TRUE(catchUp());
    EXPECT_EQ(list, (std::vector<Contact>{{9, "Di", "Orr", "888"}}));
}

TEST_F(BookOnDiskTest, IdsGivenAtLoadAreKnownUntilTheNextWrite) {
    load("1|Ann|Lee|555\r\nx|Bob|Ray|666\r\n1|Cy|Fox|777\r\n");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(idGivenAtLoad(list.id(0)));
    EXPECT_TRUE(idGivenAtLoad(list.id(1)));  // no id on its line
    EXPECT_TRUE(idGivenAtLoad(list.id(2)));  // the id of an earlier line
    write();
    EXPECT_FALSE(idGivenAtLoad(list.id(1)));
    EXPECT_FALSE(idGivenAtLoad(list.id(2)));
}

TEST_F(BookOnDiskTest, TheLastChangeIsInTheFileFromItsWriteUntilTheNextSaveBegins) {
    load(LOADED);
    for (int save = 0; save < 2; ++save) {
        {
            const FileChangeLock lock(CONTACTS_FILE_NAME, true);
            beginSave();
            EXPECT_FALSE(lastChangeIsInFile());
            EXPECT_FALSE(catchUpWithBookOnDisk(list));
            EXPECT_FALSE(lastChangeIsInFile());
        }
        write();
        EXPECT_TRUE(lastChangeIsInFile());
    }
}

}  // namespace
