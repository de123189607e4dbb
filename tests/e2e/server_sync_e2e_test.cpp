// The real parts a user puts around the book: a Radicale server holding the address book,
// vdirsyncer keeping the book's folder and a second folder, the phone, in step with it.
#include <gtest/gtest.h>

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
        sync = std::make_unique<Vdirsyncer>(VdirsyncerSetup{
            .folder = dir.file("vdirsyncer"),
            .bookFolder = bookFolder(),
            .phoneFolder = phoneFolder(),
            .serverUrl = server->bookUrl(),
            .conflictResolution = "",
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

}  // namespace
}  // namespace e2e
