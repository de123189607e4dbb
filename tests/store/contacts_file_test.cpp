// The contacts file on disk: loadContacts,
// saveContacts, the support operations, and the durable replace. Each test runs in a fresh
// temporary working directory.
#include "store/contacts_file.h"
#include "system/file_system.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store/contacts_format.h"
#include "store_test_support.h"
#include "system/durable_file.h"
#include "test_support.h"

using store_test::firstNamesOf;
using store_test::idsOf;
using store_test::listDirectory;
using store_test::printable;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

// Takes its texts by value and moves them on, so the cases below can be written from string
// literals without further copies.
Contact contact(std::int32_t id, std::string first, std::string last, std::string mobile) {
    return Contact{id, std::move(first), std::move(last), std::move(mobile)};
}

// The list `contacts` belongs to the whole program and not to the fixture, so a test that reads
// the file a second time without going through `load` clears the list itself first.
class ContactsFileTest : public store_test::TempDirTest {
  protected:
    // Writes the file and loads it into an empty `contacts`.
    void load(const std::string& bytes) {
        writeBytes(FILE_NAME, bytes);
        // Cleared so that what the list holds afterwards can only have come from this load, not
        // from an earlier one in the same test.
        contacts.clear();
        loadContacts();
    }
};

// ---------------------------------------------------------------------------------------
// The reader's cases, through loadContacts

TEST_F(ContactsFileTest, LineFeedOnlyLoadsLikeCarriageReturnLineFeed) {
    load("1|Ann|Lee|555\r\n2|Bob|Ray|666\r\n");
    // A copy, since the next `load` clears and refills `contacts`; it is the measure for the file
    // with bare line feeds.
    const std::vector<Contact> fromCrLf = contacts.toList();
    load("1|Ann|Lee|555\n2|Bob|Ray|666\n");
    EXPECT_EQ(contacts, fromCrLf);
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(1, "Ann", "Lee", "555"),
                                              contact(2, "Bob", "Ray", "666")}));
}

TEST_F(ContactsFileTest, LineFeedOnlyFileIsWrittenBackWithCarriageReturnLineFeed) {
    // Given in the order Bob, Ann, so the bytes expected below show the save's sort by first name
    // as well as its line ends.
    load("2|Bob|Ray|666\n1|Ann|Lee|555\n");
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|Lee|555\r\n2|Bob|Ray|666\r\n");
}

TEST_F(ContactsFileTest, LastLineWithoutLineEndIsLoaded) {
    // No line end follows "666": the end of the file has to close the last line just as a line
    // feed would.
    load("1|Ann|Lee|555\r\n2|Bob|Ray|666");
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(1, "Ann", "Lee", "555"),
                                              contact(2, "Bob", "Ray", "666")}));
}

TEST_F(ContactsFileTest, EmptyLinesAndLinesWithoutBarAreSkippedAnywhere) {
    // Covers both kinds of skipped line in each place: an empty line and "heading" at the front,
    // an empty line and "nothing here" between contacts, and at the end empty lines with either
    // line end, then "end" with none.
    load("\r\nheading\r\n1|Ann|Lee|555\r\n\r\nnothing here\n2|Bob|Ray|666\r\n\r\n\nend");
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(1, "Ann", "Lee", "555"),
                                              contact(2, "Bob", "Ray", "666")}));
}

// One line of a file, kept without its line end, and the contact it must give; the test adds the
// carriage return and line feed.
struct LoadLineCase {
    const char* name;
    std::string line;
    Contact expected;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const LoadLineCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadLineTable : public ContactsFileTest,
                      public ::testing::WithParamInterface<LoadLineCase> {};

TEST_P(LoadLineTable, LoadsAsExpected) {
    load(GetParam().line + "\r\n");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts.contactAt(0), GetParam().expected) << printable(GetParam().line);
}

// The pieces between bars are taken with the empty ones dropped, and the first four left are id,
// first name, last name and mobile. "|12|Ann|Lee|555|" splits into six pieces of which the two
// outer ones are empty, so it gives the same contact as without them. An empty piece therefore
// holds no place: in "12||Ann|Lee|555" Ann is still the first name. Pieces that are missing at the
// end become empty texts.
INSTANTIATE_TEST_SUITE_P(
    Loading, LoadLineTable,
    ::testing::Values(
        LoadLineCase{"FifthPieceDropped", "12|Ann|Lee|555|x", contact(12, "Ann", "Lee", "555")},
        LoadLineCase{"BarsAtBothEnds", "|12|Ann|Lee|555|", contact(12, "Ann", "Lee", "555")},
        LoadLineCase{"DoubleBar", "12||Ann|Lee|555", contact(12, "Ann", "Lee", "555")},
        LoadLineCase{"BlanksBeforeId", "  12|Ann|Lee|555", contact(12, "Ann", "Lee", "555")},
        LoadLineCase{"LettersAfterId", "12abc|Ann|Lee|555", contact(12, "Ann", "Lee", "555")},
        LoadLineCase{"TextWithBlanks", "12| Ann Marie |van Lee|555 1",
                     contact(12, " Ann Marie ", "van Lee", "555 1")},
        LoadLineCase{"ShortOneField", "5|Ann", contact(5, "Ann", "", "")},
        LoadLineCase{"ShortTwoFields", "5|Ann|Lee", contact(5, "Ann", "Lee", "")},
        LoadLineCase{"IdOnly", "5|", contact(5, "", "", "")},
        LoadLineCase{"Int32Min", "-2147483648|Ann|Lee|555",
                     contact(std::numeric_limits<std::int32_t>::min(), "Ann", "Lee", "555")},
        LoadLineCase{"Int32Max", "2147483647|Ann|Lee|555",
                     contact(std::numeric_limits<std::int32_t>::max(), "Ann", "Lee", "555")},
        LoadLineCase{"Negative", "-12|Ann|Lee|555", contact(-12, "Ann", "Lee", "555")}),
    [](const ::testing::TestParamInfo<LoadLineCase>& caseInfo) {
        // Googletest builds the test's name from this; it must be unique in the suite and may hold
        // only letters, digits and underscores, which the case names keep to.
        return std::string(caseInfo.param.name);
    });

TEST_F(ContactsFileTest, LoadingDoesNotSort) {
    // Sorted by first name this would be Ann, Bob, Cid, so the order expected below can only be
    // that of the lines. Sorting is left to the save.
    load("3|Cid|C|3\r\n1|Ann|A|1\r\n2|Bob|B|2\r\n");
    EXPECT_EQ(firstNamesOf(contacts.toList()), (std::vector<std::string>{"Cid", "Ann", "Bob"}));
}

TEST_F(ContactsFileTest, ShortLinesSurviveTheNextSave) {
    // The first line lacks two fields and the second one. The save writes all three bars
    // regardless, so "5|Ann" becomes "5|Ann||", and the reload below reads the empty pieces as
    // empty fields again.
    load("5|Ann\r\n6|Bob|Ray\r\n");
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "5|Ann||\r\n6|Bob|Ray|\r\n");
    contacts.clear();
    loadContacts();
    EXPECT_EQ(contacts,
              (std::vector<Contact>{contact(5, "Ann", "", ""), contact(6, "Bob", "Ray", "")}));
}

// A save copies a line read just as it writes it, and writes anew every other line: the
// file then holds exactly the lines of the contacts, whatever the lines it was read from.
TEST_F(ContactsFileTest, LinesReadOtherwiseThanASaveWritesThemAreWrittenAnew) {
    // Nearly all of these read as the contact 8, Ann, Lee, 555 but are spelled differently from
    // what a save writes: a sign, a blank, a leading zero or letters in the id, a fifth piece,
    // extra bars, a bare line feed, no line end. Copying such a line as it stands would carry the
    // odd spelling into the new file.
    const std::string lines[] = {
        "+8|Ann|Lee|555\r\n",  " 8|Ann|Lee|555\r\n", "08|Ann|Lee|555\r\n",  "8abc|Ann|Lee|555\r\n",
        "8|Ann|Lee|555|x\r\n", "8||Ann|Lee|555\r\n", "|8|Ann|Lee|555\r\n",  "8|Ann|Lee|555|\r\n",
        "8|Ann|Lee|555\n",     "8|Ann|Lee|555",      "8|Ann|Lee|555\r\r\n",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(printable(line));
        // Last, so that the line without a line end ends the file; the save sorts it.
        load("1|Abe|A|1\r\n9|Zed|Z|9\r\n" + line);
        saveContacts();
        // Only one carriage return before the line feed belongs to the line end. With two, the
        // first is part of the mobile, "555\r", and must be written back. In both results the line
        // moves from last to the middle, because Ann sorts between Abe and Zed.
        const std::string expected = line == "8|Ann|Lee|555\r\r\n"
                                         ? "1|Abe|A|1\r\n8|Ann|Lee|555\r\r\n9|Zed|Z|9\r\n"
                                         : "1|Abe|A|1\r\n8|Ann|Lee|555\r\n9|Zed|Z|9\r\n";
        EXPECT_EQ(readBytes(FILE_NAME), expected);
    }
    // "-0" reads as 0; a save writes 0.
    load("-0|Ann|Lee|555\r\n");
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "0|Ann|Lee|555\r\n");
}

// ---------------------------------------------------------------------------------------
// A first piece that gives no 32-bit integer: a fresh id used by no other contact.

constexpr std::int32_t LARGEST_DRAWN_ID = 32767 * 32767;

struct NoIdCase {
    const char* name;
    std::string line;  // the line of "NoId"
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const NoIdCase& c, std::ostream* os) {
    *os << c.name;
}

class FreshIdTable : public ContactsFileTest, public ::testing::WithParamInterface<NoIdCase> {};

TEST_P(FreshIdTable, GetsAFreshIdUsedByNoOtherContact) {
    // The smallest values are taken by the lines around it, so the reader must go past them.
    const std::string file =
        "1|Ann|A|1\r\n" + GetParam().line + "\r\n2|Taken|T|2\r\n0|Zero|Z|0\r\n";

    // The ids 1, 2 and 0 are taken, two of them by lines that come after the one without an id, so
    // the reader has to know all ids of the file before it gives one out.
    load(file);
    ASSERT_EQ(contacts.size(), 4u);
    // Position 1 is the second line, since loading keeps the order of the lines. The name is no
    // help in finding it: in the case "||" the contact has no name at all.
    const std::int32_t fresh = contacts.contactAt(1).id;
    // The bound is 32767 * 32767 = 1073676289, about half of what a 32-bit id can hold, so a fresh
    // id is never negative and never near the upper end.
    EXPECT_GE(fresh, 0);
    EXPECT_LE(fresh, LARGEST_DRAWN_ID);
    EXPECT_NE(fresh, 2);
    EXPECT_NE(fresh, 1);
    EXPECT_NE(fresh, 0);
    // The lines around it keep the ids they were written with; only the line without one is given
    // a new id.
    EXPECT_EQ(idsOf(contacts.toList())[0], 1);
    EXPECT_EQ(idsOf(contacts.toList())[2], 2);
    EXPECT_EQ(idsOf(contacts.toList())[3], 0);

    // The same again: it comes from the file alone.
    load(file);
    EXPECT_EQ(contacts.contactAt(1).id, fresh);
}

// "2147483648" and "-2147483649" each lie one step outside the 32-bit range, and "Huge" is beyond
// 64 bits as well. A number out of range counts as no id rather than being cut to the nearest
// limit. "||" holds bars but no text, so it is still a contact, with nothing in it.
INSTANTIATE_TEST_SUITE_P(
    FreshIds, FreshIdTable,
    ::testing::Values(NoIdCase{"Letters", "abc|NoId|N|9"},
                      NoIdCase{"AboveInt32Max", "2147483648|NoId|N|9"},
                      NoIdCase{"BelowInt32Min", "-2147483649|NoId|N|9"},
                      NoIdCase{"Huge", "123456789012345678901234567890|NoId|N|9"},
                      NoIdCase{"SignOnly", "-|NoId|N|9"}, NoIdCase{"BlanksOnly", "   |NoId|N|9"},
                      NoIdCase{"EmptyAfterSplitting", "||"}),
    [](const ::testing::TestParamInfo<NoIdCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Repeated ids and missing ones: the first line with an id keeps it; the others get the
// smallest values no contact has, in line order, the same at every load (nothing is drawn).
struct UniqueIdCase {
    const char* name;
    std::string firstPieces;  // the first piece of each line, "," between lines
    // The ids expected, one for each piece in the order of the lines, as loading does not sort.
    std::vector<std::int32_t> ids;
};

// Googletest finds this by the type of its argument, so it has to stay in the same namespace as
// the case type.
void PrintTo(const UniqueIdCase& c, std::ostream* os) {
    *os << c.name;
}

class UniqueIdTable : public ContactsFileTest,
                      public ::testing::WithParamInterface<UniqueIdCase> {};

// Builds a file with one line for each piece, loads it twice to show that the ids depend on
// nothing but the bytes, then saves and reloads it to show that the ids given out have become part
// of the file.
TEST_P(UniqueIdTable, IdsAfterLoadingAreUniqueAndComeFromTheFileAlone) {
    const UniqueIdCase& c = GetParam();
    std::string file;
    std::vector<std::string> pieces;
    std::string piece;
    std::stringstream split(c.firstPieces);
    while (std::getline(split, piece, ',')) {
        // The names run Name0, Name1 and so on, which is already their sorted order, so the save
        // below leaves the lines where they are and the ids can be compared by position. This
        // holds up to ten lines: Name10 would sort before Name2.
        file += piece + "|Name" + std::to_string(pieces.size()) + "|L|1\r\n";
        pieces.push_back(piece);
    }
    // The second pass starts from a cleared list again; a drawn id, or one that depended on the
    // load before, would show as a difference here.
    for (int pass = 1; pass <= 2; ++pass) {
        load(file);
        EXPECT_EQ(idsOf(contacts.toList()), c.ids) << "load " << pass;
    }
    // The new ids are what the next save writes; nothing else in the file changes.
    saveContacts();
    // From here on the ids are read from the file, which now has a number of its own on every
    // line.
    contacts.clear();
    loadContacts();
    EXPECT_EQ(idsOf(contacts.toList()), c.ids);
}

// In "5,x,5,0,1" the ids 5, 0 and 1 are kept by the first lines that have them. The x and the
// second 5 then take the smallest values left, 2 and 3, in line order, which gives 5, 2, 3, 0, 1.
// In "0,1,1,3,0" the second 1 gets 2, and the second 0 must pass 3 and gets 4. The search starts
// at 0, so a repeated 2147483647 gets 0 and nothing overflows.
INSTANTIATE_TEST_SUITE_P(
    Ids, UniqueIdTable,
    ::testing::Values(UniqueIdCase{"AllDistinct", "5,0,7", {5, 0, 7}},
                      UniqueIdCase{"TwoFives", "5,5", {5, 0}},
                      UniqueIdCase{"RepeatsSkipTheIdsInUse", "0,1,1,3,0", {0, 1, 2, 3, 4}},
                      UniqueIdCase{"MissingAndRepeated", "5,x,5,0,1", {5, 2, 3, 0, 1}},
                      UniqueIdCase{"ThreeTimes", "9,9,9", {9, 0, 1}},
                      UniqueIdCase{"LargestId", "2147483647,2147483647", {2147483647, 0}}),
    [](const ::testing::TestParamInfo<UniqueIdCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(ContactsFileTest, EmptyAfterSplittingGivesAContactWithEmptyFields) {
    // A lone bar is enough to make the line a contact, unlike an empty line, which is skipped.
    // Both of its pieces are empty, so it has no id and no texts.
    load("1|Ann|A|1\r\n|\r\n");
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts.contactAt(1).firstName, "");
    EXPECT_EQ(contacts.contactAt(1).lastName, "");
    EXPECT_EQ(contacts.contactAt(1).mobile, "");
    EXPECT_NE(contacts.contactAt(1).id, 1);
}

TEST_F(ContactsFileTest, SeveralLinesWithoutIdGetDistinctFreshIds) {
    std::string file;
    for (int i = 0; i < 50; ++i) {
        // Fifty lines without an id, all ahead of the single line that has one.
        file += "x|NoId" + std::to_string(i) + "|N|9\r\n";
    }
    file += "7|Seven|S|7\r\n";
    load(file);
    ASSERT_EQ(contacts.size(), 51u);
    const std::vector<std::int32_t> ids = idsOf(contacts.toList());
    // A set drops repeats, so equal sizes mean that all 51 ids differ.
    EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()).size(), ids.size());
    // Seven is among the smallest values, yet the fifty lines before it must leave it alone: they
    // take 0 to 50 without 7.
    EXPECT_EQ(ids.back(), 7);
}

// ---------------------------------------------------------------------------------------
// Saving: exact bytes and round trips

TEST_F(ContactsFileTest, SaveWritesAnnBobCidEachEndedBy13And10) {
    // Put into the list directly and out of order, so both the bytes and the list itself must come
    // out sorted by the save.
    resetProgramState({contact(2, "Bob", "Ray", "666"), contact(1, "Ann", "Lee", "555"),
                       contact(3, "Cid", "Roe", "777")});
    saveContacts();
    // The line ends are spelled as numbers, and each line is a literal of its own: a hexadecimal
    // escape runs on over every hexadecimal digit that follows, so "\x0a" directly before the 2 of
    // the next line would be read as one longer escape.
    const std::string expected =
        "1|Ann|Lee|555\x0d\x0a"
        "2|Bob|Ray|666\x0d\x0a"
        "3|Cid|Roe|777\x0d\x0a";
    EXPECT_EQ(readBytes(FILE_NAME), expected) << printable(readBytes(FILE_NAME));
    // The save sorts the list in memory too, not only the bytes it writes.
    EXPECT_EQ(firstNamesOf(contacts.toList()), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
}

TEST_F(ContactsFileTest, SaveOfEmptyListGivesZeroByteFile) {
    // An old line is there first, so the zero bytes at the end show that the save took it away.
    writeBytes(FILE_NAME, "1|Old|O|1\r\n");
    resetProgramState();
    saveContacts();
    // Saving an empty list must leave a file of no bytes, not remove the file.
    ASSERT_TRUE(store_test::pathExists(FILE_NAME));
    EXPECT_EQ(readBytes(FILE_NAME), "");
}

TEST_F(ContactsFileTest, SaveCreatesAMissingFile) {
    resetProgramState({contact(1, "Ann", "Lee", "555")});
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|Lee|555\r\n");
}

TEST_F(ContactsFileTest, ByteExactRoundTrip) {
    // Chosen for what could be lost on the way: the ids at both ends of the range, bytes above 127
    // including "\xff", which is not valid UTF-8, blanks at the edges of texts, two contacts named
    // Ann whose order must hold, and names whose order depends on case. By byte value " Blank"
    // comes first, then Adam, the two Anns, Zo and last "adam". The smallest id is written as a
    // subtraction because 2147483648 does not fit an int.
    resetProgramState({contact(-2147483647 - 1, "Zo\xc3\xab", "L\xff", "+1 555"),
                       contact(2147483647, "Ann", "van der Lee", "555"),
                       contact(0, "Ann", "Second", "0"), contact(1073676289, "adam", "a", "1"),
                       contact(42, "Adam", "A", "2"), contact(-5, " Blank", "x y", "z ")});
    saveContacts();
    const std::string written = readBytes(FILE_NAME);
    // Taken after the save, because the save sorts the list; the contacts as first given are in
    // another order.
    const std::vector<Contact> saved = contacts.toList();

    contacts.clear();
    loadContacts();
    EXPECT_EQ(contacts, saved);
    // Saving what was just loaded must give the same bytes again, so sorting a sorted list and
    // rewriting its lines changes nothing.
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), written) << printable(written);
}

TEST_F(ContactsFileTest, ZeroByteFileLoadsEmptyAndStaysUntouched) {
    writeBytes(FILE_NAME, "");
    // Inode, size and modification time together show whether the load touched the file.
    struct stat before {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &before), 0);
    contacts.clear();
    loadContacts();
    EXPECT_TRUE(contacts.empty());
    struct stat after {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &after), 0);
    // Another inode would mean that the file was replaced by an empty one; another modification
    // time, compared down to the nanoseconds, that it was written in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// ---------------------------------------------------------------------------------------
// File creation and the working directory

TEST_F(ContactsFileTest, MissingFileIsCreatedEmptyByLoad) {
    ASSERT_FALSE(store_test::pathExists(FILE_NAME));
    loadContacts();
    EXPECT_TRUE(contacts.empty());
    ASSERT_TRUE(store_test::pathExists(FILE_NAME));
    EXPECT_EQ(readBytes(FILE_NAME), "");
    // Nothing but the book may lie in the directory, so a load that creates it leaves no helper
    // file behind.
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

TEST_F(ContactsFileTest, CreateEmptyFileCreatesAMissingFile) {
    createEmptyFile("new.txt");
    ASSERT_TRUE(store_test::pathExists("new.txt"));
    EXPECT_EQ(readBytes("new.txt"), "");
}

TEST_F(ContactsFileTest, CreateEmptyFileNeverEmptiesAnExistingFile) {
    writeBytes("full.txt", "1|Ann|Lee|555\r\n");
    createEmptyFile("full.txt");
    EXPECT_EQ(readBytes("full.txt"), "1|Ann|Lee|555\r\n");
    // Also when it cannot be opened for reading (so fileExists says false).
    ASSERT_EQ(::chmod("full.txt", 0200), 0);
    // Mode 0200 lets the owner write but not read: a creation that took "cannot be read" for "is
    // not there" could still open the file and empty it.
    createEmptyFile("full.txt");
    // Made readable again so that the test itself can look at the bytes.
    ASSERT_EQ(::chmod("full.txt", 0600), 0);
    EXPECT_EQ(readBytes("full.txt"), "1|Ann|Lee|555\r\n");
}

TEST_F(ContactsFileTest, FileExists) {
    EXPECT_FALSE(fileExists("missing.txt"));
    writeBytes("here.txt", "x");
    EXPECT_TRUE(fileExists("here.txt"));
    EXPECT_TRUE(fileExists(directory() + "/here.txt"));
}

TEST_F(ContactsFileTest, CurrentDirectoryIsTheWorkingDirectory) {
    // With a null buffer glibc allocates one of the size needed, which the caller must free.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(currentDirectory(), std::string(cwd));
    EXPECT_EQ(contactsFilePath(), std::string(cwd) + "/Contacts.txt");
    std::free(cwd);
}

TEST_F(ContactsFileTest, CurrentDirectoryWorksForADeepPathLongerThan260Bytes) {
    std::string expected = currentDirectory();
    for (int level = 0; level < 12; ++level) {
        const std::string name = "level" + std::to_string(level) + "_" + std::string(40, 'd');
        // Made and entered one level at a time by its short relative name, so no single call here
        // has to take the long path.
        ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(name.c_str()), 0);
        expected += "/" + name;
    }
    // The names alone guarantee this wherever the test directory lies: ten levels of 48 bytes with
    // their slash and two of 49 add 578 bytes.
    ASSERT_GT(expected.size(), 520u);
    EXPECT_EQ(currentDirectory(), expected);
    EXPECT_EQ(contactsFilePath(), expected + "/Contacts.txt");

    // Loading there creates and reads the file in that directory.
    loadContacts();
    EXPECT_TRUE(store_test::pathExists(expected + "/Contacts.txt"));
    // The relative name leads to the file that the load has just created in the deep directory, so
    // the second load reads these bytes.
    writeBytes("Contacts.txt", "1|Deep|D|1\r\n");
    contacts.clear();
    loadContacts();
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(1, "Deep", "D", "1")}));
}

TEST_F(ContactsFileTest, CurrentDirectoryThatIsGoneGivesErrnoAndTheBareName) {
    ASSERT_EQ(::mkdir("gone", 0700), 0);
    ASSERT_EQ(::chdir("gone"), 0);
    // Removed by its absolute path while it is still the working directory. Linux allows this, and
    // asking for the working directory then fails with ENOENT.
    ASSERT_EQ(::rmdir((directory() + "/gone").c_str()), 0);
    ::testing::internal::CaptureStderr();
    const std::string text = currentDirectory();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "");
    // The error goes out as the bare decimal number, with no text and no line end around it.
    EXPECT_EQ(err, std::to_string(ENOENT));
    ::testing::internal::CaptureStderr();
    // Without a directory to put in front, the path falls back to the file's name alone instead of
    // "/Contacts.txt", which would point at the root.
    EXPECT_EQ(contactsFilePath(), "Contacts.txt");
    ::testing::internal::GetCapturedStderr();
    // Leaves the removed directory, so that whatever runs next has a working directory that
    // exists.
    ASSERT_EQ(::chdir(directory().c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// Load failures

TEST_F(ContactsFileTest, FileThatIsADirectoryEndsLoadWithStatus1) {
    ASSERT_EQ(::mkdir(FILE_NAME.c_str(), 0755), 0);
    // The load ends the whole process, so the death test runs it in a child; the pattern is looked
    // for in what the child writes to standard error.
    EXPECT_EXIT(loadContacts(), ::testing::ExitedWithCode(1), "File could not be opened");
}

TEST_F(ContactsFileTest, UnreadableFileEndsLoadWithStatus1AndIsNotEmptied) {
    writeBytes(FILE_NAME, "1|Ann|Lee|555\r\n");
    // Write permission without read permission: the load can see that the file is there but cannot
    // read it, and must not take it for a missing one that it may create.
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0200), 0);
    // Permission bits do not hold back root, hence the load under another user below; the
    // directory is opened to others so that the refusal comes from the file and not from the way
    // to it.
    ASSERT_EQ(::chmod(".", 0755), 0);
    EXPECT_EXIT(store_test::asUnprivileged([] { loadContacts(); }), ::testing::ExitedWithCode(1),
                "File could not be opened");
    // Readable again for the check that the failed load left the old line in place.
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0600), 0);
    EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|Lee|555\r\n");
}

// ---------------------------------------------------------------------------------------
// Durable replace

TEST_F(ContactsFileTest, NoTemporaryIsLeftAfterASave) {
    writeBytes(FILE_NAME, "1|Old|O|1\r\n");
    resetProgramState({contact(2, "Bob", "B", "2"), contact(1, "Ann", "A", "1")});
    saveContacts();
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
    // A second save, with nothing changed since the first, must leave nothing behind either.
    saveContacts();
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME}));
}

// Temporaries that killed runs left (this process's number, or another's) lie beside the
// file the save writes, wherever the links at Contacts.txt lead; the next save takes them
// away.
struct LeftoverCase {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything; returning nothing is
    // what the ASSERT macros inside them need.
    void (*layOut)();  // makes the directories and the links to the book
    const char* book;  // the file the links lead to
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

class TemporaryLeftByAKilledRun : public ContactsFileTest,
                                  public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(TemporaryLeftByAKilledRun, IsTakenAwayByTheNextSave) {
    const LeftoverCase& c = GetParam();
    c.layOut();
    const std::string book = c.book;
    writeBytes(book, "1|Old|O|1\r\n");
    // Splits the path of the real file, since the temporaries lie beside that file and not beside
    // the link: "a/b/final.txt" gives "a/b" and "final.txt", and a name without a slash lies in
    // ".".
    const std::size_t slash = book.rfind('/');
    const std::string bookDirectory = slash == std::string::npos ? "." : book.substr(0, slash);
    const std::string bookName = slash == std::string::npos ? book : book.substr(slash + 1);
    // The first name is the one this process would use itself, the second is put together by hand
    // as another process would have left it. It repeats the pattern of the real temporaries, so
    // the two must be changed together.
    for (const std::string& leftover :
         {temporaryNameFor(book), bookDirectory + "/." + bookName + ".saving.4242"}) {
        writeBytes(leftover, "half a fi");
    }
    // The book and the two leftovers: the save must find both of them there for its cleaning up to
    // be tested.
    ASSERT_EQ(listDirectory(bookDirectory).size(), 3u);
    resetProgramState({contact(1, "Ann", "A", "1")});
    saveContacts();
    EXPECT_EQ(listDirectory(bookDirectory), (std::vector<std::string>{bookName}));
    EXPECT_EQ(readBytes(book), "1|Ann|A|1\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Links, TemporaryLeftByAKilledRun,
    ::testing::Values(LeftoverCase{"NoLink", [] {}, "Contacts.txt"},
                      LeftoverCase{"LinkIntoAnotherDirectory",
                                   [] {
                                       ASSERT_EQ(::mkdir("real", 0700), 0);
                                       // The link is made before its target exists and dangles
                                       // until the test writes the book.
                                       ASSERT_EQ(::symlink("real/book.txt", "Contacts.txt"), 0);
                                   },
                                   "real/book.txt"},
                      LeftoverCase{"AbsoluteLinkIntoAnotherDirectory",
                                   [] {
                                       ASSERT_EQ(::mkdir("real", 0700), 0);
                                       ASSERT_EQ(::symlink(absolutePath("real/book.txt").c_str(),
                                                           "Contacts.txt"),
                                                 0);
                                   },
                                   "real/book.txt"},
                      LeftoverCase{"ChainOfLinks",
                                   [] {
                                       ASSERT_EQ(::mkdir("a", 0700), 0);
                                       ASSERT_EQ(::mkdir("a/b", 0700), 0);
                                       // A relative link is resolved from the directory the link
                                       // lies in, so "b/final.txt" inside "a" leads to
                                       // "a/b/final.txt".
                                       ASSERT_EQ(::symlink("b/final.txt", "a/middle"), 0);
                                       ASSERT_EQ(::symlink("a/middle", "Contacts.txt"), 0);
                                   },
                                   "a/b/final.txt"}),
    [](const ::testing::TestParamInfo<LeftoverCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(TemporaryName, LiesInTheSameDirectoryUnderAnotherName) {
    EXPECT_NE(temporaryNameFor("Contacts.txt"), "Contacts.txt");
    EXPECT_EQ(temporaryNameFor("Contacts.txt").find('/'), std::string::npos);
    const std::string inDirectory = temporaryNameFor("/some/dir/Contacts.txt");
    // `rfind` with position 0 can only match at the very start, so this asks whether the name
    // begins with the directory.
    EXPECT_EQ(inDirectory.rfind("/some/dir/", 0), 0u) << inDirectory;
    // "/some/dir/" is 10 bytes long, so from position 10 on only the file's own name is left and
    // it may hold no slash. The temporary has to lie in the same directory because a rename
    // replaces a file in one step only within one file system.
    EXPECT_EQ(inDirectory.find('/', 10), std::string::npos) << inDirectory;
    EXPECT_NE(inDirectory, "/some/dir/Contacts.txt");
}

TEST_F(ContactsFileTest, PermissionBitsAreKept) {
    // Modes that differ from what a newly created file would get: under the common umask 022, for
    // example, a file created with 0666 ends up as 0644, so the replacement has to be given its
    // mode explicitly.
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0604}, mode_t{0666}}) {
        writeBytes(FILE_NAME, "1|Old|O|1\r\n");
        ASSERT_EQ(::chmod(FILE_NAME.c_str(), mode), 0);
        resetProgramState({contact(1, "Ann", "A", "1")});
        saveContacts();
        struct stat info {};
        ASSERT_EQ(::stat(FILE_NAME.c_str(), &info), 0);
        // The mask drops the file type and keeps the permission bits together with set-user-id,
        // set-group-id and sticky.
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|A|1\r\n");
    }
}

TEST_F(ContactsFileTest, SaveIsAReplaceNotAnInPlaceRewrite) {
    writeBytes(FILE_NAME, "1|Old|O|1\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &before), 0);
    resetProgramState({contact(1, "Ann", "A", "1")});
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|A|1\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &after), 0);
    // The new file is written while the old one still exists, so the two cannot share an inode
    // number.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place";
}

// A file with another name too: replaced, it would stay old under that name; so it is
// written in place, and both names show the new bytes.
TEST_F(ContactsFileTest, AFileWithTwoNamesIsWrittenInPlace) {
    // Longer than what is saved below, so writing in place must also cut the file; otherwise the
    // end of the old second line would remain after the new one.
    writeBytes(FILE_NAME, "1|Old|O|1\r\n1|Longer|Line|1234567890\r\n");
    ASSERT_EQ(::link(FILE_NAME.c_str(), "hardlink.txt"), 0);
    struct stat before {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &before), 0);
    resetProgramState({contact(1, "Ann", "A", "1")});
    saveContacts();
    EXPECT_EQ(readBytes(FILE_NAME), "1|Ann|A|1\r\n");
    EXPECT_EQ(readBytes("hardlink.txt"), "1|Ann|A|1\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(FILE_NAME.c_str(), &after), 0);
    // The same inode is what keeps both names on the same bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(store_test::listDirectory(), (std::vector<std::string>{FILE_NAME, "hardlink.txt"}));
}

// `linkTarget` is the text stored in the link, `targetPath` the way the test itself reaches the
// file. Loads and changes the book through the link, then checks that the link is still the same
// link and that the file behind it has the new bytes and its old permissions. Expects the target's
// directory to exist and Contacts.txt not to.
void expectSymlinkReplacesTarget(const std::string& linkTarget, const std::string& targetPath) {
    writeBytes(targetPath, "1|Old|O|1\r\n");
    ASSERT_EQ(::chmod(targetPath.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(linkTarget.c_str(), FILE_NAME.c_str()), 0);
    contacts.clear();
    loadContacts();
    EXPECT_EQ(contacts, (std::vector<Contact>{contact(1, "Old", "O", "1")}));
    // Adding saves by itself, so no save is called here; Ann sorts before Old, which puts the new
    // line first in the file.
    addContact(contact(2, "Ann", "A", "2"));

    struct stat link {};
    // `lstat` looks at the link itself, where `stat` would follow it and report the file behind
    // it.
    ASSERT_EQ(::lstat(FILE_NAME.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "Contacts.txt is no longer a symbolic link";
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(FILE_NAME.c_str(), buffer.data(), buffer.size());
    ASSERT_GT(length, 0);
    // `readlink` adds no closing zero byte and returns the length, so only that many bytes of the
    // buffer are compared.
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(length)), linkTarget);
    EXPECT_EQ(readBytes(targetPath), "2|Ann|A|2\r\n1|Old|O|1\r\n");
    struct stat target {};
    ASSERT_EQ(::stat(targetPath.c_str(), &target), 0);
    EXPECT_EQ(target.st_mode & 07777, 0640u);
}

TEST_F(ContactsFileTest, SymbolicLinkRelativeTargetIsReplacedAndLinkStays) {
    ASSERT_EQ(::mkdir("real", 0700), 0);
    expectSymlinkReplacesTarget("real/book.txt", "real/book.txt");
    // No temporary may be left beside the link either, only beside or in place of the real file
    // while the save runs.
    EXPECT_EQ(listDirectory(), (std::vector<std::string>{FILE_NAME, "real"}));
    EXPECT_EQ(listDirectory("real"), (std::vector<std::string>{"book.txt"}));
}

TEST_F(ContactsFileTest, SymbolicLinkAbsoluteTargetIsReplacedAndLinkStays) {
    ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
    const std::string target = directory() + "/elsewhere/book.txt";
    expectSymlinkReplacesTarget(target, target);
    EXPECT_EQ(listDirectory("elsewhere"), (std::vector<std::string>{"book.txt"}));
}

TEST_F(ContactsFileTest, ChainOfSymbolicLinksReplacesTheFinalFile) {
    ASSERT_EQ(::mkdir("a", 0700), 0);
    ASSERT_EQ(::mkdir("a/b", 0700), 0);
    writeBytes("a/b/final.txt", "1|Old|O|1\r\n");
    ASSERT_EQ(::symlink("b/final.txt", "a/middle"), 0);
    ASSERT_EQ(::symlink("a/middle", FILE_NAME.c_str()), 0);
    resetProgramState({contact(1, "Ann", "A", "1")});
    saveContacts();
    struct stat info {};
    ASSERT_EQ(::lstat(FILE_NAME.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The link in the middle must survive as well: only the file at the end of the chain is
    // replaced.
    ASSERT_EQ(::lstat("a/middle", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readBytes("a/b/final.txt"), "1|Ann|A|1\r\n");
    EXPECT_EQ(listDirectory("a/b"), (std::vector<std::string>{"final.txt"}));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// A save after another program changed the file: the one change made here is made on the
// file as it is now.

struct MergeCase {
    const char* name;
    std::string changedMeanwhile;  // what the other program left in the file
    // Acts on the list loaded before the file was replaced, so it may add an id that is taken by
    // now or name a contact that is gone.
    void (*change)();              // the change made here, on the list loaded before
    // The bytes the file must then hold; left empty where they cannot be written down beforehand
    // because the added contact gets a new id, and the test then skips this comparison.
    std::string saved;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeTable : public ContactsFileTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTable, TheChangeIsMadeOnTheFileAsItIsNow) {
    load("1|Ann|A|1\r\n2|Bob|B|2\r\n");
    // The other program replaces the file, as editors do: the same size and the same clock
    // tick would not tell a rewrite in place from the file this one read.
    writeBytes("other.tmp", GetParam().changedMeanwhile);
    ASSERT_EQ(::rename("other.tmp", FILE_NAME.c_str()), 0);
    GetParam().change();
    // The list is the file as it now is.
    const std::vector<Contact> shown = contacts.toList();
    contacts.clear();
    loadContacts();
    // Holds in every case, also when the deletion finds nothing to delete: the list must have
    // taken over the other program's contacts, not just have kept its own.
    EXPECT_EQ(shown, contacts);
    if (!GetParam().saved.empty()) {
        EXPECT_EQ(readBytes(FILE_NAME), GetParam().saved) << printable(readBytes(FILE_NAME));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Merges, MergeTable,
    ::testing::Values(
        MergeCase{"AddKeepsTheirAdd", "1|Ann|A|1\r\n2|Bob|B|2\r\n3|Cid|C|3\r\n",
                  [] { addContact(contact(9, "Dan", "D", "9")); },
                  "1|Ann|A|1\r\n2|Bob|B|2\r\n3|Cid|C|3\r\n9|Dan|D|9\r\n"},
        MergeCase{"AddWhoseIdTheyTookDrawsAgain", "1|Ann|A|1\r\n2|Bob|B|2\r\n9|Zed|Z|9\r\n",
                  [] {
                      // Zed has taken 9 in the file, so Dan, the one being added, has to give way
                      // and get another id. The position returned must be Dan's place after
                      // sorting, 2 here, although the id he was added with now belongs to someone
                      // else.
                      const int at = addContact(contact(9, "Dan", "D", "9"));
                      EXPECT_EQ(firstNamesOf(contacts.toList()),
                                (std::vector<std::string>{"Ann", "Bob", "Dan", "Zed"}));
                      EXPECT_EQ(contacts.contactAt(static_cast<std::size_t>(at)).firstName, "Dan");
                      EXPECT_NE(contacts.contactAt(static_cast<std::size_t>(at)).id, 9);
                      // Zed, who is last in the order of names, keeps the id the other program
                      // gave him.
                      EXPECT_EQ(contacts.contactAt(3).id, 9);
                  },
                  ""},
        MergeCase{"EditWinsOverTheirEditOfTheSameContact", "1|Ann|Theirs|1\r\n2|Bob|B|2\r\n",
                  [] { updateContact(contact(1, "Ann", "Ours", "1")); },
                  "1|Ann|Ours|1\r\n2|Bob|B|2\r\n"},
        MergeCase{"EditOfAContactTheyDeletedIsKept", "2|Bob|B|2\r\n",
                  [] { updateContact(contact(1, "Amy", "A", "1")); }, "1|Amy|A|1\r\n2|Bob|B|2\r\n"},
        MergeCase{"DeleteOfAContactTheyDeletedChangesNothing", "2|Bob|B|2\r\n4|Eve|E|4\r\n",
                  [] { deleteContact(1); }, "2|Bob|B|2\r\n4|Eve|E|4\r\n"},
        MergeCase{"DeleteKeepsTheirAdd", "1|Ann|A|1\r\n2|Bob|B|2\r\n4|Eve|E|4\r\n",
                  [] { deleteContact(2); }, "1|Ann|A|1\r\n4|Eve|E|4\r\n"}),
    [](const ::testing::TestParamInfo<MergeCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

}  // namespace

// ---------------------------------------------------------------------------------------
// Ids of a file edited by hand, also when a save reads it again.

namespace {

class HandEditedIdsTest : public ContactsFileTest {};

TEST_F(HandEditedIdsTest, TheLeastIdTwiceGivesTwoIds) {
    // The least 32-bit id is the one an id table may take for its free mark.
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    load("-2147483648|Ann|A|1\r\n-2147483648|Bob|B|2\r\n");
    // The first line keeps the id and the second gets 0. A table that could not tell this id from
    // an empty slot would miss the repeat and leave both with the same id.
    EXPECT_EQ(idsOf(contacts.toList()), (std::vector<std::int32_t>{least, 0}));
    load("-2147483648|Ann|A|1\r\n0|Bob|B|2\r\n-2147483648|Cid|C|3\r\nx|Dan|D|4\r\n");
    // Ann keeps the least id and Bob his 0. Cid, who repeats Ann's, and Dan, whose "x" is no
    // number, then get 1 and 2, the smallest values left.
    EXPECT_EQ(idsOf(contacts.toList()), (std::vector<std::int32_t>{least, 0, 1, 2}));
}

TEST_F(HandEditedIdsTest, AMergeWithAFileOfRepeatedAndMissingIdsLeavesThemUnique) {
    load("1|Ann|A|1\r\n2|Bob|B|2\r\n");
    // Edited by hand meanwhile: an id twice, one missing, the least id twice.
    writeBytes("other.tmp",
               "5|Ann|A|1\r\n5|Bob|B|2\r\nx|Cid|C|3\r\n0|Dan|D|4\r\n"
               "-2147483648|Eve|E|5\r\n-2147483648|Fay|F|6\r\n");
    ASSERT_EQ(::rename("other.tmp", FILE_NAME.c_str()), 0);
    addContact(contact(9, "Gus", "G", "7"));
    // The ids every reader of that file gives, and the added contact's own.
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    // In the file 5, 0 and the least id are kept by the first lines that have them; the second 5,
    // the x and the second least id get 1, 2 and 3 in line order. Nobody has 9, so Gus keeps it.
    // The names are in sorted order already, so the ids stand as the lines do.
    const std::vector<std::int32_t> expected = {5, 1, 2, 0, least, 3, 9};
    EXPECT_EQ(idsOf(contacts.toList()), expected);
    EXPECT_EQ(firstNamesOf(contacts.toList()),
              (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan", "Eve", "Fay", "Gus"}));
    const std::vector<Contact> shown = contacts.toList();
    contacts.clear();
    loadContacts();
    // The save wrote the ids that were given out, so a fresh load finds them all unique and
    // changes none.
    EXPECT_EQ(idsOf(contacts.toList()), expected) << printable(readBytes(FILE_NAME));
    EXPECT_EQ(shown, contacts.toList());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A start-up while another copy saves: the load waits for the writer's lock.

namespace {

// True while some request for an flock of this process waits behind another (the kernel
// lists a waiting request with "->").
bool aLockRequestWaits() {
    // The kernel's table of locks on Linux; the program has no other sign that a thread is stuck
    // waiting for one.
    std::ifstream locks("/proc/locks");
    // With blanks on both sides the number matches only as a whole: " 12 " is not found in " 3123
    // ".
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(pid) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(ContactsFileTest, ALoadWhileAWriterHoldsTheLockReadsTheFileOnlyAfterItIsReleased) {
    const std::string whole = "1|Ann|A|1\r\n2|Bob|B|2\r\n";
    writeBytes(FILE_NAME, whole);
    std::vector<Contact> loaded;
    {
        // Another copy saving in place: its lock held, the file half written.
        std::optional<FileChangeLock> writer;
        writer.emplace(FILE_NAME, true);
        // The first line takes 11 bytes, so 15 bytes end in "2|Bo", in the middle of the second
        // contact: a load that did not wait would come back with a wrong list, not merely a short
        // one.
        writeBytes(FILE_NAME, whole.substr(0, 15));
        // A thread is enough to stand for another copy of the program: an flock belongs to the
        // opening of the file and not to the process, so two openings in one process hold each
        // other up.
        std::thread startUp([&loaded] {
            loadContacts();
            loaded = contacts.toList();
        });
        // The deadline turns a load that never waits into a failed check instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aLockRequestWaits() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        // Asked once more while the lock is still held, for after the release no request would be
        // waiting.
        const bool waited = aLockRequestWaits();
        // The file is whole again before the lock goes, as it is at the end of a real save.
        writeBytes(FILE_NAME, whole);
        // The release must come before the join: the thread cannot finish while the lock is held,
        // so the other order would wait forever.
        writer.reset();
        startUp.join();
        EXPECT_TRUE(waited) << "the load never waited for the writer's lock";
    }
    EXPECT_EQ(loaded,
              (std::vector<Contact>{contact(1, "Ann", "A", "1"), contact(2, "Bob", "B", "2")}));
}

// The book under another name in another directory: a read through that name waits for the
// writer's lock too, for the lock holds the file and not only the directory of the name.
enum class OtherName { HardLink, SymbolicLink };

struct OtherNameCase {
    const char* name;
    OtherName kind;
};

void PrintTo(const OtherNameCase& c, std::ostream* os) {
    *os << c.name;
}

class LockThroughAnotherName : public ContactsFileTest,
                               public ::testing::WithParamInterface<OtherNameCase> {};

TEST_P(LockThroughAnotherName, AReadWaitsForTheWriter) {
    const std::string whole = "1|Ann|A|1\r\n2|Bob|B|2\r\n";
    writeBytes(FILE_NAME, whole);
    ASSERT_EQ(::mkdir("other", 0700), 0);
    const std::string otherName = "other/" + FILE_NAME;
    // A hard link is a second name of the same file, a symbolic link a file of its own that leads
    // there. The symbolic one gets an absolute target because a relative one would be looked up
    // from inside "other".
    if (GetParam().kind == OtherName::HardLink) {
        ASSERT_EQ(::link(FILE_NAME.c_str(), otherName.c_str()), 0);
    } else {
        ASSERT_EQ(::symlink((directory() + "/" + FILE_NAME).c_str(), otherName.c_str()), 0);
    }
    ContactTable read;
    // Starts as failed, so that the result checked at the end can only have been set by the
    // reading thread.
    BookReading reading = BookReading::Failed;
    {
        // A save through the first name, writing in place: its lock held, the file half
        // written.
        std::optional<FileChangeLock> writer;
        writer.emplace(FILE_NAME, true);
        // Cuts the file in place to the same half line, "2|Bo". It stays the same file, which
        // matters here because the lock and the other name both hang on it.
        ASSERT_EQ(::truncate(FILE_NAME.c_str(), 15), 0);
        std::thread reader(
            [&read, &reading, &otherName] { reading = readBookWithoutCreating(otherName, read); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aLockRequestWaits() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        const bool waited = aLockRequestWaits();
        {
            // Opened for reading and writing together, which keeps the existing file and writes
            // over it without emptying it first. The block around it closes the stream, and so
            // flushes it, before the lock is released.
            std::fstream book(FILE_NAME, std::ios::in | std::ios::out | std::ios::binary);
            book.seekp(0);
            book.write(whole.data(), static_cast<std::streamsize>(whole.size()));
        }
        // Released before the join, since the reader cannot end while it waits for this lock.
        writer.reset();
        reader.join();
        EXPECT_TRUE(waited) << "the read never waited for the writer's lock";
    }
    ASSERT_EQ(reading, BookReading::Read);
    EXPECT_EQ(read.toList(),
              (std::vector<Contact>{contact(1, "Ann", "A", "1"), contact(2, "Bob", "B", "2")}));
}

INSTANTIATE_TEST_SUITE_P(Names, LockThroughAnotherName,
                         ::testing::Values(OtherNameCase{"HardLink", OtherName::HardLink},
                                           OtherNameCase{"SymbolicLink", OtherName::SymbolicLink}),
                         [](const ::testing::TestParamInfo<OtherNameCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace

// ---------------------------------------------------------------------------------------
// A signal that ends or stops the program, arriving while the file is replaced, is taken
// only once the replacement is done.

namespace {

// The language allows a signal handler to write variables of this type; the test reads them
// afterwards.
volatile sig_atomic_t signalTaken = 0;
volatile sig_atomic_t fileWhenTaken = -1;  // its size then
// 1 when the temporary was there as the handler ran, 0 when it was not, -1 while no handler has
// run yet.
volatile sig_atomic_t temporaryWhenTaken = -1;
// Points into a string the test owns, which has to outlive the handler's installation; a plain
// pointer, so the handler has no string to build.
const char* watchedTemporary = nullptr;

// Records how the files stand at the moment the signal is delivered. It uses only `stat` and
// `access`, which POSIX allows in a handler, and allocates nothing.
void noteSignal(int) {
    struct stat info {};
    fileWhenTaken =
        ::stat(FILE_NAME.c_str(), &info) == 0 ? static_cast<sig_atomic_t>(info.st_size) : -1;
    temporaryWhenTaken = ::access(watchedTemporary, F_OK) == 0 ? 1 : 0;
    // Set last, so that once it is 1 the two values above are filled in.
    signalTaken = 1;
}

struct HeldSignal {
    const char* name;
    int number;
};

void PrintTo(const HeldSignal& s, std::ostream* os) {
    *os << s.name;
}

class SignalDuringASaveTest : public ContactsFileTest,
                              public ::testing::WithParamInterface<HeldSignal> {};

TEST_P(SignalDuringASaveTest, IsTakenOnlyAfterTheReplacement) {
    writeBytes(FILE_NAME, "1|Ann|A|1\r\n");
    const std::string temporary = temporaryNameFor(FILE_NAME);
    watchedTemporary = temporary.c_str();
    // The cases run one after another in the same process, so the flag of the signal before has to
    // be taken back.
    signalTaken = 0;
    struct sigaction noting {};
    noting.sa_handler = noteSignal;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous {};
    // Without a handler these signals would end or stop the test program itself. The action in
    // place before is kept and put back once the replacement is done.
    ASSERT_EQ(::sigaction(GetParam().number, &noting, &previous), 0);

    // 100002 bytes against the 11 of the old file, so the size alone tells the handler which of
    // the two it sees.
    const std::string bytes = std::string(100'000, 'x') + "\r\n";
    // Starts as true, so the check below passes only if the writing really got past the signal and
    // found it not yet taken.
    bool takenWhileWriting = true;
    // The callback hands over the new contents in two halves and raises the signal between them,
    // when the temporary exists half written and the old file is still in place. Returning false
    // would tell the replacement that the writing failed.
    const bool saved = static_cast<bool>(replaceFileDurably(FILE_NAME, [&](const ByteSink& write) {
        if (!write(std::string_view(bytes).substr(0, 50'000))) {
            return false;
        }
        ::raise(GetParam().number);  // as the user pressing the key now
        // `raise` returns only after the handler has run, unless the signal is blocked; a flag
        // still at 0 therefore means that the signal is being held back.
        takenWhileWriting = signalTaken != 0;
        return write(std::string_view(bytes).substr(50'000));
    }));
    ::sigaction(GetParam().number, &previous, nullptr);

    EXPECT_TRUE(saved);
    EXPECT_FALSE(takenWhileWriting);
    EXPECT_EQ(signalTaken, 1);
    // The handler saw the full new size, so the signal was delivered after the new file had taken
    // the old one's name.
    EXPECT_EQ(fileWhenTaken, static_cast<sig_atomic_t>(bytes.size()))
        << "the file was not replaced yet";
    EXPECT_EQ(temporaryWhenTaken, 0) << "the temporary was still there";
    EXPECT_EQ(readBytes(FILE_NAME), bytes);
}

// Four signals that end a program by default and one, SIGTSTP, that stops it. SIGKILL and SIGSTOP
// are not among them, since no program can hold those back.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringASaveTest,
                         ::testing::Values(HeldSignal{"SIGINT", SIGINT},
                                           HeldSignal{"SIGTERM", SIGTERM},
                                           HeldSignal{"SIGQUIT", SIGQUIT},
                                           HeldSignal{"SIGHUP", SIGHUP},
                                           HeldSignal{"SIGTSTP", SIGTSTP}),
                         [](const ::testing::TestParamInfo<HeldSignal>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
