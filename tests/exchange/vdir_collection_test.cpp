// The vdir's rules over listings: which files are cards, a folder of collections, the
// unreadable cards named; the hash of a card's bytes; and when a card file counts as changed
// since the link saw it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "exchange/vdir_collection.h"

namespace {

// A file name and whether it counts as a card.
struct NameCase {
    const char* name;
    bool card;
};

class CardFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CardFileNameTest, OnlyAVcfFileIsACard) {
    // The name is streamed because these tests are told apart by number only: names with dots, or
    // an empty one, cannot be part of a gtest name.
    EXPECT_EQ(isCardFileName(GetParam().name), GetParam().card) << GetParam().name;
}

// The name must end in ".vcf" in small letters and have something before it, so ".vcf" alone is no
// card while ".hidden.vcf" is. A temporary file such as ".a.vcf.123.tmp" fails on its ending,
// although ".vcf" stands inside it.
INSTANTIATE_TEST_SUITE_P(
    Names, CardFileNameTest,
    ::testing::Values(NameCase{"3f2a-11.vcf", true}, NameCase{"a.b.vcf", true},
                      NameCase{".hidden.vcf", true}, NameCase{"a.vcf.tmp", false},
                      NameCase{".a.vcf.123.tmp", false}, NameCase{"displayname", false},
                      NameCase{"color", false}, NameCase{".vcf", false}, NameCase{"a.VCF", false},
                      NameCase{"a.vcard", false}, NameCase{"avcf", false}, NameCase{"", false}));

// A listed file whose size is the length of its name. That gives a cheap mark which the collection
// test can work out again from the name, to see that each card kept its own identity.
FolderFile file(const std::string& name, bool readable = true) {
    FolderFile made;
    made.name = name;
    made.readable = readable;
    made.identity.exists = true;
    made.identity.size = name.size();
    return made;
}

// Reduces files to their names in the same order, so a row can write its expected cards as plain
// strings and a mismatch prints readably.
std::vector<std::string> namesOf(const std::vector<FolderFile>& files) {
    std::vector<std::string> names;
    for (const FolderFile& f : files) {
        names.push_back(f.name);
    }
    return names;
}

struct CollectionCase {
    const char* name;
    // Written in the rows as state, reason, files and then the folders found beside them.
    FolderListing listing;
    std::vector<std::string> cards;
    // Only files named as cards appear here; an unreadable file of another name is passed over in
    // silence.
    std::vector<std::string> unreadable;
    // Filled only when the folder holds no card file of its own.
    std::vector<std::string> collections;
};

class VdirCollectionTest : public ::testing::TestWithParam<CollectionCase> {};

TEST_P(VdirCollectionTest, KeepsTheCardsAndNamesWhatItCannotTake) {
    const CollectionCase& c = GetParam();
    const VdirCollection collection = vdirCollectionOf(c.listing);
    // State and reason are handed through unchanged, so a caller can tell a folder that is gone or
    // unreadable from one that is merely empty.
    EXPECT_EQ(collection.state, c.listing.state);
    EXPECT_EQ(collection.reason, c.listing.reason);
    EXPECT_EQ(namesOf(collection.cards), c.cards);
    EXPECT_EQ(collection.unreadable, c.unreadable);
    EXPECT_EQ(collection.collections, c.collections);
    for (const FolderFile& card : collection.cards) {
        EXPECT_EQ(card.identity.size, card.name.size());  // the listing's identity, kept
    }
}

// Subfolders count as collections only where no card lies beside them. "displayname" does not
// stand in the way, but "a.vcf" does, even when it cannot be read: otherwise one unreadable card
// would turn a folder of cards into a folder of collections.
INSTANTIATE_TEST_SUITE_P(
    Folders, VdirCollectionTest,
    ::testing::Values(
        CollectionCase{"Empty", {}, {}, {}, {}},
        CollectionCase{"CardsAmongOtherFiles",
                       {FolderState::Listed,
                        "",
                        {file(".a.vcf.9.tmp"), file("a.vcf"), file("b.vcf"), file("color"),
                         file("displayname"), file("notes.txt")},
                        {}},
                       {"a.vcf", "b.vcf"},
                       {},
                       {}},
        CollectionCase{"AnUnreadableCardIsNamed",
                       {FolderState::Listed, "", {file("a.vcf"), file("b.vcf", false)}, {}},
                       {"a.vcf"},
                       {"b.vcf"},
                       {}},
        CollectionCase{"AnUnreadableFileThatIsNoCardIsPassedOver",
                       {FolderState::Listed, "", {file("color", false)}, {}},
                       {},
                       {},
                       {}},
        CollectionCase{"CollectionsInsteadOfCards",
                       {FolderState::Listed, "", {file("displayname")}, {"family", "work"}},
                       {},
                       {},
                       {"family", "work"}},
        CollectionCase{"AFolderBesideCardsIsNoCollection",
                       {FolderState::Listed, "", {file("a.vcf")}, {"old"}},
                       {"a.vcf"},
                       {},
                       {}},
        CollectionCase{"AFolderBesideAnUnreadableCardIsNoCollection",
                       {FolderState::Listed, "", {file("a.vcf", false)}, {"old"}},
                       {},
                       {"a.vcf"},
                       {}},
        CollectionCase{
            "Gone", {FolderState::Gone, "No such file or directory", {}, {}}, {}, {}, {}},
        CollectionCase{
            "Unreadable", {FolderState::Unreadable, "Permission denied", {}, {}}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<CollectionCase>& row) {
        return std::string(row.param.name);
    });

// ---- The hash

TEST(CardHashTest, EveryByteAndTheLengthCount) {
    // 70 bytes: two full rounds of the four lanes, 32 bytes each, and a tail of 6, so the loops
    // below reach both parts of the hash.
    const std::string card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n";
    // Every hash made below goes into this one set, and insert() tells whether it was new. Each
    // variant is thus compared with all earlier ones and not just with the original.
    std::set<std::uint64_t> seen{cardHashOf(card)};
    // One bit changed anywhere, at every place of the four lanes and of the tail.
    for (std::size_t at = 0; at < card.size(); ++at) {
        // The lowest and the highest bit of a byte; the highest would show a mix-up of signed and
        // unsigned chars.
        for (const unsigned char bit : {0x01, 0x80}) {
            std::string changed = card;
            changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) ^ bit);
            EXPECT_TRUE(seen.insert(cardHashOf(changed)).second) << "byte " << at;
        }
    }
    // Every cut of it, and zero bytes added: the length tells them apart.
    for (std::size_t length = 0; length < card.size(); ++length) {
        // Starts at length 0, so the empty input needs a hash of its own too.
        EXPECT_TRUE(seen.insert(cardHashOf(card.substr(0, length))).second) << length;
    }
    // Up to 39 zeros bring the length from 71 to 109, past 96, where a third round of 32 bytes is
    // full. Zeros are the hard case, as a tail padded with zeros would look the same without the
    // length.
    for (std::size_t zeros = 1; zeros < 40; ++zeros) {
        EXPECT_TRUE(seen.insert(cardHashOf(card + std::string(zeros, '\0'))).second) << zeros;
    }
    // A copy at another address must give the same hash: only the bytes may count.
    EXPECT_EQ(cardHashOf(std::string(card)), cardHashOf(card));
}

TEST(CardHashTest, TwoBytesSwappedDiffer) {
    // Places 3 and 11 are eight bytes apart, the same place in two neighbouring lanes. A hash that
    // merely added up its lanes would not see the swap.
    std::string a(64, 'a');
    std::string b = a;
    a[3] = 'x';
    a[11] = 'y';
    b[3] = 'y';
    b[11] = 'x';
    EXPECT_NE(cardHashOf(a), cardHashOf(b));
}

TEST(CardHashTest, HighBitsMoveWithSmallChanges) {
    // A hash kept in the link is compared whole; its high half must change too.
    std::set<std::uint64_t> highHalves;
    // One byte is the shortest input with content, so little is there to spread: all 256 values
    // must still give different upper 32 bits.
    for (int i = 0; i < 256; ++i) {
        highHalves.insert(cardHashOf(std::string(1, static_cast<char>(i))) >> 32);
    }
    EXPECT_EQ(highHalves.size(), 256u);
}

TEST(CardHashTest, OneBitChangedTurnsAboutHalfOfEveryBitOfTheHash) {
    // Every bit of every byte of a card flipped in turn: each bit of the hash must turn in
    // about half of those changes, so that no part of the hash hangs on a few bytes only.
    // 32 bytes fill the four lanes once and leave no tail; 100 leave a tail of 4.
    std::string lines;
    // Each line is 30 bytes and ends in its own number, so the text does not simply repeat; four
    // lines pass the 100 bytes needed.
    for (int i = 0; lines.size() < 100; ++i) {
        lines += "TEL;TYPE=CELL:+44 20 7946 0" + std::to_string(i) + "\r\n";
    }
    for (const std::size_t length : {32u, 100u}) {
        const std::string card = lines.substr(0, length);
        const std::uint64_t original = cardHashOf(card);
        // For each bit of the hash, in how many of the changes it turned.
        std::vector<int> turned(64, 0);
        int changes = 0;
        for (std::size_t at = 0; at < card.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string changed = card;
                changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
                const std::uint64_t difference = cardHashOf(changed) ^ original;
                for (std::size_t out = 0; out < 64; ++out) {
                    // The XOR above leaves a 1 where the two hashes differ, so this adds 1 for
                    // each output bit that turned.
                    turned[out] += static_cast<int>((difference >> out) & 1);
                }
                ++changes;
            }
        }
        for (std::size_t out = 0; out < 64; ++out) {
            const double share = static_cast<double>(turned[out]) / changes;
            // 32 bytes make 256 changes, so each bit must turn in 103 to 153 of them; 100 bytes
            // make 800, so in 321 to 479. The margin leaves room for the scatter of so few
            // samples.
            EXPECT_GT(share, 0.4) << "bit " << out << " of a hash of " << length << " bytes";
            EXPECT_LT(share, 0.6) << "bit " << out << " of a hash of " << length << " bytes";
        }
    }
}

// ---- Changed since the link saw it

LinkedCard seen(const FileIdentity& identity, const std::string& bytes) {
    LinkedCard linked;
    linked.uid = "u";
    linked.fileName = "u.vcf";
    noteCardFile(linked, identity, bytes);
    return linked;
}

TEST(CardChangeTest, TheTimeInodeAndSizeTellWhetherToRead) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = 8;
    identity.inode = 41;
    identity.size = 120;
    identity.modifiedSeconds = 1700000000;
    identity.modifiedNanoseconds = 5;
    const LinkedCard linked = seen(identity, "card");
    EXPECT_FALSE(cardFileMayHaveChanged(linked, identity));
    FileIdentity otherDevice = identity;
    otherDevice.device = 9;  // a remount: the same file
    EXPECT_FALSE(cardFileMayHaveChanged(linked, otherDevice));
    // The unary plus turns each lambda into a plain function pointer. Every lambda has a type of
    // its own, and without a common one the braced list could not be deduced.
    for (const auto change :
         {+[](FileIdentity& i) { i.inode += 1; }, +[](FileIdentity& i) { i.size += 1; },
          +[](FileIdentity& i) { i.modifiedSeconds += 1; },
          +[](FileIdentity& i) { i.modifiedNanoseconds += 1; },
          +[](FileIdentity& i) { i.exists = false; }}) {
        // A fresh copy each time, so that exactly one field differs and each is shown to be enough
        // alone. A file that no longer exists counts as changed too.
        FileIdentity now = identity;
        change(now);
        EXPECT_TRUE(cardFileMayHaveChanged(linked, now));
    }
}

TEST(CardChangeTest, AFileReadAgainCountsAsChangedOnlyWhenItsBytesDiffer) {
    FileIdentity identity;
    identity.exists = true;
    identity.inode = 41;
    const LinkedCard linked = seen(identity, "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
    // This second check goes by the bytes alone: a file that was touched or written again with the
    // same content is no change.
    EXPECT_FALSE(cardBytesChanged(linked, "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n"));
    EXPECT_TRUE(cardBytesChanged(linked, "BEGIN:VCARD\r\nFN:Anne\r\nEND:VCARD\r\n"));
    // The record must hold the very inode and hash of the file it was made from, as later
    // comparisons rest on them.
    EXPECT_EQ(linked.inode, 41u);
    EXPECT_EQ(linked.hash, cardHashOf("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n"));
}

}  // namespace
