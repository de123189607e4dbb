// A large vCard input cut at its cards and read in parts side by side: wherever the cuts
// fall, the contacts, their lines and the report are those of one read of the whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange/vcard_reader.h"
#include "exchange_test_values.h"
#include "store/contact_table.h"

using exchange_test::expectSameReadInParts;
using exchange_test::rangeSourceOf;
using exchange_test::Read;
using exchange_test::readWith;

namespace {

std::string plainCard(int n) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Family" + std::to_string(n) + ";Given" +
           std::to_string(n) + ";;;\r\nTEL;TYPE=CELL:555-" + std::to_string(1000 + n) +
           "\r\nEND:VCARD\r\n";
}

struct CutCase {
    const char* name;
    // Stands between plain cards, over and over, so that the cuts of some part count fall
    // right before it, inside it and right after it.
    std::string block;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class VcardParts : public ::testing::TestWithParam<CutCase> {};

TEST_P(VcardParts, GiveWhatTheWholeGives) {
    std::string bytes = "\xEF\xBB\xBF";  // a byte order mark, which only the first part has
    for (int n = 0; n < 12; ++n) {
        bytes += plainCard(n) + GetParam().block;
    }
    bytes += plainCard(99);
    const Read whole = readWith(
        [&bytes](const ImportedContactVisitor& visit) { return readVcardContacts(bytes, visit); });
    ASSERT_GE(whole.contacts.size(), 13u);
    // Enough parts that a cut falls at every card's start for some count.
    expectSameReadInParts(bytes, whole, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, VcardParts,
    ::testing::Values(
        CutCase{"PlainCardsAlone", ""},
        // The BEGIN:VCARD of the nested card stands at the start of a line: a cut there
        // would read it as a card of its own.
        CutCase{"AgentCardNestedInACard",
                "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Big\r\nAGENT:\r\nBEGIN:VCARD\r\n"
                "VERSION:2.1\r\nN:Agent;Secret\r\nTEL;CELL:555-0007\r\nEND:VCARD\r\n"
                "TEL;CELL:555-0001\r\nEND:VCARD\r\n"},
        // The cut falls inside the nested card, at a card nested in that one.
        CutCase{"CardNestedInAnAgentCard",
                "BEGIN:VCARD\r\nN:Boss;Big\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Secret\r\n"
                "BEGIN:VCARD\r\nN:Deep;Down\r\nEND:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n"},
        CutCase{"AgentCardRightAfterTheAgentLine",
                "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Big\r\nAGENT:\r\nBEGIN:VCARD\r\n"
                "N:Agent;Secret\r\nEND:VCARD\r\nEND:VCARD\r\n"},
        // A soft line break carries the value on into a line that reads BEGIN:VCARD.
        CutCase{"QuotedPrintableGoingOnIntoABeginLine",
                "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Soft;Br=\r\n"
                "BEGIN:VCARD\r\nTEL;CELL:555-0002\r\nEND:VCARD\r\n"},
        CutCase{"CardWithoutItsEnd", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Open;Left\r\n"},
        CutCase{"BrokenCardWithoutItsEnd",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Open;Left\r\n"
                "no colon here\r\n"},
        CutCase{"LinesOutsideCards", "stray line\r\nanother stray line\r\n"},
        CutCase{"AddressBookAroundCards", "END:VADDRESSBOOK\r\nBEGIN:VADDRESSBOOK\r\n"},
        // Not a card's start: the line goes on after the fold, inside a card left open or
        // among lines outside cards.
        CutCase{"FoldedBeginLineInAnOpenCard",
                "BEGIN:VCARD\r\nN:Open;Left\r\nBEGIN:VCARD\r\n"
                " X\r\nTEL:555-0004\r\nEND:VCARD\r\n"},
        CutCase{"FoldedBeginLineAfterStrayLines",
                "stray line\r\nBEGIN:VCARD\r\n\tX\r\nN:Not;Begun\r\nEND:VCARD\r\n"},
        CutCase{"LineFeedsAlone", "BEGIN:VCARD\nN:Unix;Line\nTEL:555-0003\nEND:VCARD\n"},
        CutCase{"GroupCard",
                "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Friends\r\n"
                "END:VCARD\r\n"}));

// Of many unusable cards the first UNUSABLE_ENTRIES_KEPT are kept and the rest counted,
// read whole or in parts: the parts after the first hundred keep nothing and still count.
TEST(VcardPartsReading, KeepTheFirstUnusableCardsAndCountThemAll) {
    std::string bytes;
    for (int n = 0; n < 250; ++n) {
        bytes += plainCard(n) + "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nothing\r\nEND:VCARD\r\n";
    }
    const Read whole = readWith(
        [&bytes](const ImportedContactVisitor& visit) { return readVcardContacts(bytes, visit); });
    EXPECT_EQ(whole.contacts.size(), 250u);
    EXPECT_EQ(whole.report.unusableCount, 250u);
    ASSERT_EQ(whole.report.unusable.size(), UNUSABLE_ENTRIES_KEPT);
    for (std::size_t i = 0; i < whole.report.unusable.size(); ++i) {
        // Each plain card takes 5 lines, each empty one 4: the i-th empty card starts there.
        EXPECT_EQ(whole.report.unusable[i].line, 9 * i + 6);
    }
    expectSameReadInParts(bytes, whole);
}

// The parts really are read apart: reads start at cards' starts past the first.
TEST(VcardPartsReading, ReadsFromCardsStartsSideBySide) {
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        bytes += plainCard(n);
    }
    // Noted from several threads at once: each read takes the next place.
    std::vector<std::uint64_t> offsets(100000, 0);
    std::atomic<std::size_t> reads{0};
    const RangeSource bytesAt = rangeSourceOf(bytes);
    const RangeSource watched = [&](std::uint64_t offset, char* into, std::size_t room) {
        offsets.at(reads++) = offset;
        return bytesAt(offset, into, room);
    };
    ImportReport report;
    std::size_t contacts = 0;
    ASSERT_TRUE(readVcardContactsInParts(
        watched, bytes.size(), 4, 64, [&contacts](const ImportedContact&) { ++contacts; }, report));
    EXPECT_EQ(contacts, 40u);
    offsets.resize(reads.load());
    std::size_t cardStarts = 0;
    for (const std::uint64_t offset : offsets) {
        cardStarts += offset > 0 && bytes.compare(offset, 11, "BEGIN:VCARD") == 0 ? 1 : 0;
    }
    EXPECT_GE(cardStarts, 3u);  // one for each part after the first
}

TEST(VcardPartsReading, AFailedReadOfAnyPartFailsTheWhole) {
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        bytes += plainCard(n);
    }
    const RangeSource bytesAt = rangeSourceOf(bytes);
    for (const std::uint64_t failingFrom : {bytes.size() / 3, bytes.size() - 10}) {
        const RangeSource failing = [&](std::uint64_t offset, char* into,
                                        std::size_t room) -> long long {
            if (offset + room > failingFrom && offset < bytes.size()) {
                return -1;
            }
            return bytesAt(offset, into, room);
        };
        ImportReport report;
        EXPECT_FALSE(readVcardContactsInParts(
            failing, bytes.size(), 4, 64, [](const ImportedContact&) {}, report))
            << failingFrom;
    }
}

// An input under two parts' size is read in one piece, the first window of it at once: a
// read that fails there, or in what comes after the first window, fails the whole, a vCard
// input and a CSV one alike, however many threads are offered.
TEST(VcardPartsReading, AFailedReadOfAnInputReadInOnePieceFailsTheWhole) {
    std::string vcard;
    for (int n = 0; vcard.size() < VCARD_WINDOW_BYTES + VCARD_WINDOW_BYTES / 2; ++n) {
        vcard += plainCard(n);
    }
    std::string csv = "First Name,Last Name,Mobile Phone\r\n";
    for (int n = 0; csv.size() < VCARD_WINDOW_BYTES + VCARD_WINDOW_BYTES / 2; ++n) {
        csv += "Given" + std::to_string(n) + ",Family,555-" + std::to_string(n) + "\r\n";
    }
    ASSERT_LT(vcard.size(), 2 * VCARD_PART_MINIMUM_BYTES);
    ASSERT_LT(csv.size(), 2 * VCARD_PART_MINIMUM_BYTES);
    for (const std::string* input : {&vcard, &csv}) {
        const RangeSource bytesAt = rangeSourceOf(*input);
        for (const std::uint64_t failingFrom : {std::uint64_t{0}, std::uint64_t{VCARD_WINDOW_BYTES},
                                                std::uint64_t{input->size() - 10}}) {
            const RangeSource failing = [&](std::uint64_t offset, char* into,
                                            std::size_t room) -> long long {
                if (offset + room > failingFrom && offset < input->size()) {
                    return -1;
                }
                return bytesAt(offset, into, room);
            };
            for (const std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
                const std::string how =
                    (input == &vcard ? "vCard" : "CSV") + std::string(" failing from ") +
                    std::to_string(failingFrom) + ", " + std::to_string(threads) + " threads";
                ImportReport report;
                EXPECT_FALSE(readContactsExchangeInParts(
                    failing, input->size(), threads, [](const ImportedContact&) {}, report))
                    << how;
                ContactTable table;
                EXPECT_FALSE(
                    readContactsExchangeInPartsInto(failing, input->size(), threads, table, report))
                    << how << ", into a table";
            }
        }
        // Without the failure the same input reads whole.
        ImportReport report;
        std::size_t read = 0;
        EXPECT_TRUE(readContactsExchangeInParts(
            bytesAt, input->size(), 8, [&read](const ImportedContact&) { ++read; }, report));
        EXPECT_GT(read, 10000u);
    }
}

// A large input goes to the parts reader, a small one or a CSV input to the reader of one
// piece; either way every contact comes, handed over or kept in a table.
TEST(VcardPartsReading, ChoosesPartsOnlyForALargeVcardInput) {
    std::string large;
    for (int n = 0; large.size() < 3 * VCARD_PART_MINIMUM_BYTES; ++n) {
        large += plainCard(n);
    }
    const std::string csv = "First Name,Last Name,Mobile Phone\r\nAda,Lovelace,555-0100\r\n";
    for (const std::string* input : std::vector<const std::string*>{&large, &csv}) {
        const Read whole = readWith([input](const ImportedContactVisitor& visit) {
            return readContactsExchange(*input, visit);
        });
        for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
            const Read read = readWith([&](const ImportedContactVisitor& visit) {
                ImportReport report;
                EXPECT_TRUE(readContactsExchangeInParts(rangeSourceOf(*input), input->size(),
                                                        threads, visit, report));
                return report;
            });
            exchange_test::expectSameRead(whole, read, std::to_string(threads) + " threads");
            ContactTable table;
            ImportReport report;
            EXPECT_TRUE(readContactsExchangeInPartsInto(rangeSourceOf(*input), input->size(),
                                                        threads, table, report));
            std::vector<exchange_test::Texts> kept;
            for (std::size_t i = 0; i < table.size(); ++i) {
                kept.push_back({std::string(table.firstName(i)), std::string(table.lastName(i)),
                                std::string(table.mobile(i))});
            }
            EXPECT_EQ(kept, whole.contacts) << threads << " threads, into a table";
            EXPECT_EQ(report.contactsRead, whole.report.contactsRead);
            EXPECT_EQ(report.format, whole.report.format);
        }
    }
}

}  // namespace
