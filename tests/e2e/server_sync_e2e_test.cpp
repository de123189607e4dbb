// The real parts a user puts around the book: a Radicale server holding the address book,
// vdirsyncer keeping the book's folder and a second folder, the phone, in step with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "card_properties.h"
#include "card_server.h"
#include "required_tests.h"
#include "temp_dir.h"
#include "vdirsyncer_pairs.h"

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
        });
    }

    std::string bookFolder() const { return dir.file("cards"); }
    std::string phoneFolder() const { return dir.file("phone"); }

    TempDir dir;
    std::unique_ptr<CardServer> server;
    std::unique_ptr<Vdirsyncer> sync;
};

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

}  // namespace
}  // namespace e2e
