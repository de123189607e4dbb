// sync run as a script runs it: the real program, a hand-made book and a hand-made folder of
// cards, the folder changed between runs as vdirsyncer changes it (a new file renamed over
// the old name).
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "other_user.h"
#include "program_runs.h"
#include "required_tests.h"
#include "temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Builds a vCard 3.0 with CRLF line ends. An empty uid or mobile leaves that whole line out, which
// is how the tests get a card without UID. `more` is pasted in just before END:VCARD, so it must
// be whole lines with their own CRLF. Nothing is escaped: a semicolon in a name would shift the
// fields of N. For example "Bob", "Roe" gives FN:Bob Roe and N:Roe;Bob;;;.
std::string card(const std::string& uid, const std::string& first, const std::string& last,
                 const std::string& mobile, const std::string& more = "") {
    std::string bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    if (!uid.empty()) {
        bytes += "UID:" + uid + "\r\n";
    }
    bytes += "FN:" + first + " " + last + "\r\nN:" + last + ";" + first + ";;;\r\n";
    if (!mobile.empty()) {
        bytes += "TEL;TYPE=CELL:" + mobile + "\r\n";
    }
    return bytes + more + "END:VCARD\r\n";
}

// Each test has its own temporary directory holding the book, the link file .Contacts.txt.link and
// the card folder vdir. Every run of the program is a new process, so whatever one sync knows of
// the last it reads from files. The tests therefore work in turns: change files, run, then look at
// the exit status, standard error, `list` and the folder.
class SyncCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(folder()); }

    std::string folder() const { return dir.file("vdir"); }

    // `run({})` is a bare `sync` with no folder named; it works only after an earlier run has
    // linked one.
    proc::Run run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "sync");
        return command(arguments);
    }

    // The working directory is the temporary one, so tests can name the folder as plain "vdir". A
    // run gets 60 seconds, and standard input is empty.
    proc::Run command(const std::vector<std::string>& arguments, bool asOtherUser = false) {
        proc::Launch launch;
        launch.asOtherUser = asOtherUser;
        launch.argv = programCommand(PROGRAM, arguments);
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 60s);
    }

    // As vdirsyncer writes a card: a new file renamed over the name.
    void putCard(const std::string& name, const std::string& bytes) {
        // The temporary is written beside the folder, not in it, so it can't be counted as a card.
        // Both places are under one directory, which lets the rename swap the file in whole, with
        // a new inode.
        dir.writeFile("card.tmp", bytes);
        fs::rename(dir.file("card.tmp"), fs::path(folder()) / name);
    }

    std::string cardBytes(const std::string& name) {
        // A missing file becomes a text that no card holds, so a search in it fails and the
        // failure message shows why.
        return dir.readFile("vdir/" + name).value_or("<none>");
    }

    // Counts every entry, not only .vcf files, so a temporary left behind by sync would show up as
    // a wrong size.
    std::vector<std::string> cardNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no set order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The book as `list` prints it, a line a contact (tabs shown as "|"), sorted.
    std::vector<std::string> listed() { return listedLines(command({"list"}).out); }

    // The link has a header and a line for each linked contact, so two contacts give 3. A missing
    // link counts as 0.
    std::size_t linkLines() {
        const std::string link = dir.readFile(".Contacts.txt.link").value_or("");
        return static_cast<std::size_t>(std::count(link.begin(), link.end(), '\n'));
    }

    // The status is checked for presence first, since a run without one has no code to compare.
    // The ASSERT leaves only this helper, and the calling test goes on.
    void expectSynced(const proc::Run& done, int status = 0) {
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(done.status->code, status) << done.err;
    }

    TempDir dir;
};

// ---------------------------------------------------------------------------------------
// The first link.

std::string exportUidOf(const std::string& exported) {
    // Finds the first UID in the export, so the wanted contact must come first there. The 4 is the
    // length of "UID:": with the tag at 30 and the line end at 40, the value is the 6 bytes from
    // 34.
    const std::size_t at = exported.find("UID:");
    return exported.substr(at + 4, exported.find("\r\n", at) - at - 4);
}

TEST_F(SyncCommandTest, FirstLinkMatchesEachCardToItsContactByEachRule) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101") +
                                     contactLine(12, "Bob", "Roe", "5550202") +
                                     contactLine(13, "Cy", "Day", "+44 20 7946 0958") +
                                     contactLine(14, "Dee", "Fox", "5550404"));
    // The export runs before any sync, to learn the UID the program gives Ann, whose line is the
    // first in the book.
    const std::string exported = command({"export"}).out;
    const std::string annUid = exportUidOf(exported);
    // Ann by her export UID, though her card's name differs; Bob by his three texts; Cy by
    // his names and the same number written otherwise. Dee has no card, Eve no contact.
    putCard("ann.vcf", card(annUid, "Annie", "Lee", "5550101"));
    putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
    putCard("cy.vcf", card("cy-1", "Cy", "Day", "+442079460958"));
    putCard("eve.vcf", card("eve-1", "Eve", "Ash", "5550505"));
    const std::string bookBefore = dir.readFile(CONTACTS_FILE).value();

    const proc::Run dry = run({"--dry-run", "vdir"});
    // The counts follow from the cards above: Ann, Bob and Cy are the 3 linked, Eve is the one
    // added to the book and Dee the one added to the folder. The dry run must then leave no link,
    // the same four files and the same book bytes.
    expectSynced(dry);
    EXPECT_NE(dry.err.find("3 linked; book: 1 added"), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("folder: 1 added"), std::string::npos) << dry.err;
    EXPECT_FALSE(dir.readFile(".Contacts.txt.link").has_value());
    EXPECT_EQ(cardNames().size(), 4u);
    EXPECT_EQ(dir.readFile(CONTACTS_FILE).value(), bookBefore);

    const proc::Run done = run({"vdir"});
    expectSynced(done);
    // The four cards put there by hand, and a new one for Dee.
    EXPECT_EQ(cardNames().size(), 5u) << done.err;
    // Cy matched by a number written without spaces, yet the book keeps its own spelling of it.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann|Lee|5550101", "Bob|Roe|5550202",
                                                  "Cy|Day|+44 20 7946 0958", "Dee|Fox|5550404",
                                                  "Eve|Ash|5550505"}));
    EXPECT_EQ(linkLines(), 6u);  // the header and one line a contact
    // Ann's card matched by its UID takes the book's name, and keeps its UID.
    EXPECT_NE(cardBytes("ann.vcf").find("N:Lee;Ann;"), std::string::npos) << cardBytes("ann.vcf");
    EXPECT_NE(cardBytes("ann.vcf").find("UID:" + annUid), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Each row of the merge, through the command.

struct MergeRow {
    const char* what;
    // Written as the book's raw fields without a line end, which the test adds.
    const char* bookAfter;  // the book's line for Ann, "" for none
    // "Lee;Ann" is the value the card starts with, and means the file is not touched at all.
    const char* cardAfter;  // the card's N value, "" for no file
    // One line as `listed()` shows it, "" when Ann must be gone.
    const char* bookExpected;
    // Only a part of the card that must be found, not its whole text.
    const char* cardExpected;  // "" for no file
    // A part of what the merging run must print on standard error.
    const char* errorHolds;
};

// GoogleTest finds this by its name and argument type and uses it to show the row in its output.
void PrintTo(const MergeRow& row, std::ostream* out) {
    *out << row.what;
}

class SyncMergeTest : public SyncCommandTest, public ::testing::WithParamInterface<MergeRow> {};

// Three syncs: the first links both sides in an equal state, the second merges the row's changes,
// and the third must find nothing left to do. The state after the first is the base that tells
// which side changed.
TEST_P(SyncMergeTest, EachSideTakesWhatTheOtherChanged) {
    const MergeRow& row = GetParam();
    // Bob stays as he is on both sides, so that the folder still holds a linked card.
    const std::string bob = contactLine(12, "Bob", "Roe", "5550202");
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101") + bob);
    // The EMAIL line is there to be kept: it shows whether sync patched the card or wrote it anew
    // from the book's fields.
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101", "EMAIL:ann@example.com\r\n"));
    putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
    expectSynced(run({"vdir"}));
    // The header, Ann and Bob. Without both linked, the changes below would not test a merge.
    ASSERT_EQ(linkLines(), 3u);

    const std::string bookAfter = row.bookAfter;
    // The book is rewritten whole, so Bob's line must be put back each time or he would count as
    // deleted.
    dir.writeFile(CONTACTS_FILE, (bookAfter.empty() ? "" : bookAfter + "\r\n") + bob);
    const std::string cardAfter = row.cardAfter;
    if (cardAfter.empty()) {
        fs::remove(fs::path(folder()) / "ann.vcf");
    } else if (cardAfter != "Lee;Ann") {
        // FN is "x" on purpose: the expected book line has the name from N, so a sync that took
        // names from FN would fail here.
        putCard("ann.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nFN:x\r\nN:" + cardAfter +
                               ";;;\r\nTEL;TYPE=CELL:5550101\r\nEMAIL:ann@example.com\r\n"
                               "END:VCARD\r\n");
    }
    const proc::Run done = run({});
    expectSynced(done);
    EXPECT_NE(done.err.find(row.errorHolds), std::string::npos) << done.err;

    std::vector<std::string> book = listed();
    // Bob is dropped from the result, so what is left is Ann's or nothing.
    std::erase(book, "Bob|Roe|5550202");
    if (std::string(row.bookExpected).empty()) {
        EXPECT_TRUE(book.empty()) << book.front();
    } else {
        ASSERT_EQ(book.size(), 1u);
        EXPECT_EQ(book.front(), row.bookExpected);
    }
    std::vector<std::string> names = cardNames();
    std::erase(names, "bob.vcf");
    if (std::string(row.cardExpected).empty()) {
        EXPECT_TRUE(names.empty()) << names.front();
    } else {
        ASSERT_EQ(names.size(), 1u);
        // The file is taken by whatever name it has, since a deleted card that is written again
        // need not get its old one. Its UID must still be ann-1.
        const std::string bytes = cardBytes(names.front());
        EXPECT_NE(bytes.find(row.cardExpected), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("UID:ann-1"), std::string::npos) << bytes;
    }
    // Once more: both sides agree, and nothing changes.
    const proc::Run again = run({});
    expectSynced(again);
    EXPECT_NE(again.err.find("book: 0 added, 0 changed, 0 deleted; folder: 0 added, 0 changed, "
                             "0 deleted"),
              std::string::npos)
        << again.err;
}

// Each row starts from Ann Lee on both sides. A deletion wins only over an unchanged other side;
// against a change, the change wins and the deleted one comes back. Where both changed the last
// name, Lee to Kay in the book and Lee to Ray on the card, Ray is kept and standard error names
// Kay, so the lost value can be seen.
const MergeRow MERGE_ROWS[] = {
    {"only the book changed: the card is patched and keeps its other lines", "11|Anna|Lee|5550101",
     "Lee;Ann", "Anna|Lee|5550101", "EMAIL:ann@example.com", "folder: 0 added, 1 changed"},
    {"only the card changed: the book takes it", "11|Ann|Lee|5550101", "Ray;Ann", "Ann|Ray|5550101",
     "N:Ray;Ann", "book: 0 added, 1 changed"},
    {"one field changed on both sides: the card's is taken, the book's named", "11|Ann|Kay|5550101",
     "Ray;Ann", "Ann|Ray|5550101", "N:Ray;Ann", "the book's was \"Kay\""},
    {"card deleted, contact unchanged: the contact goes", "11|Ann|Lee|5550101", "", "", "",
     "book: 0 added, 0 changed, 1 deleted"},
    {"card deleted, contact changed: the card is written again", "11|Anna|Lee|5550101", "",
     "Anna|Lee|5550101", "N:Lee;Anna", "folder: 1 added"},
    {"contact deleted, card unchanged: the file goes", "", "Lee;Ann", "", "",
     "folder: 0 added, 0 changed, 1 deleted"},
    {"contact deleted, card changed: the contact comes back", "", "Ray;Ann", "Ann|Ray|5550101",
     "N:Ray;Ann", "book: 1 added"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SyncMergeTest, ::testing::ValuesIn(MERGE_ROWS));

// ---------------------------------------------------------------------------------------
// New on either side.

TEST_F(SyncCommandTest, ANewContactGetsACardAndANewCardAContact) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    expectSynced(run({"vdir"}));
    std::vector<std::string> names = cardNames();
    ASSERT_EQ(names.size(), 1u);
    // A random lowercase UUID names the file and is its UID.
    const std::string uid = names.front().substr(0, names.front().size() - 4);
    EXPECT_EQ(uid.size(), 36u);
    EXPECT_TRUE(std::none_of(uid.begin(), uid.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    // The line end is part of the search, so a longer UID that merely starts with the file's name
    // would not pass.
    EXPECT_NE(cardBytes(names.front()).find("UID:" + uid + "\r\n"), std::string::npos);
    EXPECT_NE(cardBytes(names.front()).find("TEL;TYPE=CELL:5550101"), std::string::npos);

    putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
    expectSynced(run({}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann|Lee|5550101", "Bob|Roe|5550202"}));
    EXPECT_EQ(cardNames().size(), 2u);
    EXPECT_EQ(linkLines(), 3u);
}

TEST_F(SyncCommandTest, AFileOfTheSameIdentityIsNotReadAndARewrittenOneChangesNothing) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101"));
    expectSynced(run({"vdir"}));
    const std::string path = folder() + "/ann.vcf";

    // The same bytes under a new inode: read, but no change.
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101"));
    const proc::Run rewritten = run({});
    expectSynced(rewritten);
    EXPECT_NE(rewritten.err.find("book: 0 added, 0 changed"), std::string::npos) << rewritten.err;

    // Another name of the same length written in place, its time set back: the link's
    // time, inode and size vouch for it, so it is not read and the book keeps Ann.
    struct stat linked {};
    // Taken after the last sync, so these are the inode and times of the file as that sync saw it.
    ASSERT_EQ(::stat(path.c_str(), &linked), 0);
    std::string bytes = dir.readFile("vdir/ann.vcf").value();
    for (const std::string from : {"N:Lee;Ann", "FN:Ann Lee"}) {
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        // Overwrites the last three bytes of the match, so N:Lee;Ann becomes N:Lee;Bea and the
        // file's size stays the same.
        bytes.replace(at + from.size() - 3, 3, "Bea");
    }
    {
        // "r+b" writes over the old bytes without truncating and keeps the inode; putCard would
        // give the file a new one. It is closed before the times are set, because a buffered write
        // flushed later would move the modification time again.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    // utimensat takes the access time first, then the modification time, both to the nanosecond.
    const timespec times[2] = {linked.st_atim, linked.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    expectSynced(run({}));
    // Had the file been read, the book would now have the first name Bea.
    EXPECT_EQ(listed(), std::vector<std::string>{"Ann|Lee|5550101"});
}

// ---------------------------------------------------------------------------------------
// Refusals.

TEST_F(SyncCommandTest, AFolderWithNoneOfTheLinkedCardsChangesNothingUnlessForced) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101"));
    expectSynced(run({"vdir"}));
    fs::remove(fs::path(folder()) / "ann.vcf");

    // The one linked card is gone, so 0 of 1 are left. An emptied or wrong folder looks the same
    // as every card deleted, so sync exits with 1 and the book keeps Ann. The merge tests keep
    // Bob's card to stay clear of this rule.
    const proc::Run refused = run({});
    expectSynced(refused, 1);
    EXPECT_NE(refused.err.find("holds none of the 1 linked cards"), std::string::npos)
        << refused.err;
    EXPECT_EQ(listed(), std::vector<std::string>{"Ann|Lee|5550101"});

    // The same state again, now with the deletion allowed: it reaches the book, which ends empty.
    expectSynced(run({"--force-delete"}));
    EXPECT_TRUE(listed().empty());
}

TEST_F(SyncCommandTest, AnotherFolderIsRefusedUntilTheLinkIsDropped) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    expectSynced(run({"vdir"}));
    fs::create_directory(dir.file("other"));
    const proc::Run refused = run({"other"});
    // This refusal has its own exit status, 64, and must come before anything is written to the
    // other folder.
    expectSynced(refused, 64);
    EXPECT_TRUE(fs::is_empty(dir.file("other")));
    // The same folder named otherwise is the same folder.
    expectSynced(run({"./vdir"}));

    // Ann has no card in the new folder. Under the old link that would read as a deleted card;
    // with the link dropped she is simply a contact without one, so she stays and gets a card
    // there.
    expectSynced(run({"--unlink", "other"}));
    // An iterator equal to the default-made one is at its end, so false here means the folder
    // holds at least one entry.
    EXPECT_EQ(fs::directory_iterator(dir.file("other")) == fs::directory_iterator(), false);
    EXPECT_EQ(listed(), std::vector<std::string>{"Ann|Lee|5550101"});
}

struct BadFolder {
    const char* what;
    // File name to bytes, kept so the test can compare each file with what was put there.
    std::map<std::string, std::string> files;
    std::string named;  // what standard error names
};

void PrintTo(const BadFolder& bad, std::ostream* out) {
    *out << bad.what;
}

class SyncBadFolderTest : public SyncCommandTest,
                          public ::testing::WithParamInterface<BadFolder> {};

TEST_P(SyncBadFolderTest, TheBadCardsAreNamedAndLeftAloneTheRestSynced) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    putCard("good.vcf", card("good-1", "Gus", "Good", "5550303"));
    for (const auto& [name, bytes] : GetParam().files) {
        putCard(name, bytes);
    }
    const proc::Run done = run({"vdir"});
    // The status is 1 although the good card was synced: the bad ones don't stop the run, but a
    // script can tell that something was left out.
    expectSynced(done, 1);
    EXPECT_NE(done.err.find(GetParam().named), std::string::npos) << done.err;
    // Nothing from a bad card gets into the book. With two files of one UID that goes for both,
    // not just the one named.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann|Lee|5550101", "Gus|Good|5550303"}));
    for (const auto& [name, bytes] : GetParam().files) {
        // Byte for byte the same: sync must not mend a card, by giving it a UID for instance.
        EXPECT_EQ(cardBytes(name), bytes);
    }
}

// In the last row \xe9 and \xed are single bytes above 127 with no continuation byte after them,
// which UTF-8 does not allow. The string is split after \xed because the "a" that follows is a hex
// digit and would be read as part of the escape.
const BadFolder BAD_FOLDERS[] = {
    {"a card without UID",
     {{"none.vcf", card("", "No", "Uid", "1")}},
     "none.vcf: the card has no UID"},
    {"two files with one UID",
     {{"one.vcf", card("twin", "One", "Twin", "1")}, {"two.vcf", card("twin", "Two", "Twin", "2")}},
     "two.vcf: another file has its UID twin"},
    {"a file that is not UTF-8",
     {{"latin.vcf", card("lat-1", "Jos\xe9",
                         "Garc\xed"
                         "a",
                         "1")}},
     "latin.vcf: it is not UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Cards, SyncBadFolderTest, ::testing::ValuesIn(BAD_FOLDERS));

TEST_F(SyncCommandTest, AnUnreadableCardIsNamedAndLeftAloneTheRestSynced) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "wine's files have no POSIX permissions of their own";
    }
    if (!other_user::possible()) {
        SKIP_UNLESS_REQUIRED() << "root reads every file: this needs root to run as another user";
    }
    // The other user may write the book and the folder, but not read the one card.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Sync makes and renames files, which needs write permission on the directories and not only
    // on the book.
    ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    ASSERT_EQ(::chmod(dir.file(CONTACTS_FILE).c_str(), 0666), 0);
    // Kim's card is linked already: unread, it is no deleted card, and Kim stays.
    putCard("kim.vcf", card("kim-1", "Kim", "Kept", "5550505"));
    // Run as the other user too, so the link and Ann's new card belong to the user who syncs again
    // below.
    expectSynced(command({"sync", "vdir"}, true));
    putCard("good.vcf", card("good-1", "Gus", "Good", "5550303"));
    putCard("locked.vcf", card("locked-1", "Lou", "Locked", "5550404"));
    for (const char* name : {"/locked.vcf", "/kim.vcf"}) {
        // Mode 0 is set only now, which gives one unreadable card that is linked, Kim's, and one
        // that is new, Lou's.
        ASSERT_EQ(::chmod((folder() + name).c_str(), 0), 0);
    }

    const proc::Run done = command({"sync", "vdir"}, true);
    expectSynced(done, 1);
    for (const char* name : {"locked.vcf", "kim.vcf"}) {
        EXPECT_NE(done.err.find(std::string(name) + ": it cannot be read; left alone"),
                  std::string::npos)
            << done.err;
    }
    // Kim stays though her card can't be read, Gus is added, and Lou is not, as nothing is known
    // of his card.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann|Lee|5550101", "Gus|Good|5550303",
                                                  "Kim|Kept|5550505"}));
    // Ann's card made by the first sync, and kim.vcf, good.vcf and locked.vcf.
    EXPECT_EQ(cardNames().size(), 4u);
}

TEST_F(SyncCommandTest, AFolderGoneOrOfCollectionsIsRefused) {
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101"));
    const proc::Run gone = run({"missing"});
    expectSynced(gone, 1);
    EXPECT_NE(gone.err.find("missing"), std::string::npos) << gone.err;

    // A folder that holds only subfolders is taken for a set of collections; the message must list
    // them so that the user can pick one.
    fs::create_directory(fs::path(folder()) / "contacts");
    fs::create_directory(fs::path(folder()) / "work");
    const proc::Run collections = run({"vdir"});
    expectSynced(collections, 1);
    EXPECT_NE(collections.err.find("contacts, work"), std::string::npos) << collections.err;
    // Neither refusal may leave a link, or the next sync would be held to a folder that never
    // synced.
    EXPECT_FALSE(dir.readFile(".Contacts.txt.link").has_value());
}

}  // namespace
}  // namespace e2e
