// The link file: its lines for any texts (bars, tabs, line ends, escapes, letters beyond
// ASCII) read back as written; every kind of damage reported with its line, never taken for
// an empty link; and the file beside the book, read, replaced and removed. Portable: it runs
// under wine too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "store/link_file.h"
#include "system/durable_file.h"

namespace {

namespace fs = std::filesystem;

// Tests the link format in memory first and the link file on disk after that. Some helpers build
// links as structures and others build lines as raw text, so encodeBookLink and decodeBookLink are
// checked against each other and also against bytes spelled out by hand. The damage table gives
// decodeBookLink one spoiled text per case and expects the number of the bad line and no cards.
// The last tests work in a temporary folder with a book in it, where readBookLink has to tell a
// link that was read from a missing, a damaged and an unreadable one.
LinkedCard linkedCard(std::int32_t id, std::string uid, ContactTexts agreed,
                      ContactTexts othersWrote) {
    LinkedCard card;
    card.id = id;
    // The file name is built before uid is moved from on the next line; the other way round it
    // could come out as ".vcf" alone.
    card.fileName = uid + ".vcf";
    card.uid = std::move(uid);
    card.agreed = std::move(agreed);
    card.othersWrote = std::move(othersWrote);
    card.modifiedSeconds = 1700000000 + static_cast<std::int64_t>(id);
    card.modifiedNanoseconds = 999999999;
    // Close to the top of the unsigned 64-bit range: id 1 gives 0xFFFFFFFFFFFFFFFE, which a reader
    // going through a signed 64-bit number could not hold.
    card.inode = 0xFFFFFFFFFFFFFFFFull - static_cast<std::uint64_t>(id);
    card.size = 312;
    // The product may pass 64 bits and then wraps, which is well defined for unsigned numbers. Id
    // 1 gives 0123456789ABCDEF, with a leading zero that the written form has to keep; id 333
    // already wraps.
    card.hash = 0x0123456789ABCDEFull * static_cast<std::uint64_t>(id);
    return card;
}

// Each card brings texts that could upset the format: a bar in a uid, letters beyond ASCII, tabs
// and line ends, control bytes, and empty fields. The text "%41|%7C" already looks escaped and
// must come back as those same characters, not as "A||". Tests rely on there being four cards, in
// this order.
BookLink sampleLink() {
    BookLink link;
    link.folder = "/home/ann/.contacts/phone|book 100%";
    link.cards = {
        linkedCard(1, "3f2a9c1e-0000-4000-8000-000000000001", {"Ann", "Lee", "5550101"},
                   {"Ann", "Lee", "5550101"}),
        linkedCard(22, "urn:uuid:a|b", {"Zoë", "O'Brien-Łukasz", "-"},
                   {"Zoe", "O'Brien", "+48 600 100 200"}),
        linkedCard(333, "tabs", {"first\tname", "last\r\nname", "%41|%7C\x01\x7f"},
                   {"%|\n", "\t", ""}),
        linkedCard(1073676289, "empty", {"", "", ""}, {"Only", "Theirs", "-"}),
    };
    return link;
}

TEST(LinkFormatTest, ReadsBackWhatItWrote) {
    const BookLink link = sampleLink();
    const std::string bytes = encodeBookLink(link);
    const LinkDecoding decoding = decodeBookLink(bytes);
    ASSERT_FALSE(decoding.damaged) << decoding.line << ": " << decoding.why;
    EXPECT_EQ(decoding.link, link);
    // Encoding the decoded link again must give the same bytes, so reading and rewriting a link
    // without a change leaves the file's content as it was.
    EXPECT_EQ(encodeBookLink(decoding.link), bytes);
}

TEST(LinkFormatTest, NoTextBreaksItsLineOrItsFields) {
    const std::string bytes = encodeBookLink(sampleLink());
    // One line feed for the header and one for each of the four cards. The line feeds inside the
    // third card's texts must not add to them.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.find('\t'), std::string::npos);
    // Starts behind the header, which has a single bar and would fail the count below.
    std::size_t start = bytes.find('\n') + 1;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const std::string line = bytes.substr(start, end - start);
        // Fourteen fields make 13 bars: id, uid and file name, three agreed texts, five numbers
        // (seconds, nanoseconds, inode, size, hash) and the three texts others wrote. A bar inside
        // a text, as in "urn:uuid:a|b", would make it 14 if it went out raw.
        EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 13) << line;
        start = end + 1;
    }
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
              "contactbook-link 1|/home/ann/.contacts/phone%7Cbook 100%25");
    EXPECT_NE(bytes.find("|Zoë|O'Brien-Łukasz|-|"), std::string::npos);  // kept readable
    EXPECT_NE(bytes.find("|Zoe|O'Brien|+48 600 100 200\n"), std::string::npos);
}

TEST(LinkFormatTest, ALinkWithNoCardsIsTheHeaderAlone) {
    BookLink link;
    link.folder = "C:\\Users\\ann\\contacts";
    const LinkDecoding decoding = decodeBookLink(encodeBookLink(link));
    ASSERT_FALSE(decoding.damaged) << decoding.why;
    EXPECT_EQ(decoding.link, link);
}

std::string header() {
    return "contactbook-link 1|/v\n";
}
// The arguments go into the line as they are, without escaping, so a case can pass a damaged field
// such as "u%G1". The texts others wrote differ from the agreed ones (Anne for Ann, 556 for 555),
// which shows up a reader that mixes the two groups.
std::string goodLine(const std::string& id = "1", const std::string& uid = "u1",
                     const std::string& file = "u1.vcf") {
    return id + "|" + uid + "|" + file +
           "|Ann|Lee|555|1700000000|5|41|312|0123456789ABCDEF|Anne|Lee|556\n";
}
// A line as links were written before they kept what another program last wrote.
std::string olderLine(const std::string& id = "1", const std::string& uid = "u1",
                      const std::string& file = "u1.vcf") {
    // Eleven fields: the same as goodLine without its last three.
    return id + "|" + uid + "|" + file + "|Ann|Lee|555|1700000000|5|41|312|0123456789ABCDEF\n";
}

// An older link reads whole, each of its lines as if another program had last written the
// texts agreed on, and is written back with every field. A line is read by its own fields,
// so that a link of both kinds of line reads too.
TEST(LinkFormatTest, AnOlderLinkReadsAsIfAnotherProgramLastWroteTheTextsAgreedOn) {
    // The second line has 14 fields and the two around it 11, so the form cannot be settled once
    // for the whole file from its first line. The third also has escapes in its uid and its last
    // name, and a hash with leading zeros.
    const LinkDecoding decoding =
        decodeBookLink(header() + olderLine("1", "u1", "a.vcf") + goodLine("2", "u2", "b.vcf") +
                       "3|u%7C3|c.vcf|Bo|%7C|-|1|2|3|4|00000000000000FF\n");
    ASSERT_FALSE(decoding.damaged) << decoding.line << ": " << decoding.why;
    ASSERT_EQ(decoding.link.cards.size(), 3u);
    const LinkedCard& older = decoding.link.cards[0];
    EXPECT_EQ(older.agreed, (ContactTexts{"Ann", "Lee", "555"}));
    EXPECT_EQ(older.othersWrote, older.agreed);
    EXPECT_EQ(older.hash, 0x0123456789ABCDEFull);
    EXPECT_EQ(decoding.link.cards[1].othersWrote, (ContactTexts{"Anne", "Lee", "556"}));
    EXPECT_EQ(decoding.link.cards[2].othersWrote, (ContactTexts{"Bo", "|", "-"}));
    EXPECT_EQ(decoding.link.cards[2].hash, 0xFFu);
    // Both older lines gain three fields that repeat the agreed texts, and the bars in the third
    // are escaped again as %7C. The line that was already complete comes back unchanged.
    EXPECT_EQ(encodeBookLink(decoding.link),
              header() +
                  "1|u1|a.vcf|Ann|Lee|555|1700000000|5|41|312|0123456789ABCDEF|Ann|Lee|555\n" +
                  goodLine("2", "u2", "b.vcf") +
                  "3|u%7C3|c.vcf|Bo|%7C|-|1|2|3|4|00000000000000FF|Bo|%7C|-\n");
}

struct DamageCase {
    const char* name;
    std::string bytes;
    std::size_t line;
};

class LinkDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(LinkDamageTest, IsReportedWithItsLine) {
    const DamageCase& c = GetParam();
    const LinkDecoding decoding = decodeBookLink(c.bytes);
    EXPECT_TRUE(decoding.damaged);
    EXPECT_EQ(decoding.line, c.line);
    EXPECT_FALSE(decoding.why.empty());
    EXPECT_TRUE(decoding.link.cards.empty());  // nothing half read is handed on
}

INSTANTIATE_TEST_SUITE_P(
    Damage, LinkDamageTest,
    ::testing::Values(
        DamageCase{"Empty", "", 1}, DamageCase{"NoHeader", goodLine(), 1},
        DamageCase{"AnotherVersion", "contactbook-link 2|/v\n", 1},
        DamageCase{"HeaderWithoutFolder", "contactbook-link 1|\n", 1},
        DamageCase{"HeaderCutOff", "contactbook-link 1|/v", 1},
        DamageCase{"LastLineCutOff", header() + goodLine() + "2|u2|u2.vcf|Bo", 3},
        DamageCase{"LastLineWithoutItsEnd", header() + goodLine().substr(0, goodLine().size() - 1),
                   2},
        DamageCase{"TooFewFields", header() + "1|u1|u1.vcf|Ann|Lee|555|1|2|3|4\n", 2},
        DamageCase{"OneOfOthersTexts",
                   header() + olderLine().substr(0, olderLine().size() - 1) + "|Anne\n", 2},
        DamageCase{"TwoOfOthersTexts",
                   header() + olderLine().substr(0, olderLine().size() - 1) + "|Anne|Lee\n", 2},
        DamageCase{"TooManyFields",
                   header() + goodLine().substr(0, goodLine().size() - 1) + "|more\n", 2},
        DamageCase{"AnEscapeThatIsNoneInOthersTexts",
                   header() + goodLine().substr(0, goodLine().size() - 1) + "%G\n", 2},
        DamageCase{"AnIdThatIsNoNumber", header() + goodLine("x1"), 2},
        DamageCase{"AnIdTooLarge", header() + goodLine("4294967296"), 2},
        DamageCase{"AnIdWithASign", header() + goodLine("+1"), 2},
        DamageCase{"AnEmptyId", header() + goodLine(""), 2},
        DamageCase{"AShortHash", header() + "1|u1|u1.vcf|Ann|Lee|555|1700000000|5|41|312|ABCDEF\n",
                   2},
        DamageCase{"AHashInSmallLetters",
                   header() + "1|u1|u1.vcf|Ann|Lee|555|1700000000|5|41|312|0123456789abcdef\n", 2},
        DamageCase{"ASizeThatIsNegative",
                   header() + "1|u1|u1.vcf|Ann|Lee|555|1700000000|5|41|-1|0123456789ABCDEF\n", 2},
        DamageCase{"AnEscapeThatIsNone", header() + goodLine("1", "u%G1"), 2},
        DamageCase{"AnEscapeCutShort", header() + goodLine("1", "u%4"), 2},
        DamageCase{"AnEscapeInSmallLetters", header() + goodLine("1", "u%7c"), 2},
        DamageCase{"ARawControlByte", header() + goodLine("1", "u\t1"), 2},
        DamageCase{"ACarriageReturnBeforeTheLineFeed",
                   header() + "1|u1|u1.vcf|Ann|Lee|555|1700000000|5|41|312|0123456789ABCDEF\r\n",
                   2},
        DamageCase{"AnEmptyUid", header() + goodLine("1", ""), 2},
        DamageCase{"AnEmptyFileName", header() + goodLine("1", "u1", ""), 2},
        DamageCase{"AContactLinkedTwice",
                   header() + goodLine("1", "u1", "a.vcf") + goodLine("1", "u2", "b.vcf"), 3},
        DamageCase{"AUidLinkedTwice",
                   header() + goodLine("1", "u1", "a.vcf") + goodLine("2", "u1", "b.vcf"), 3},
        DamageCase{"AFileLinkedTwice",
                   header() + goodLine("1", "u1", "a.vcf") + goodLine("2", "u2", "a.vcf"), 3},
        DamageCase{"AnEmptyLine", header() + goodLine() + "\n", 3}),
    [](const ::testing::TestParamInfo<DamageCase>& row) { return std::string(row.param.name); });

TEST(LinkFormatTest, TheLinesAroundADamagedOneDoNotMakeItWhole) {
    // A good line after a damaged one, a good one before: the file is damaged all the same.
    const std::string bytes =
        header() + goodLine("1", "u1", "a.vcf") + "junk\n" + goodLine("2", "u2", "b.vcf");
    const LinkDecoding decoding = decodeBookLink(bytes);
    EXPECT_TRUE(decoding.damaged);
    EXPECT_EQ(decoding.line, 3u);
}

// ---- The file beside the book

class LinkFileTest : public ::testing::Test {
  protected:
    // Random numbers in the name keep test runs side by side apart. create_directory returns false
    // for a folder that is already there, so a clash stops the test instead of sharing a folder.
    // The book is written in binary mode, since text mode on Windows would turn "\r\n" into
    // "\r\r\n".
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() /
                  ("link_file_" + std::to_string(random()) + "_" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(folder_));
        book_ = (folder_ / "Contacts.txt").string();
        std::ofstream(book_, std::ios::binary) << "1|Ann|Lee|5550101\r\n";
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& book() const { return book_; }
    fs::path linkPath() const { return folder_ / ".Contacts.txt.link"; }
    // Sorted, because a directory is listed in no fixed order. Comparing the whole list also shows
    // a temporary file left behind by a write.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    fs::path folder_;
    std::string book_;
};

TEST_F(LinkFileTest, LiesBesideTheBookNamedLikeItsOtherFiles) {
    EXPECT_EQ(fs::path(linkFilePathFor(book())), linkPath());
    // A book given without a folder gets a link path without one, relative to the same working
    // folder.
    EXPECT_EQ(linkFilePathFor("Contacts.txt"), ".Contacts.txt.link");
}

TEST_F(LinkFileTest, WithoutALinkFileTheBookHasNoLink) {
    const LinkReading reading = readBookLink(book());
    EXPECT_EQ(reading.outcome, LinkReading::NoLink);
    EXPECT_TRUE(reading.link.cards.empty());
}

TEST_F(LinkFileTest, IsWrittenReadAndReplacedWhole) {
    ASSERT_TRUE(writeBookLink(book(), sampleLink()));
    LinkReading reading = readBookLink(book());
    ASSERT_EQ(reading.outcome, LinkReading::Read) << reading.problem;
    EXPECT_EQ(reading.link, sampleLink());

    BookLink fewer = sampleLink();
    // Takes out the second card, id 22, so the new file is shorter than the old one and leftover
    // bytes of the old would be noticed.
    fewer.cards.erase(fewer.cards.begin() + 1);
    const FileIdentity before = identityOf(linkPath().string());
    ASSERT_TRUE(writeBookLink(book(), fewer));
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number. Writing in place would have kept the old number.
    EXPECT_NE(identityOf(linkPath().string()).inode, before.inode);  // renamed over
    reading = readBookLink(book());
    ASSERT_EQ(reading.outcome, LinkReading::Read) << reading.problem;
    EXPECT_EQ(reading.link, fewer);
    EXPECT_EQ(names(), (std::vector<std::string>{".Contacts.txt.link", "Contacts.txt"}));
}

TEST_F(LinkFileTest, ADamagedFileIsReportedNeverTakenForNoLink) {
    ASSERT_TRUE(writeBookLink(book(), sampleLink()));
    std::string bytes = encodeBookLink(sampleLink());
    // The last line ends in "|Only|Theirs|-" and a line feed. Without its last 7 bytes it stops at
    // "|Only|Th", so the fifth line, behind the header and three whole cards, is the damaged one.
    bytes.resize(bytes.size() - 7);  // a write cut off
    std::ofstream(linkPath(), std::ios::binary | std::ios::trunc) << bytes;
    const LinkReading reading = readBookLink(book());
    EXPECT_EQ(reading.outcome, LinkReading::Damaged);
    EXPECT_TRUE(reading.link.cards.empty());
    EXPECT_NE(reading.problem.find(".Contacts.txt.link"), std::string::npos) << reading.problem;
    EXPECT_NE(reading.problem.find("line 5"), std::string::npos) << reading.problem;

    // A file of no bytes lacks even the header. It counts as damaged, while NoLink is kept for a
    // file that is not there.
    std::ofstream(linkPath(), std::ios::binary | std::ios::trunc) << "";
    EXPECT_EQ(readBookLink(book()).outcome, LinkReading::Damaged);
}

TEST_F(LinkFileTest, SomethingThatIsNoFileIsUnreadable) {
    // A directory takes the link file's place: something is there, so the answer is not NoLink,
    // but it has no bytes to decode, so it is not Damaged either.
    fs::create_directory(linkPath());
    const LinkReading reading = readBookLink(book());
    EXPECT_EQ(reading.outcome, LinkReading::Unreadable);
    EXPECT_NE(reading.problem.find(".Contacts.txt.link"), std::string::npos) << reading.problem;
}

TEST_F(LinkFileTest, ARemovedLinkLeavesNone) {
    ASSERT_TRUE(writeBookLink(book(), sampleLink()));
    EXPECT_TRUE(removeBookLink(book()));
    EXPECT_EQ(readBookLink(book()).outcome, LinkReading::NoLink);
    // Removing a link that is already gone succeeds too, so a caller need not check for the file
    // first.
    EXPECT_TRUE(removeBookLink(book()));
    EXPECT_EQ(names(), (std::vector<std::string>{"Contacts.txt"}));
}

}  // namespace
