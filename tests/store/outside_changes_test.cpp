// Saves that meet a file another program changed: the change acts on the contact the user
// picked, never on another; a book deleted or renamed away is written anew with every
// contact; a journal that a killed in-place save left, in any of the places it may lie, is
// finished, dropped or set aside, never applied to a book changed since nor when its owner
// may not write the book.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store_test_support.h"
#include "system/durable_file.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/save_journal.h"
#include "test_support.h"

using store_test::listDirectory;
using store_test::printable;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

class OutsideChangesTest : public store_test::TempDirTest {
  protected:
    // The position of the first contact with this first name or mobile, or -1.
    static int positionOf(const std::string& firstNameOrMobile) {
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            if (contacts.firstName(i) == firstNameOrMobile ||
                contacts.mobile(i) == firstNameOrMobile) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Another program writes the file anew: a new size, so it is seen at once.
    static void rewriteFromOutside(const std::string& bytes) { writeBytes(FILE_NAME, bytes); }
};

// ---------------------------------------------------------------------------------------
// The contact the user picked

enum class Pick { Delete, Edit };

struct PickCase {
    const char* name;
    std::string file;         // as loaded: lines without ids, or with repeated ones
    std::string changedFile;  // what another program makes of it before the change
    Pick pick;
    std::string picked;    // the first name or the mobile of the contact the user picks
    std::string expected;  // the file after the change
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

// Whether `file` is `expected`, where a line of `expected` that starts with "?|" stands for
// the same line with an id no other line has.
bool holdsWithFreshId(const std::string& file, const std::string& expected) {
    const std::size_t mark = expected.find("?|");
    if (mark == std::string::npos) {
        return file == expected;
    }
    const std::size_t lineEnd = expected.find('\n', mark);
    const std::string rest = expected.substr(mark + 1, lineEnd - mark);  // "|Bob|...\r\n"
    if (file.size() < mark || file.compare(0, mark, expected, 0, mark) != 0) {
        return false;
    }
    const std::size_t bar = file.find('|', mark);
    if (bar == std::string::npos || file.compare(bar, std::string::npos, rest) != 0) {
        return false;
    }
    const std::string id = file.substr(mark, bar - mark);
    for (std::size_t line = 0; line < mark; line = file.find('\n', line) + 1) {
        if (file.compare(line, id.size() + 1, id + "|") == 0) {
            return false;
        }
    }
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

class PickedContact : public OutsideChangesTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickedContact, IsTheOneChangedAfterAnOutsideInsert) {
    const PickCase& c = GetParam();
    writeBytes(FILE_NAME, c.file);
    loadContacts();
    const int at = positionOf(c.picked);
    ASSERT_NE(at, -1);
    Contact picked = contacts.contactAt(static_cast<std::size_t>(at));
    rewriteFromOutside(c.changedFile);
    if (c.pick == Pick::Delete) {
        deleteContact(picked.id);
    } else {
        picked.lastName = "Edited";
        updateContact(picked);
    }
    EXPECT_TRUE(holdsWithFreshId(readBytes(FILE_NAME), c.expected))
        << printable(readBytes(FILE_NAME));
}

// Ids given at load are the smallest free ones in line order, so an inserted line shifts
// them onto other contacts; the file's own ids stay with their lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickedContact,
    ::testing::Values(
        PickCase{"DeleteWithoutIds", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n", Pick::Delete, "Bob",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n"},
        PickCase{"EditWithoutIds", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n", Pick::Edit, "Bob",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n2|Bob|Edited|5552\r\n"},
        PickCase{"DeleteWithRepeatedIds", "7|Ann|Lee|5551\r\n7|Bob|Sm|5552\r\n",
                 "7|Aaron|Q|5553\r\n7|Ann|Lee|5551\r\n7|Bob|Sm|5552\r\n", Pick::Delete, "Bob",
                 "7|Aaron|Q|5553\r\n0|Ann|Lee|5551\r\n"},
        PickCase{"EditWithRepeatedIds", "7|Ann|Lee|5551\r\n7|Bob|Sm|5552\r\n",
                 "7|Aaron|Q|5553\r\n7|Ann|Lee|5551\r\n7|Bob|Sm|5552\r\n", Pick::Edit, "Bob",
                 "7|Aaron|Q|5553\r\n0|Ann|Lee|5551\r\n1|Bob|Edited|5552\r\n"},
        // Two contacts with the same names: the mobile tells the picked one from the other.
        PickCase{"DeleteOfOneOfTwoWithTheSameNames", "x|Ann|Lee|5551\r\nx|Ann|Lee|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Ann|Lee|5552\r\n", Pick::Delete, "5552",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n"},
        PickCase{"EditOfOneOfTwoWithTheSameNames", "x|Ann|Lee|5551\r\nx|Ann|Lee|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Ann|Lee|5552\r\n", Pick::Edit, "5552",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n2|Ann|Edited|5552\r\n"},
        // The other program wrote the number the load gave Bob (1) as Aaron's own id: Bob is
        // still found by his texts, and Aaron is left alone.
        PickCase{"DeleteWhenTheFileGivesTheLoadsIdToAnother", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "1|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n", Pick::Delete, "Bob",
                 "1|Aaron|Q|5553\r\n0|Ann|Lee|5551\r\n"},
        PickCase{"EditWhenTheFileGivesTheLoadsIdToAnother", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "1|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n", Pick::Edit, "Bob",
                 "1|Aaron|Q|5553\r\n0|Ann|Lee|5551\r\n2|Bob|Edited|5552\r\n"},
        // The picked contact whose id the file gave is found by that id, wherever it moved.
        PickCase{"DeleteWithTheFilesOwnId", "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n",
                 "9|Aaron|Q|5553\r\n8|Bob|Sm|5552\r\n7|Ann|Lee|5551\r\n", Pick::Delete, "Bob",
                 "9|Aaron|Q|5553\r\n7|Ann|Lee|5551\r\n"},
        // Gone meanwhile: a delete does nothing, an edit stores the edited contact under an
        // id no other contact has.
        PickCase{"DeleteOfAContactGoneMeanwhile", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\n", Pick::Delete, "Bob",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n"},
        PickCase{"EditOfAContactGoneMeanwhile", "x|Ann|Lee|5551\r\nx|Bob|Sm|5552\r\n",
                 "x|Aaron|Q|5553\r\nx|Ann|Lee|5551\r\n", Pick::Edit, "Bob",
                 "0|Aaron|Q|5553\r\n1|Ann|Lee|5551\r\n?|Bob|Edited|5552\r\n"}),
    [](const ::testing::TestParamInfo<PickCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---------------------------------------------------------------------------------------
// A book that is gone

struct GoneCase {
    const char* name;
    bool throughLink;  // Contacts.txt is a symbolic link to "book.txt"
    void (*takeAway)();
    const char* written;  // where the new book is written
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class GoneBook : public OutsideChangesTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneBook, IsWrittenAnewWithEveryContactAndTheChange) {
    const GoneCase& c = GetParam();
    const std::string bytes = "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n";
    if (c.throughLink) {
        writeBytes("book.txt", bytes);
        ASSERT_EQ(::symlink("book.txt", FILE_NAME.c_str()), 0);
    } else {
        writeBytes(FILE_NAME, bytes);
    }
    loadContacts();
    c.takeAway();
    addContact({9, "Cid", "Roe", "5553"});
    EXPECT_EQ(readBytes(c.written), "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n9|Cid|Roe|5553\r\n");
    EXPECT_EQ(contacts.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoneBook,
    ::testing::Values(
        GoneCase{"Deleted", false, [] { ASSERT_EQ(::unlink("Contacts.txt"), 0); }, "Contacts.txt"},
        GoneCase{"RenamedAway", false,
                 [] { ASSERT_EQ(::rename("Contacts.txt", "Contacts.txt~"), 0); }, "Contacts.txt"},
        GoneCase{"LinkTargetDeleted", true, [] { ASSERT_EQ(::unlink("book.txt"), 0); },
                 "book.txt"}),
    [](const ::testing::TestParamInfo<GoneCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---------------------------------------------------------------------------------------
// Journals a killed in-place save left

struct JournalCase {
    const char* name;
    std::string journalFor;  // the bytes of the book the journal names, "" for this book
    std::string book;        // the book as the next start finds it
    bool cutJournal;         // the journal itself was cut off while it was written
    std::string expectedBook;
    bool setAside;  // the journal is kept under another name, with a notice
};

void PrintTo(const JournalCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string OLD_BOOK = "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n";
const std::string NEW_BOOK = "7|Ann|Lee|5551\r\n8|Bob|Smith-Jones|5552\r\n9|Cid|Roe|5553\r\n";

// Where the journal lies: where saves keep it, and where earlier releases kept it.
enum class JournalPlace { Shared, Beside, StateDirectory };

std::string journalPathAt(JournalPlace place, const std::string& stateDirectory) {
    switch (place) {
        case JournalPlace::Shared:
            store_test::makeSharedJournalDirectory();
            return store_test::sharedJournalPath(FILE_NAME);
        case JournalPlace::Beside:
            return ".Contacts.txt.journal";
        case JournalPlace::StateDirectory:
            ::mkdir((stateDirectory + "/contactbook").c_str(), 0700);
            return stateDirectory + "/contactbook/" + store_test::sharedJournalName(FILE_NAME);
    }
    return {};
}

const char* nameOf(JournalPlace place) {
    switch (place) {
        case JournalPlace::Shared:
            return "Shared";
        case JournalPlace::Beside:
            return "Beside";
        case JournalPlace::StateDirectory:
            return "StateDirectory";
    }
    return "";
}

void PrintTo(JournalPlace place, std::ostream* os) {
    *os << nameOf(place);
}

class InterruptedSave
    : public OutsideChangesTest,
      public ::testing::WithParamInterface<std::tuple<JournalCase, JournalPlace>> {};

TEST_P(InterruptedSave, IsFinishedOrLeftAloneBeforeTheLoad) {
    const JournalCase& c = std::get<0>(GetParam());
    writeBytes(FILE_NAME, c.book);
    struct stat info {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
    SaveJournal journal{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino) + (c.journalFor.empty() ? 0 : 1),
                        OLD_BOOK, NEW_BOOK};
    std::string bytes = encodeSaveJournal(journal);
    if (c.cutJournal) {
        bytes.resize(bytes.size() - 3);
    }
    const std::string journalPath = journalPathAt(std::get<1>(GetParam()), stateDirectory());
    const std::string journalDirectory = journalPath.substr(0, journalPath.rfind('/') + 1);
    const std::string journalName = journalPath.substr(journalDirectory.size());
    writeBytes(journalPath, bytes);
    ASSERT_EQ(::chmod(journalPath.c_str(), 0600), 0);
    takeStoreNotices();

    loadContacts();

    EXPECT_EQ(readBytes(FILE_NAME), c.expectedBook) << printable(readBytes(FILE_NAME));
    std::vector<std::string> left;
    for (const std::string& name :
         listDirectory(journalDirectory.empty() ? "." : journalDirectory)) {
        if (name.rfind(journalName, 0) == 0) {
            left.push_back(name);
        }
    }
    const std::vector<std::string> notices = takeStoreNotices();
    if (c.setAside) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(journalName + ".set-aside.", 0), 0u) << left[0];
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(absolutePath(journalDirectory + left[0])), std::string::npos)
            << notices[0];
        EXPECT_EQ(readBytes(journalDirectory + left[0]), bytes) << "the journal is kept as it was";
    } else {
        EXPECT_EQ(left, std::vector<std::string>{}) << "the journal is still there";
        EXPECT_EQ(notices, std::vector<std::string>{});
    }
    if (!journalDirectory.empty()) {
        EXPECT_EQ(listDirectory(), std::vector<std::string>{FILE_NAME}) << "nothing else is left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedSave,
    ::testing::Combine(
        ::testing::Values(
            // The two versions agree on their first 25 bytes. Cut off within the old length:
            // finished.
            JournalCase{"TornAtTheStart", "", NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30), false,
                        NEW_BOOK, false},
            // The new version is longer: cut off beyond the old end.
            JournalCase{"TornPastTheOldEnd", "", NEW_BOOK.substr(0, OLD_BOOK.size() + 4), false,
                        NEW_BOOK, false},
            JournalCase{"DoneWithTheNewBytes", "", NEW_BOOK, false, NEW_BOOK, false},
            JournalCase{"NeverBegun", "", OLD_BOOK, false, OLD_BOOK, false},
            // The journal's own write was cut off: the book was not touched yet.
            JournalCase{"JournalCutOff", "", OLD_BOOK, true, OLD_BOOK, false},
            // Changed by hand after the kill: never applied.
            JournalCase{"BookChangedSince", "", NEW_BOOK.substr(0, 12) + "X" + OLD_BOOK.substr(13),
                        false, NEW_BOOK.substr(0, 12) + "X" + OLD_BOOK.substr(13), true},
            JournalCase{"BookCutShorterSince", "", NEW_BOOK.substr(0, 10), false,
                        NEW_BOOK.substr(0, 10), true},
            // A journal of another file (another inode) under this file's name.
            JournalCase{"JournalOfAnotherFile", "another",
                        NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30), false,
                        NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30), true}),
        ::testing::Values(JournalPlace::Shared, JournalPlace::Beside,
                          JournalPlace::StateDirectory)),
    [](const ::testing::TestParamInfo<std::tuple<JournalCase, JournalPlace>>& caseInfo) {
        return std::string(std::get<0>(caseInfo.param).name) + "_" +
               nameOf(std::get<1>(caseInfo.param));
    });

// A journal is its owner's word: one whose owner may write the book by its mode bits is
// applied, whoever that is; any other is named and set aside, never applied.
struct JournalOwnerCase {
    const char* name;
    uid_t journalOwner;
    uid_t bookOwner;
    gid_t bookGroup;
    mode_t bookMode;
    bool applied;
};

void PrintTo(const JournalOwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class JournalOwner : public OutsideChangesTest,
                     public ::testing::WithParamInterface<JournalOwnerCase> {
  protected:
    void SetUp() override {
        OutsideChangesTest::SetUp();
        if (::geteuid() != 0) {
            SKIP_UNLESS_REQUIRED() << "files of other users need root to set up";
        }
    }
};

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

TEST_P(JournalOwner, DecidesWhetherItIsApplied) {
    const JournalOwnerCase& c = GetParam();
    const std::string torn = NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30);
    writeBytes(FILE_NAME, torn);
    ASSERT_EQ(::chown(FILE_NAME.c_str(), c.bookOwner, c.bookGroup), 0);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), c.bookMode), 0);
    struct stat info {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
    store_test::makeSharedJournalDirectory();
    const std::string journal = store_test::sharedJournalPath(FILE_NAME);
    writeBytes(journal,
               encodeSaveJournal({static_cast<std::uint64_t>(info.st_dev),
                                  static_cast<std::uint64_t>(info.st_ino), OLD_BOOK, NEW_BOOK}));
    ASSERT_EQ(::chown(journal.c_str(), c.journalOwner, c.journalOwner == 0 ? 0 : NOGROUP), 0);
    ASSERT_EQ(::chmod(journal.c_str(), 0644), 0);
    takeStoreNotices();

    loadContacts();

    const std::vector<std::string> notices = takeStoreNotices();
    const std::vector<std::string> left = store_test::sharedJournalsOf(FILE_NAME);
    if (c.applied) {
        EXPECT_EQ(readBytes(FILE_NAME), NEW_BOOK);
        EXPECT_EQ(left, std::vector<std::string>{});
        EXPECT_EQ(notices, std::vector<std::string>{});
    } else {
        EXPECT_EQ(readBytes(FILE_NAME), torn) << "applied";
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(store_test::sharedJournalName(FILE_NAME) + ".set-aside.", 0), 0u);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(journal + ": a journal of " + directory() + "/" + FILE_NAME +
                                  " made by a user who may not write it"),
                  std::string::npos)
            << notices[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, JournalOwner,
    ::testing::Values(
        JournalOwnerCase{"AnotherUserWhomEveryoneElsesBitsLetWrite", NOBODY, 0, 0, 0666, true},
        JournalOwnerCase{"AnotherUserWhomTheGroupsBitsLetWrite", NOBODY, 0, NOGROUP, 0660, true},
        JournalOwnerCase{"AnotherUserOutsideTheGroupThatMayWrite", NOBODY, 0, 0, 0664, false},
        JournalOwnerCase{"AnotherUserWhoMayOnlyRead", NOBODY, 0, 0, 0644, false},
        // The owner's bits count for the owner, whatever the others' say.
        JournalOwnerCase{"TheOwnerWhoseOwnBitsForbidIt", NOBODY, NOBODY, NOGROUP, 0466, false},
        JournalOwnerCase{"Root", 0, NOBODY, NOGROUP, 0444, true}),
    [](const ::testing::TestParamInfo<JournalOwnerCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// The journal of a save whose directory refused it lies in the user's state directory,
// named by the book's device and inode; a save's first look finishes it there too.
TEST_F(OutsideChangesTest, AJournalInTheStateDirectoryIsFinishedByTheNextSave) {
    writeBytes(FILE_NAME, OLD_BOOK);
    loadContacts();
    struct stat info {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
    const std::string journalDirectory = stateDirectory() + "/contactbook";
    ASSERT_EQ(::mkdir(journalDirectory.c_str(), 0700), 0);
    const std::string journalPath = journalDirectory + "/journal-" + std::to_string(info.st_dev) +
                                    "-" + std::to_string(info.st_ino);
    writeBytes(journalPath,
               encodeSaveJournal({static_cast<std::uint64_t>(info.st_dev),
                                  static_cast<std::uint64_t>(info.st_ino), OLD_BOOK, NEW_BOOK}));
    // Another copy was killed halfway through its in-place write.
    const std::string torn = NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30);
    ASSERT_EQ(::truncate(FILE_NAME.c_str(), 0), 0);
    {
        FILE* book = std::fopen(FILE_NAME.c_str(), "r+b");
        ASSERT_NE(book, nullptr);
        std::fwrite(torn.data(), 1, torn.size(), book);
        std::fclose(book);
    }
    addContact({10, "Dee", "Fox", "5554"});
    EXPECT_EQ(readBytes(FILE_NAME), NEW_BOOK + "10|Dee|Fox|5554\r\n");
    EXPECT_EQ(listDirectory(journalDirectory), std::vector<std::string>{});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Another program's write that keeps the file's identity: the same size, and a time the
// file clock gives it as well as ours

namespace {

struct timespec modifiedTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

// Cid's mobile, "777", becomes "778" where the file stands, and the file gets `time` back, so
// that only its bytes tell the change.
void rewriteKeepingTheIdentity(const struct timespec& time) {
    std::string bytes = readBytes(FILE_NAME);
    const std::size_t at = bytes.find("|777\r\n");
    ASSERT_NE(at, std::string::npos) << printable(bytes);
    bytes[at + 3] = '8';
    FILE* file = std::fopen(FILE_NAME.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, FILE_NAME.c_str(), times, 0), 0);
}

}  // namespace

// The file clock may still give the time the book was read with to another write: the
// bytes decide, and the other program's change survives the save.
TEST_F(OutsideChangesTest, AWriteHiddenBehindTheIdentityOfTheLoadedBookSurvives) {
    writeBytes(FILE_NAME, "7|Ann|Lee|555\r\n9|Cid|Roe|777\r\n");
    // A time the clock has not reached yet: the load must take it as one another write can
    // still get.
    struct timespec later {};
    ::clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 60;
    const struct timespec times[2] = {later, later};
    ASSERT_EQ(::utimensat(AT_FDCWD, FILE_NAME.c_str(), times, 0), 0);
    loadContacts();
    rewriteKeepingTheIdentity(later);
    addContact({8, "Bob", "Sm", "5552"});
    EXPECT_EQ(readBytes(FILE_NAME), "7|Ann|Lee|555\r\n8|Bob|Sm|5552\r\n9|Cid|Roe|778\r\n");
}

// The same right after a save of ours, while the file clock can still give its time to
// another write. Where the machine took so long over the save that the clock had moved on,
// such a write cannot happen, and the round is tried again.
TEST_F(OutsideChangesTest, AWriteHiddenBehindTheIdentityOfOurSaveSurvives) {
    for (int round = 0; round < 20; ++round) {
        writeBytes(FILE_NAME, "7|Ann|Lee|555\r\n9|Cid|Roe|777\r\n");
        loadContacts();
        addContact({8, "Bob", "Sm", "5552"});
        const struct timespec written = modifiedTime(FILE_NAME);
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long elapsedNs =
            (now.tv_sec - written.tv_sec) * 1000000000LL + (now.tv_nsec - written.tv_nsec);
        if (elapsedNs > 10000000) {
            resetProgramState();
            continue;  // the clock moved on before the file was in place
        }
        rewriteKeepingTheIdentity(written);
        addContact({6, "Abe", "Cox", "5550"});
        EXPECT_EQ(readBytes(FILE_NAME),
                  "6|Abe|Cox|5550\r\n7|Ann|Lee|555\r\n8|Bob|Sm|5552\r\n9|Cid|Roe|778\r\n");
        return;
    }
    GTEST_SKIP() << "every save took longer than the file clock's step";
}

// The clock's rule itself: a time the clock may still give, one it has left behind, and the
// whole seconds of file systems that keep no more.
TEST(FileClock, TellsWhetherATimeMayStillBeGiven) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto identityAt = [](long long seconds, long long nanoseconds) {
        FileIdentity identity;
        identity.exists = true;
        identity.modifiedSeconds = seconds;
        identity.modifiedNanoseconds = nanoseconds;
        return identity;
    };
    const long long nanoseconds = now.tv_nsec == 0 ? 1 : now.tv_nsec;
    EXPECT_TRUE(fileClockMayRepeat(identityAt(now.tv_sec, nanoseconds)));
    EXPECT_TRUE(fileClockMayRepeat(identityAt(now.tv_sec + 5, 1)));
    EXPECT_FALSE(fileClockMayRepeat(identityAt(now.tv_sec - 1, nanoseconds)));
    EXPECT_TRUE(fileClockMayRepeat(identityAt(now.tv_sec - 1, 0)));
    EXPECT_FALSE(fileClockMayRepeat(identityAt(now.tv_sec - 3, 0)));
}

// Many changes in one save: all of them are made, on the file as another program left it.
TEST_F(OutsideChangesTest, ABatchOfChangesGoesInOneSaveOnTheFileAsItNowIs) {
    writeBytes(FILE_NAME, "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n");
    loadContacts();
    const Contact bob = contacts.contactAt(1);
    rewriteFromOutside("7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n3|Aaron|Q|5553\r\n");
    std::vector<ContactChange> changes{
        {ContactChange::Add, {}, {20, "Zed", "Zu", "9"}},
        {ContactChange::Delete, bob, bob},
        {ContactChange::Add, {}, {21, "Cid", "Roe", "5"}},
        {ContactChange::Add, {}, {3, "Dee", "Fox", "6"}},  // an id the file holds meanwhile
    };
    const std::vector<std::int32_t> ids = saveChanges(changes);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], 20);
    EXPECT_EQ(ids[2], 21);
    EXPECT_NE(ids[3], 3);
    EXPECT_EQ(readBytes(FILE_NAME), "3|Aaron|Q|5553\r\n7|Ann|Lee|5551\r\n21|Cid|Roe|5\r\n" +
                                        std::to_string(ids[3]) + "|Dee|Fox|6\r\n20|Zed|Zu|9\r\n");
}

// A command that only reads the book finishes a cut-off in-place save before it reads.
TEST_F(OutsideChangesTest, AReadOnlyCommandFinishesACutOffSaveFirst) {
    writeBytes(FILE_NAME, NEW_BOOK.substr(0, 30) + OLD_BOOK.substr(30));
    struct stat info {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
    writeBytes(".Contacts.txt.journal",
               encodeSaveJournal({static_cast<std::uint64_t>(info.st_dev),
                                  static_cast<std::uint64_t>(info.st_ino), OLD_BOOK, NEW_BOOK}));
    ContactTable read;
    ASSERT_EQ(readBookWithoutCreating(FILE_NAME, read), BookReading::Read);
    EXPECT_EQ(read.size(), 3u);
    EXPECT_EQ(readBytes(FILE_NAME), NEW_BOOK);
    EXPECT_EQ(listDirectory(), std::vector<std::string>{FILE_NAME});
}

// Another program's rewrite of the same size within the same second, its time differing
// from the one read in the nanoseconds alone, is seen, and survives the next save.
TEST_F(OutsideChangesTest, ARewriteDifferingOnlyInNanosecondsIsSeen) {
    writeBytes(FILE_NAME, "7|Ann|Lee|555\r\n9|Cid|Roe|777\r\n");
    // Long past, so that the file clock cannot give the time again and the time decides.
    const struct timespec read = {1577880000, 100000000};
    const struct timespec times[2] = {read, read};
    ASSERT_EQ(::utimensat(AT_FDCWD, FILE_NAME.c_str(), times, 0), 0);
    loadContacts();
    rewriteKeepingTheIdentity({read.tv_sec, read.tv_nsec + 1000});
    addContact({8, "Bob", "Sm", "5552"});
    EXPECT_EQ(readBytes(FILE_NAME), "7|Ann|Lee|555\r\n8|Bob|Sm|5552\r\n9|Cid|Roe|778\r\n");
}

// A replacement keeps the file's special mode bits, setgid and sticky, with the rest.
TEST_F(OutsideChangesTest, AReplacementKeepsTheSetgidAndStickyBits) {
    for (const mode_t mode : {mode_t{02640}, mode_t{01640}, mode_t{03600}}) {
        writeBytes(FILE_NAME, "7|Ann|Lee|555\r\n");
        ASSERT_EQ(::chmod(FILE_NAME.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(FILE_NAME.c_str(), &before), 0);
        if ((before.st_mode & 07777) != mode) {
            GTEST_SKIP() << "this file system does not keep mode " << std::oct << mode;
        }
        loadContacts();
        addContact({8, "Bob", "Sm", "5552"});
        struct stat after {};
        ASSERT_EQ(::stat(FILE_NAME.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
        resetProgramState();
    }
}

// Contacts added in one save from a compact table: they go in on the file as another program
// left it, and one whose id that file holds meanwhile gets another.
TEST_F(OutsideChangesTest, ContactsAddedFromATableGoInOnTheFileAsItNowIs) {
    writeBytes(FILE_NAME, "7|Ann|Lee|5551\r\n");
    loadContacts();
    ContactTable added;
    added.push_back({20, "Zed", "Zu", "9"});
    added.push_back({3, "Dee", "Fox", "6"});  // an id the file gets meanwhile
    rewriteFromOutside("7|Ann|Lee|5551\r\n3|Aaron|Q|5553\r\n");
    saveAddedContacts(added);
    const std::string file = readBytes(FILE_NAME);
    const std::size_t dee = file.find("|Dee|Fox|6\r\n");
    ASSERT_NE(dee, std::string::npos) << printable(file);
    const std::size_t start = file.rfind('\n', dee) + 1;
    EXPECT_NE(file.substr(start, dee - start), "3") << "two contacts share an id";
    EXPECT_EQ(file.substr(0, start), "3|Aaron|Q|5553\r\n7|Ann|Lee|5551\r\n");
    EXPECT_EQ(file.substr(file.find('\n', dee) + 1), "20|Zed|Zu|9\r\n");
}
