// The merge the full-screen book runs after each of its saves, run here in-process at the
// moments a terminal test cannot pick: another copy of the book saving and merging between
// this one's save and its merge, a folder that lost every card (unmounted), and a merge
// that writes no book after a save that did.
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "exchange/vdir_collection.h"
#include "exchange/vdir_sync.h"
#include "store/book_on_disk.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/link_file.h"
#include "store/store_test_support.h"
#include "system/exit_statuses.h"

using store_test::readBytes;
using store_test::writeBytes;

namespace {

std::string card(const std::string& uid, const std::string& first, const std::string& last,
                 const std::string& mobile) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
           "\r\nN:" + last + ";" + first + ";;;\r\nTEL;TYPE=CELL:" + mobile +
           "\r\nEMAIL:x@example.com\r\nEND:VCARD\r\n";
}

class VdirSyncTest : public store_test::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(::mkdir("vdir", 0755), 0);
    }

    // As vdirsyncer writes a card: a new file renamed over the name.
    static void putCard(const std::string& name, const std::string& bytes) {
        writeBytes("vdir/card.tmp", bytes);
        ASSERT_EQ(::rename("vdir/card.tmp", ("vdir/" + name).c_str()), 0);
    }

    static bool exists(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }

    static BookLink link() { return readBookLink(contactsFilePath()).link; }

    // Ann and Bob, each with a card, linked by a first sync.
    static void linkAnnAndBob() {
        writeBytes(FILE_NAME, "11|Ann|Lee|5550101\r\n12|Bob|Roe|5550202\r\n");
        putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101"));
        putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
        loadContacts();
        SyncRequest request;
        request.folder = "vdir";
        const SyncOutcome outcome = syncWithFolder(request);
        ASSERT_EQ(outcome.status, EXIT_DONE) << (outcome.lines.empty() ? "" : outcome.lines[0]);
        ASSERT_EQ(link().cards.size(), 2u);
    }
};

// Between this copy's save and its merge, another copy adds Cy, gives him his card and his
// line of the link: the merge reads the book again first, so Cy is no contact "deleted from
// the book" whose card would go.
TEST_F(VdirSyncTest, TheMergeAfterASaveReadsTheBookAgainFirst) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    ASSERT_NE(updateContact({11, "Anna", "Lee", "5550101"}), -1);
    writeBytes(FILE_NAME, "11|Anna|Lee|5550101\r\n12|Bob|Roe|5550202\r\n13|Cy|Day|5550303\r\n");
    const std::string cyCard = card("cy-1", "Cy", "Day", "5550303");
    putCard("cy.vcf", cyCard);
    BookLink theirs = link();
    LinkedCard cy;
    cy.id = 13;
    cy.uid = "cy-1";
    cy.fileName = "cy.vcf";
    cy.agreed = {"Cy", "Day", "5550303"};
    noteCardFile(cy, identityOf("vdir/cy.vcf"), cyCard);
    theirs.cards.push_back(cy);
    ASSERT_TRUE(writeBookLink(contactsFilePath(), theirs));

    const SyncOutcome outcome = syncBookChangesToFolder("");
    EXPECT_EQ(outcome.status, EXIT_DONE);
    EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front();
    EXPECT_EQ(readBytes("vdir/cy.vcf"), cyCard);
    EXPECT_EQ(readBytes("vdir/ann.vcf"), card("ann-1", "Anna", "Lee", "5550101"));
    EXPECT_EQ(link().cards.size(), 3u);
    EXPECT_EQ(readBytes(FILE_NAME),
              "11|Anna|Lee|5550101\r\n12|Bob|Roe|5550202\r\n13|Cy|Day|5550303\r\n");
}

// A folder that holds none of the linked cards is likelier unmounted than emptied: the
// merge writes no card into it and keeps the link for the next sync to judge.
TEST_F(VdirSyncTest, TheMergeWritesNoCardIntoAFolderThatLostThemAll) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    const BookLink before = link();
    ASSERT_EQ(::remove("vdir/ann.vcf"), 0);
    ASSERT_EQ(::remove("vdir/bob.vcf"), 0);
    ASSERT_NE(updateContact({11, "Anna", "Lee", "5550101"}), -1);
    addContact({0, "Cy", "Day", "5550303"});
    const SyncOutcome outcome = syncBookChangesToFolder("");
    EXPECT_EQ(outcome.status, EXIT_DONE);
    EXPECT_FALSE(exists("vdir/ann.vcf"));
    EXPECT_EQ(store_test::listDirectory("vdir").size(), 0u);
    EXPECT_EQ(link(), before);
}

// The save put its change in the file; a merge that then writes no book does not make it
// look lost (what an out-of-memory end reports).
TEST_F(VdirSyncTest, AMergeThatWritesNoBookLeavesTheSavedChangeSaved) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    ASSERT_NE(updateContact({11, "Anna", "Lee", "5550101"}), -1);
    ASSERT_TRUE(lastChangeIsInFile());
    EXPECT_EQ(syncBookChangesToFolder("").status, EXIT_DONE);
    EXPECT_EQ(readBytes("vdir/ann.vcf"), card("ann-1", "Anna", "Lee", "5550101"));
    EXPECT_TRUE(lastChangeIsInFile());
}

// What the link keeps as another program's last write of a card follows who wrote the
// file each time: vdirsyncer's writes are kept, whether the sync takes them in or writes
// over them with the book's change; this program's own writes over its own leave them be.
TEST_F(VdirSyncTest, TheLinkKeepsTheTextsAnotherProgramLastWroteIntoACard) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    const auto othersWrote = [](std::int32_t id) {
        for (const LinkedCard& linked : link().cards) {
            if (linked.id == id) {
                return linked.othersWrote;
            }
        }
        return ContactTexts{"(no line)", "", ""};
    };
    const auto sync = [] {
        SyncRequest request;
        const SyncOutcome outcome = syncWithFolder(request);
        EXPECT_EQ(outcome.status, EXIT_DONE) << (outcome.lines.empty() ? "" : outcome.lines[0]);
    };
    const auto mergeTheSave = [] {
        const SyncOutcome outcome = syncBookChangesToFolder("");
        EXPECT_EQ(outcome.status, EXIT_DONE) << (outcome.lines.empty() ? "" : outcome.lines[0]);
    };
    EXPECT_EQ(othersWrote(11), (ContactTexts{"Ann", "Lee", "5550101"}));

    // The book's edits, one sync writing over vdirsyncer's card, the next over its own.
    ASSERT_NE(updateContact({11, "Anna", "Lee", "5550101"}), -1);
    sync();
    ASSERT_EQ(readBytes("vdir/ann.vcf"), card("ann-1", "Anna", "Lee", "5550101"));
    EXPECT_EQ(othersWrote(11), (ContactTexts{"Ann", "Lee", "5550101"}));
    ASSERT_NE(updateContact({11, "Annie", "Lee", "5550101"}), -1);
    mergeTheSave();
    ASSERT_EQ(readBytes("vdir/ann.vcf"), card("ann-1", "Annie", "Lee", "5550101"));
    EXPECT_EQ(othersWrote(11), (ContactTexts{"Ann", "Lee", "5550101"}));

    // vdirsyncer's card taken into the book as it is.
    putCard("ann.vcf", card("ann-1", "Annie", "Lee", "5550199"));
    sync();
    ASSERT_EQ(readBytes(FILE_NAME), "11|Annie|Lee|5550199\r\n12|Bob|Roe|5550202\r\n");
    EXPECT_EQ(othersWrote(11), (ContactTexts{"Annie", "Lee", "5550199"}));

    // vdirsyncer's card written over with the book's change merged in.
    putCard("ann.vcf", card("ann-1", "Annie", "Lee", "5550111"));
    ASSERT_NE(updateContact({11, "Ana", "Lee", "5550199"}), -1);
    mergeTheSave();
    ASSERT_EQ(readBytes("vdir/ann.vcf"), card("ann-1", "Ana", "Lee", "5550111"));
    EXPECT_EQ(othersWrote(11), (ContactTexts{"Annie", "Lee", "5550111"}));

    // A new contact's card is the first that vdirsyncer sees of it; Bob's was never written
    // over.
    const int cyAt = addContact({0, "Cy", "Day", "5550303"});
    ASSERT_GE(cyAt, 0);
    const std::int32_t cy = contacts.id(static_cast<std::size_t>(cyAt));
    mergeTheSave();
    EXPECT_EQ(othersWrote(cy), (ContactTexts{"Cy", "Day", "5550303"}));
    EXPECT_EQ(othersWrote(12), (ContactTexts{"Bob", "Roe", "5550202"}));
}

}  // namespace
