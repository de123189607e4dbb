// The real parts a user puts around the book: a Radicale server holding the address book,
// vdirsyncer keeping the book's folder and a second folder, the phone, in step with it.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "card_properties.h"
#include "card_server.h"
#include "other_user.h"
#include "program_runs.h"
#include "required_tests.h"
#include "temp_dir.h"
#include "vdirsyncer_pairs.h"

#ifndef CONTACTBOOK_BINARY
#error "CONTACTBOOK_BINARY must be defined by the build"
#endif

namespace e2e {
namespace {

// A phone's card with more than the book holds: two e-mail addresses, three numbers, an
// address, a photo, a birthday, a group and lines of the phone's own.
const std::string RICH_CARD =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:phone-card-1\r\n"
    "FN:Ann Lee\r\n"
    "N:Lee;Ann;Marie;Dr.;\r\n"
    "EMAIL;TYPE=INTERNET,HOME:ann@example.org\r\n"
    "EMAIL;TYPE=INTERNET,WORK:ann.lee@work.example\r\n"
    "TEL;TYPE=CELL:+44 7700 900123\r\n"
    "TEL;TYPE=HOME:+44 20 7946 0958\r\n"
    "item1.TEL:+44 20 7946 0000\r\n"
    "item1.X-ABLabel:Office\r\n"
    "ADR;TYPE=HOME:;;1 High Street;London;;N1 1AA;United Kingdom\r\n"
    // A PNG of one pixel, folded.
    "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl\r\n"
    " EQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==\r\n"
    "BDAY:1980-04-01\r\n"
    "X-PHONE-RINGTONE:bells\r\n"
    "NOTE:Met at the conference\\, 2019\r\n"
    "END:VCARD\r\n";

// A card of a name and nothing more.
std::string simpleCard(const std::string& uid, const std::string& first, const std::string& last) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
           "\r\nN:" + last + ";" + first + ";;;\r\nEND:VCARD\r\n";
}

// Replaces a card as another program does: a new file renamed over the old name, so that
// its time and inode change.
void replaceCard(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string temporary = folder + "/." + name + ".new";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
    }
    std::filesystem::rename(temporary, folder + "/" + name);
}

// A card of a name and a mobile.
std::string cellCard(const std::string& uid, const std::string& first, const std::string& last,
                     const std::string& mobile) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
           "\r\nN:" + last + ";" + first + ";;;\r\nTEL;TYPE=CELL:" + mobile + "\r\nEND:VCARD\r\n";
}

// The book's lines "id|first|last|mobile" by id.
std::map<long, std::string> bookLines(const TempDir& dir) {
    std::map<long, std::string> lines;
    std::istringstream in(dir.readFile(CONTACTS_FILE).value_or(""));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const size_t bar = line.find('|');
        lines[std::stol(line.substr(0, bar))] = line.substr(bar + 1);
    }
    return lines;
}

// The texts of the book, sorted, ids left out.
std::vector<std::string> bookTexts(const TempDir& dir) {
    std::vector<std::string> texts;
    for (const auto& [id, line] : bookLines(dir)) {
        texts.push_back(line);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

void writeBook(const TempDir& dir, const std::map<long, std::string>& lines) {
    std::string bytes;
    for (const auto& [id, line] : lines) {
        bytes += std::to_string(id) + "|" + line + "\r\n";
    }
    dir.writeFile(CONTACTS_FILE, bytes);
}

// A folder's cards as the book would show them, "first|last|mobile", from N's first two
// parts and the TEL of TYPE=CELL; sorted.
std::vector<std::string> folderTexts(const std::string& folder) {
    std::vector<std::string> texts;
    for (const auto& [uid, card] : cardsByUid(folder)) {
        const std::string n = onlyValue(card.properties, "N");
        const size_t semicolon = n.find(';');
        const std::string last = n.substr(0, semicolon);
        const std::string rest = n.substr(semicolon + 1);
        const std::string first = rest.substr(0, rest.find(';'));
        std::string mobile;
        for (const std::string& tel : propertiesNamed(card.properties, "TEL")) {
            if (tel.find("TYPE=CELL") != std::string::npos) {
                mobile = tel.substr(tel.find(':') + 1);
            }
        }
        texts.push_back((first.empty() ? "-" : first) + "|" + (last.empty() ? "-" : last) + "|" +
                        (mobile.empty() ? "-" : mobile));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

class ServerSyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!radicaleInstalled()) {
            SKIP_UNLESS_REQUIRED() << "radicale is not installed (Debian radicale)";
            return;
        }
        if (!vdirsyncerInstalled()) {
            SKIP_UNLESS_REQUIRED() << "vdirsyncer is not installed (Debian vdirsyncer)";
            return;
        }
        server = std::make_unique<CardServer>(dir.file("server"));
        configure("");
    }

    // vdirsyncer's configuration written anew with the conflict resolution given, its
    // status kept.
    void configure(const std::string& conflictResolution) {
        sync = std::make_unique<Vdirsyncer>(VdirsyncerSetup{
            .folder = dir.file("vdirsyncer"),
            .bookFolder = bookFolder(),
            .phoneFolder = phoneFolder(),
            .serverUrl = server->bookUrl(),
            .conflictResolution = conflictResolution,
            .asOtherUser = bookOfTheOtherUser,
        });
    }

    proc::Run bookSync(const std::vector<std::string>& options = {}) {
        proc::Launch launch;
        launch.asOtherUser = bookOfTheOtherUser;
        launch.argv = {CONTACTBOOK_BINARY, "sync"};
        launch.argv.insert(launch.argv.end(), options.begin(), options.end());
        launch.argv.push_back(bookFolder());
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 30s);
    }
    // What a user runs at the book: the book's sync, vdirsyncer, the book's sync again.
    void syncTheBook() {
        const proc::Run before = bookSync();
        ASSERT_TRUE(before.status && before.status->isExit(0)) << before.err;
        ASSERT_NO_THROW(sync->mustSync("book"));
        const proc::Run after = bookSync();
        ASSERT_TRUE(after.status && after.status->isExit(0)) << after.err;
    }
    // The phone's change reaches the book's folder before the book's sync, which merges it
    // with the book's own change and hands the result back: vdirsyncer, the book's sync,
    // vdirsyncer, and the phone. Gives the book's sync.
    proc::Run mergeAtTheBook() {
        sync->mustSync("phone");
        sync->mustSync("book");
        proc::Run merged = bookSync();
        sync->mustSync("book");
        sync->mustSync("phone");
        return merged;
    }
    void editBook(const std::string& startOfLine, const std::string& newLine) {
        auto lines = bookLines(dir);
        for (auto& [id, line] : lines) {
            if (line.starts_with(startOfLine)) {
                line = newLine;
            }
        }
        writeBook(dir, lines);
    }
    void deleteFromBook(const std::string& startOfLine) {
        auto lines = bookLines(dir);
        std::erase_if(lines,
                      [&](const auto& entry) { return entry.second.starts_with(startOfLine); });
        writeBook(dir, lines);
    }
    // Ann and Bob, linked everywhere.
    void startWithAnnAndBob() {
        dir.writeFile("phone/ann.vcf", cellCard("ann", "Ann", "Lee", "5550101"));
        dir.writeFile("phone/bob.vcf", cellCard("bob", "Bob", "Ray", "5550102"));
        ASSERT_NO_THROW(sync->mustSync("phone"));
        syncTheBook();
        expectEverywhere({"Ann|Lee|5550101", "Bob|Ray|5550102"});
    }

    // The book, its folder, the server and the phone all hold these contacts.
    void expectEverywhere(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(bookTexts(dir), texts);
        EXPECT_EQ(folderTexts(bookFolder()), texts);
        EXPECT_EQ(folderTexts(server->bookStorage()), texts);
        EXPECT_EQ(folderTexts(phoneFolder()), texts);
    }

    std::string bookFolder() const { return dir.file("cards"); }
    std::string phoneFolder() const { return dir.file("phone"); }

    TempDir dir;
    std::unique_ptr<CardServer> server;
    std::unique_ptr<Vdirsyncer> sync;
    // The book's syncs and vdirsyncer run as the other user, for whom file modes count; the
    // server runs as this process's user.
    bool bookOfTheOtherUser = false;
};

// The parts themselves, before the book takes part: a card the phone writes reaches the
// book's folder through the server, with every property and value.
TEST_F(ServerSyncTest, APhoneCardReachesTheBooksFolderWithEveryProperty) {
    dir.writeFile("phone/phone-card-1.vcf", RICH_CARD);
    ASSERT_NO_THROW(sync->phoneToBook()) << server->log();

    const auto cards = cardsByUid(bookFolder());
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_TRUE(cards.contains("phone-card-1"));
    EXPECT_EQ(cards.at("phone-card-1").properties, cardProperties(RICH_CARD))
        << cards.at("phone-card-1").bytes;
    // The phone's own folder still holds the card as it was written.
    EXPECT_EQ(cardsByUid(phoneFolder()).at("phone-card-1").bytes, RICH_CARD);
}

// vdirsyncer raises a conflict when a card changed in the book's folder and, through the
// phone, on the server between two of its runs, and hands the pair to the command it is
// given with the folder's card first: a command that copies the first over the second makes
// the folder's card the one everywhere.
TEST_F(ServerSyncTest, AConflictGoesToTheCommandWithTheFoldersCardFirst) {
    dir.writeFile("phone/ann.vcf", simpleCard("ann", "Ann", "Lee"));
    dir.writeFile("phone/bob.vcf", simpleCard("bob", "Bob", "Ray"));
    ASSERT_NO_THROW(sync->phoneToBook()) << server->log();
    const std::string bookFile = cardsByUid(bookFolder()).at("ann").file;

    replaceCard(bookFolder(), bookFile, simpleCard("ann", "Ann", "Folder"));
    replaceCard(phoneFolder(), "ann.vcf", simpleCard("ann", "Ann", "Phone"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    const proc::Run unresolved = sync->sync("book");
    ASSERT_TRUE(unresolved.status.has_value());
    EXPECT_FALSE(unresolved.status->isExit(0)) << unresolved.err;
    EXPECT_NE(unresolved.err.find("onflict"), std::string::npos) << unresolved.err;

    configure(R"(["command", "cp"])");
    ASSERT_NO_THROW(sync->mustSync("book"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    for (const std::string& folder : {bookFolder(), phoneFolder()}) {
        const auto cards = cardsByUid(folder);
        ASSERT_EQ(cards.size(), 2u) << folder;
        EXPECT_EQ(onlyValue(cards.at("ann").properties, "N"), "Folder;Ann;;;") << folder;
        EXPECT_EQ(onlyValue(cards.at("bob").properties, "N"), "Ray;Bob;;;") << folder;
    }
}

// A conflict vdirsyncer raises, settled by merge-cards: the card changed on the phone and
// reached the server, and changed in the book's folder by another program (a second editor
// of the folder) before vdirsyncer ran again. merge-cards reads the book's link from the
// book's directory, since vdirsyncer runs it in a working folder of its own.
// One card changed on both of vdirsyncer's sides, as texts "first|last|mobile".
struct CardConflict {
    const char* what;
    const char* onBookSide;  // the book's folder's card (written there, or by the book's sync)
    const char* onPhone;
    const char* merged;
    const char* named;  // what standard error holds, "" for nothing
};

void PrintTo(const CardConflict& conflict, std::ostream* out) {
    *out << conflict.what;
}

// What merge-cards said while vdirsyncer ran it: the value it did not keep, or nothing.
void expectNamed(const proc::Run& resolved, const std::string& named) {
    if (named.empty()) {
        EXPECT_EQ(resolved.err.find("not kept"), std::string::npos) << resolved.err;
    } else {
        EXPECT_NE(resolved.err.find(named), std::string::npos) << resolved.err;
    }
}

class ServerConflictTest : public ServerSyncTest,
                           public ::testing::WithParamInterface<CardConflict> {};

std::string cardOfTexts(const std::string& uid, const std::string& texts) {
    const size_t first = texts.find('|');
    const size_t second = texts.find('|', first + 1);
    return cellCard(uid, texts.substr(0, first), texts.substr(first + 1, second - first - 1),
                    texts.substr(second + 1));
}

TEST_P(ServerConflictTest, MergeCardsSettlesItInBothFoldersTheServerAndTheBook) {
    const CardConflict& conflict = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    configure(std::string("[\"command\", \"") + CONTACTBOOK_BINARY + "\", \"-C\", \"" + dir.path() +
              "\", \"merge-cards\"]");
    const std::string bookFile = cardsByUid(bookFolder()).at("ann").file;
    replaceCard(bookFolder(), bookFile, cardOfTexts("ann", conflict.onBookSide));
    replaceCard(phoneFolder(), "ann.vcf", cardOfTexts("ann", conflict.onPhone));
    ASSERT_NO_THROW(sync->mustSync("phone"));

    const proc::Run resolved = sync->sync("book");
    ASSERT_TRUE(resolved.status.has_value());
    EXPECT_TRUE(resolved.status->isExit(0)) << *resolved.status << resolved.err;
    expectNamed(resolved, conflict.named);
    ASSERT_NO_THROW(sync->mustSync("phone"));
    // The book takes the merged card, which changed since the link's texts while the book
    // did not.
    const proc::Run taken = bookSync();
    ASSERT_TRUE(taken.status && taken.status->isExit(0)) << taken.err;
    expectEverywhere({conflict.merged, "Bob|Ray|5550102"});
    // The folder's file is still the one the link names.
    EXPECT_EQ(cardsByUid(bookFolder()).at("ann").file, bookFile);
}

const CardConflict FOLDER_CONFLICTS[] = {
    {"different fields: both kept", "Anne|Lee|5550101", "Ann|Lee|5550199", "Anne|Lee|5550199", ""},
    {"the same field: the server's kept, the folder's named", "Ann|Kay|5550101", "Ann|Ray|5550101",
     "Ann|Ray|5550101", "its last name \"Kay\" is not kept"},
};

INSTANTIATE_TEST_SUITE_P(Conflicts, ServerConflictTest, ::testing::ValuesIn(FOLDER_CONFLICTS));

// The usual round meets a conflict of the book's own making: the book's edit is written into
// its folder's card by the book's sync, the phone's edit of the same card reaches the server,
// and the next vdirsyncer finds the card changed on both of its sides. The folder's version
// is the book's sync's write, which the link agrees on; merge-cards starts from what
// vdirsyncer last wrote into the folder, so the book's edit counts as a change.
class ServerBookConflictTest : public ServerSyncTest,
                               public ::testing::WithParamInterface<CardConflict> {};

TEST_P(ServerBookConflictTest, TheBooksSyncedEditIsMergedWithThePhonesInTheUsualRound) {
    const CardConflict& conflict = GetParam();  // onBookSide: the book's edit of Ann
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    configure(std::string("[\"command\", \"") + CONTACTBOOK_BINARY + "\", \"-C\", \"" + dir.path() +
              "\", \"merge-cards\"]");
    const std::string bookFile = cardsByUid(bookFolder()).at("ann").file;
    editBook("Ann|", conflict.onBookSide);
    replaceCard(phoneFolder(), "ann.vcf", cardOfTexts("ann", conflict.onPhone));
    ASSERT_NO_THROW(sync->mustSync("phone"));

    // contactbook sync; vdirsyncer sync; contactbook sync.
    const proc::Run written = bookSync();
    ASSERT_TRUE(written.status && written.status->isExit(0)) << written.err;
    ASSERT_EQ(folderTexts(bookFolder()),
              (std::vector<std::string>{conflict.onBookSide, "Bob|Ray|5550102"}));
    const proc::Run resolved = sync->sync("book");
    ASSERT_TRUE(resolved.status.has_value());
    EXPECT_TRUE(resolved.status->isExit(0)) << *resolved.status << resolved.err;
    expectNamed(resolved, conflict.named);
    const proc::Run taken = bookSync();
    ASSERT_TRUE(taken.status && taken.status->isExit(0)) << taken.err;
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({conflict.merged, "Bob|Ray|5550102"});
    EXPECT_EQ(cardsByUid(bookFolder()).at("ann").file, bookFile);
}

const CardConflict BOOK_CONFLICTS[] = {
    {"different fields: both kept", "Anne|Lee|5550101", "Ann|Lee|5550199", "Anne|Lee|5550199", ""},
    {"the same field: the server's kept, the book's named", "Anne|Lee|5550101", "Annie|Lee|5550101",
     "Annie|Lee|5550101", "its first name \"Anne\" is not kept"},
};

INSTANTIATE_TEST_SUITE_P(Conflicts, ServerBookConflictTest, ::testing::ValuesIn(BOOK_CONFLICTS));

// The user's round at the book (its sync, vdirsyncer, its sync again) after each change on
// the phone, and the phone's own vdirsyncer after each change in the book.
TEST_F(ServerSyncTest, ACardAddedEditedAndDeletedOnThePhoneShowsInTheBook) {
    dir.writeFile("phone/ann.vcf", cellCard("ann", "Ann", "Lee", "5550101"));
    dir.writeFile("phone/bob.vcf", cellCard("bob", "Bob", "Ray", "5550102"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    syncTheBook();
    expectEverywhere({"Ann|Lee|5550101", "Bob|Ray|5550102"});

    replaceCard(phoneFolder(), "ann.vcf", cellCard("ann", "Anne", "Lee", "5550199"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    syncTheBook();
    expectEverywhere({"Anne|Lee|5550199", "Bob|Ray|5550102"});

    std::filesystem::remove(phoneFolder() + "/bob.vcf");
    ASSERT_NO_THROW(sync->mustSync("phone"));
    syncTheBook();
    expectEverywhere({"Anne|Lee|5550199"});
}

TEST_F(ServerSyncTest, AContactAddedEditedAndDeletedInTheBookShowsOnThePhone) {
    writeBook(dir, {{1, "Ann|Lee|5550101"}, {2, "Bob|Ray|5550102"}});
    syncTheBook();
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({"Ann|Lee|5550101", "Bob|Ray|5550102"});

    editBook("Ann|", "Anne|Lee|5550199");
    syncTheBook();
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({"Anne|Lee|5550199", "Bob|Ray|5550102"});

    deleteFromBook("Bob|");
    syncTheBook();
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({"Anne|Lee|5550199"});
}

// The book shows three fields of a card that holds many more; its edit of the name and the
// mobile reaches the phone with every other property and value still there.
TEST_F(ServerSyncTest, TheBooksEditOfNameAndMobileKeepsEveryOtherPropertyOnThePhone) {
    dir.writeFile("phone/phone-card-1.vcf", RICH_CARD);
    ASSERT_NO_THROW(sync->mustSync("phone"));
    syncTheBook();
    auto lines = bookLines(dir);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.begin()->second, "Ann|Lee|+44 7700 900123");
    lines.begin()->second = "Annie|Leigh|+44 7700 900999";
    writeBook(dir, lines);
    syncTheBook();
    ASSERT_NO_THROW(sync->mustSync("phone"));

    const auto phone = cardsByUid(phoneFolder());
    ASSERT_EQ(phone.size(), 1u);
    std::vector<std::string> expected = cardProperties(RICH_CARD);
    // Only the name's two parts, the full name and the mobile change.
    const std::map<std::string, std::string> changed = {
        {"N:Lee;Ann;Marie;Dr.;", "N:Leigh;Annie;Marie;Dr.;"},
        {"FN:Ann Lee", "FN:" + onlyValue(phone.begin()->second.properties, "FN")},
        {"TEL;TYPE=CELL:+44 7700 900123", "TEL;TYPE=CELL:+44 7700 900999"},
    };
    for (auto& property : expected) {
        if (changed.contains(property)) {
            property = changed.at(property);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(phone.begin()->second.properties, expected) << phone.begin()->second.bytes;
    EXPECT_NE(onlyValue(phone.begin()->second.properties, "FN").find("Annie"), std::string::npos);
}

// A contact changed on both sides between two syncs: fields changed on one side only are
// all taken; a field changed on both to different values takes the card's, and the book's
// is named so that it is not lost unseen.
TEST_F(ServerSyncTest, ChangesOnBothSidesAreMergedFieldByField) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    replaceCard(phoneFolder(), "ann.vcf", cellCard("ann", "Ann", "Lee", "5550199"));
    replaceCard(phoneFolder(), "bob.vcf", cellCard("bob", "Bob", "Ray", "5550177"));
    editBook("Ann|", "Anne|Lee|5550101");
    editBook("Bob|", "Bob|Ray|5550188");

    const proc::Run merged = mergeAtTheBook();
    ASSERT_TRUE(merged.status && merged.status->isExit(0)) << merged.err;
    expectEverywhere({"Anne|Lee|5550199", "Bob|Ray|5550177"});
    EXPECT_NE(merged.err.find("5550188"), std::string::npos) << merged.err;
    EXPECT_EQ(merged.err.find("5550101"), std::string::npos) << merged.err;
}

// A contact deleted on one side and changed on the other comes back changed: a card
// deleted on the phone is written again with its UID, a contact deleted in the book is
// added again from its card.
TEST_F(ServerSyncTest, ADeletionOnOneSideGivesWayToAnEditOnTheOther) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    std::filesystem::remove(phoneFolder() + "/ann.vcf");
    editBook("Ann|", "Anne|Lee|5550101");
    replaceCard(phoneFolder(), "bob.vcf", cellCard("bob", "Robert", "Ray", "5550102"));
    deleteFromBook("Bob|");

    const proc::Run merged = mergeAtTheBook();
    ASSERT_TRUE(merged.status && merged.status->isExit(0)) << merged.err;
    expectEverywhere({"Anne|Lee|5550101", "Robert|Ray|5550102"});
    EXPECT_TRUE(cardsByUid(phoneFolder()).contains("ann"));
    EXPECT_TRUE(cardsByUid(phoneFolder()).contains("bob"));
}

// Two books of the same contacts with the same ids, each linked to a folder of its own,
// give their cards UIDs of their own: the two folders may go to one server.
TEST_F(ServerSyncTest, TwoBooksWithTheSameIdsNeverShareAUid) {
    const std::string book = "1|Ann|Lee|5550101\r\n2|Bob|Ray|5550102\r\n";
    TempDir other;
    dir.writeFile(CONTACTS_FILE, book);
    other.writeFile(CONTACTS_FILE, book);
    std::filesystem::create_directories(other.file("cards"));
    const proc::Run first = bookSync();
    const proc::Run second =
        runPipedWith(CONTACTBOOK_BINARY, other.path(), {"sync", other.file("cards")}, 30s);
    ASSERT_TRUE(first.status && first.status->isExit(0)) << first.err;
    ASSERT_TRUE(second.status && second.status->isExit(0)) << second.err;

    const auto firstCards = cardsByUid(bookFolder());
    const auto secondCards = cardsByUid(other.file("cards"));
    ASSERT_EQ(firstCards.size(), 2u);
    ASSERT_EQ(secondCards.size(), 2u);
    for (const auto& [uid, card] : firstCards) {
        EXPECT_FALSE(secondCards.contains(uid)) << uid;
    }
}

// Files of the book's folder that no sync may link are each named and left alone; the good
// cards beside them are synced all the same, and the run ends with status 1.
TEST_F(ServerSyncTest, BadFilesAreNamedAndLeftWhileTheRestIsSynced) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    const std::string noUid =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Uid\r\nN:Uid;No;;;\r\n"
        "TEL;TYPE=CELL:5550103\r\nEND:VCARD\r\n";
    dir.writeFile("cards/no-uid.vcf", noUid);
    dir.writeFile("cards/twin-1.vcf", cellCard("twin", "Twin", "One", "5550104"));
    dir.writeFile("cards/twin-2.vcf", cellCard("twin", "Twin", "Two", "5550105"));
    dir.writeFile("cards/latin1.vcf", cellCard("latin1", "Ren\xe9", "Roy", "5550106"));
    dir.writeFile("cards/carl.vcf", cellCard("carl", "Carl", "Fox", "5550107"));
    editBook("Ann|", "Anne|Lee|5550101");

    const proc::Run run = bookSync();
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->isExit(1)) << *run.status << run.err;
    for (const char* name : {"no-uid.vcf", "twin-1.vcf", "twin-2.vcf", "latin1.vcf"}) {
        EXPECT_NE(run.err.find(name), std::string::npos) << name << "\n" << run.err;
    }
    EXPECT_EQ(run.err.find("carl.vcf"), std::string::npos) << run.err;
    EXPECT_EQ(bookTexts(dir), (std::vector<std::string>{"Anne|Lee|5550101", "Bob|Ray|5550102",
                                                        "Carl|Fox|5550107"}));
    // The files left alone are as they were.
    EXPECT_EQ(dir.readFile("cards/no-uid.vcf"), noUid);
    EXPECT_EQ(dir.readFile("cards/latin1.vcf"), cellCard("latin1", "Ren\xe9", "Roy", "5550106"));

    // Taken away, the rest reaches the phone.
    for (const char* name : {"no-uid.vcf", "twin-1.vcf", "twin-2.vcf", "latin1.vcf"}) {
        std::filesystem::remove(bookFolder() + "/" + name);
    }
    syncTheBook();
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({"Anne|Lee|5550101", "Bob|Ray|5550102", "Carl|Fox|5550107"});
}

// A card the book's user may not read, linked or new, is named and left as it is: the
// linked contact stays in the book, the new card adds none, the rest is synced, status 1;
// once it may be read, the next sync takes it in.
TEST_F(ServerSyncTest, AnUnreadableCardIsNamedAndLeftWhileTheRestIsSynced) {
    if (!other_user::possible()) {
        SKIP_UNLESS_REQUIRED() << "root reads every file: this needs root to run as another user";
        return;
    }
    // The other user keeps the book and its folder, and runs vdirsyncer; the phone's folder
    // is the test's, which that user may write too.
    bookOfTheOtherUser = true;
    for (const std::string& folder : {dir.path(), bookFolder(), phoneFolder()}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0) << folder;
    }
    configure("");
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    dir.writeFile("phone/carl.vcf", cellCard("carl", "Carl", "Fox", "5550103"));
    ASSERT_NO_THROW(sync->phoneToBook());
    const std::string bob = bookFolder() + "/" + cardsByUid(bookFolder()).at("bob").file;
    const std::string carl = bookFolder() + "/" + cardsByUid(bookFolder()).at("carl").file;
    for (const std::string& card : {bob, carl}) {
        ASSERT_EQ(::chmod(card.c_str(), 0), 0) << card;
    }
    editBook("Ann|", "Anne|Lee|5550101");

    const proc::Run run = bookSync();
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->isExit(1)) << *run.status << run.err;
    for (const std::string& card : {bob, carl}) {
        EXPECT_NE(run.err.find(std::filesystem::path(card).filename().string() +
                               ": it cannot be read; left alone"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(bookTexts(dir), (std::vector<std::string>{"Anne|Lee|5550101", "Bob|Ray|5550102"}))
        << run.err;
    // The book's edit reaches the phone; the cards left alone stay there as they were.
    ASSERT_NO_THROW(sync->mustSync("book"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    EXPECT_EQ(
        folderTexts(phoneFolder()),
        (std::vector<std::string>{"Anne|Lee|5550101", "Bob|Ray|5550102", "Carl|Fox|5550103"}));

    for (const std::string& card : {bob, carl}) {
        ASSERT_EQ(::chmod(card.c_str(), 0644), 0) << card;
    }
    const proc::Run readable = bookSync();
    ASSERT_TRUE(readable.status && readable.status->isExit(0)) << readable.err;
    ASSERT_NO_THROW(sync->mustSync("book"));
    ASSERT_NO_THROW(sync->mustSync("phone"));
    expectEverywhere({"Anne|Lee|5550101", "Bob|Ray|5550102", "Carl|Fox|5550103"});
}

// A folder gone, or one that lost every linked card (an unmounted disk, a phone that lost
// everything), changes nothing in the book and ends with status 1.
TEST_F(ServerSyncTest, AFolderGoneOrEmptiedChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(startWithAnnAndBob());
    const std::optional<std::string> book = dir.readFile(CONTACTS_FILE);
    std::filesystem::remove_all(bookFolder());
    const proc::Run gone = bookSync();
    ASSERT_TRUE(gone.status.has_value());
    EXPECT_TRUE(gone.status->isExit(1)) << *gone.status << gone.err;
    EXPECT_NE(gone.err.find(bookFolder()), std::string::npos) << gone.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book);

    std::filesystem::create_directories(bookFolder());
    const proc::Run emptied = bookSync();
    ASSERT_TRUE(emptied.status.has_value());
    EXPECT_TRUE(emptied.status->isExit(1)) << *emptied.status << emptied.err;
    EXPECT_NE(emptied.err.find(bookFolder() + " holds none of the 2 linked cards"),
              std::string::npos)
        << emptied.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book);
    EXPECT_TRUE(cardsByUid(bookFolder()).empty());
    // Nor does vdirsyncer carry the emptied folder on: the server and the phone keep both.
    const proc::Run carried = sync->sync("book");
    ASSERT_TRUE(carried.status.has_value());
    EXPECT_FALSE(carried.status->isExit(0)) << carried.err;
    ASSERT_NO_THROW(sync->mustSync("phone"));
    for (const std::string& folder : {server->bookStorage(), phoneFolder()}) {
        EXPECT_EQ(folderTexts(folder),
                  (std::vector<std::string>{"Ann|Lee|5550101", "Bob|Ray|5550102"}))
            << folder;
    }
}

size_t cardFilesIn(const std::string& folder) {
    size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        count += entry.path().extension() == ".vcf" ? 1 : 0;
    }
    return count;
}

// The first link of a book killed with SIGKILL at many moments, round after round: the
// book stays whole, no card is half-written, and once a run ends by itself every contact
// has exactly one card, however many runs were cut off before.
TEST_F(ServerSyncTest, AFirstLinkKilledAtAnyMomentLeavesNothingHalfWrittenOrDoubled) {
    constexpr int CONTACTS = 200;
    std::string book;
    std::vector<std::string> texts;
    for (int i = 1; i <= CONTACTS; ++i) {
        const std::string n = std::to_string(i);
        book += contactLine(i, "First" + n, "Last" + n, "555" + std::string(4 - n.size(), '0') + n);
        texts.push_back("First" + n + "|Last" + n + "|555" + std::string(4 - n.size(), '0') + n);
    }
    std::sort(texts.begin(), texts.end());
    dir.writeFile(CONTACTS_FILE, book);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int cut = 0;
    for (int round = 0; round < 15; ++round) {
        // The moment: once the folder holds more cards than now, before it holds them all.
        const size_t now = cardFilesIn(bookFolder());
        if (now >= CONTACTS) {
            break;
        }
        const size_t cards = std::uniform_int_distribution<size_t>(now, CONTACTS - 1)(random);
        proc::Launch launch;
        launch.argv = {CONTACTBOOK_BINARY, "sync", bookFolder()};
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        launch.in = launch.out = launch.err = proc::NULL_DEVICE;
        proc::Child child(launch);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (child.running() && cardFilesIn(bookFolder()) < cards &&
               std::chrono::steady_clock::now() < deadline) {
            ::poll(nullptr, 0, 1);
        }
        cut += child.running() ? 1 : 0;
        child.kill(SIGKILL);
        ASSERT_TRUE(child.waitForExit(10s).has_value());

        EXPECT_EQ(dir.readFile(CONTACTS_FILE), book) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(bookFolder())) {
            if (entry.path().extension() != ".vcf") {
                continue;
            }
            const std::string bytes = *dir.readFile("cards/" + entry.path().filename().string());
            EXPECT_TRUE(bytes.starts_with("BEGIN:VCARD\r\n") && bytes.ends_with("END:VCARD\r\n"))
                << entry.path() << " in round " << round << ":\n"
                << bytes;
        }
    }
    // Writing a card costs a forced write to disk, so the runs are long enough to be cut.
    EXPECT_GT(cut, 0);
    const proc::Run last = bookSync();
    ASSERT_TRUE(last.status && last.status->isExit(0)) << last.err;
    EXPECT_EQ(cardFilesIn(bookFolder()), size_t{CONTACTS});
    EXPECT_EQ(folderTexts(bookFolder()), texts);
    EXPECT_EQ(bookTexts(dir), texts);
    // And a further run finds nothing to do.
    const auto before = cardsByUid(bookFolder());
    const proc::Run again = bookSync();
    ASSERT_TRUE(again.status && again.status->isExit(0)) << again.err;
    EXPECT_EQ(cardsByUid(bookFolder()).size(), before.size());
}

}  // namespace
}  // namespace e2e
