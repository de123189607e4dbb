// merge-cards as vdirsyncer runs it on a conflict: the real program given the two versions
// of one card, the folder's first, with the book (and its link to the folder) in another
// directory named by -C.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "exchange/card_patch.h"
#include "exchange/vdir_collection.h"
#include "program_runs.h"
#include "store/link_file.h"

namespace e2e {
namespace {

const char* const UID = "8d3f1c52-card@phone.example";

// A card of the shape a server gives, with a line of its own (`extra`) that only this
// version holds.
std::string card(const std::string& uid, const std::string& first, const std::string& last,
                 const std::string& mobile, const std::string& extra) {
    std::string bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " +
                        last + "\r\nN:" + last + ";" + first + ";;;\r\n";
    if (!mobile.empty()) {
        bytes += "TEL;TYPE=CELL:" + mobile + "\r\n";
    }
    return bytes + "EMAIL;TYPE=INTERNET:a@example.com\r\n" + extra + "\r\nEND:VCARD\r\n";
}

// The texts as a field each, "-" for a missing one.
CardTexts texts(const std::string& first, const std::string& last, const std::string& mobile) {
    return {first, last, mobile};
}

class MergeCardsTest : public ::testing::Test {
  protected:
    MergeCardsTest() { std::filesystem::create_directory(dir.file("book")); }

    std::string bookPath() const { return dir.file("book/Contacts.txt"); }

    // The book's link holds the card `uid` as last agreed on `agreed`, beside a card of
    // another UID; another program last wrote `othersWrote` into it, and this program then
    // wrote the file of `bytes` (by default, the link's texts are one and that file is none
    // that merge-cards is given).
    void link(const std::string& uid, const CardTexts& agreed,
              const std::optional<CardTexts>& othersWrote = std::nullopt,
              const std::string& bytes = "a card this program wrote") const {
        BookLink made;
        made.folder = dir.file("folder");
        LinkedCard linked{11, uid, "card.vcf", {agreed.firstName, agreed.lastName, agreed.mobile}};
        const CardTexts& others = othersWrote.value_or(agreed);
        linked.othersWrote = {others.firstName, others.lastName, others.mobile};
        linked.hash = cardHashOf(bytes);
        made.cards.push_back(linked);
        made.cards.push_back({12, "another-uid", "other.vcf", {"Bo", "Ek", "555-0199"}});
        ASSERT_TRUE(writeBookLink(bookPath(), made));
    }

    // merge-cards A B, run from the test's directory with -C book.
    proc::Run merge(const std::string& a, const std::string& b) {
        dir.writeFile("a", a);
        dir.writeFile("b", b);
        proc::Launch launch;
        launch.argv =
            programCommand(PROGRAM, {"-C", "book", "merge-cards", dir.file("a"), dir.file("b")});
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 60s);
    }

    TempDir dir;
};

// ---------------------------------------------------------------------------------------
// Each field, changed on one side, both, or neither since the link's texts.

struct FieldCase {
    const char* what;
    CardTexts inA;
    CardTexts inB;
    CardTexts merged;
    std::string told;  // what standard error holds; empty: nothing
};

void PrintTo(const FieldCase& fieldCase, std::ostream* out) {
    *out << fieldCase.what;
}

const CardTexts AGREED = texts("Ann", "Lee", "555-0101");

const FieldCase FIELD_CASES[] = {
    {"neither changed", AGREED, AGREED, AGREED, ""},
    {"A changed the first name", texts("Anne", "Lee", "555-0101"), AGREED,
     texts("Anne", "Lee", "555-0101"), ""},
    {"A changed the last name", texts("Ann", "Li", "555-0101"), AGREED,
     texts("Ann", "Li", "555-0101"), ""},
    {"A changed the mobile", texts("Ann", "Lee", "555-0202"), AGREED,
     texts("Ann", "Lee", "555-0202"), ""},
    {"A took the mobile out", texts("Ann", "Lee", "-"), AGREED, texts("Ann", "Lee", "-"), ""},
    {"B changed the mobile", AGREED, texts("Ann", "Lee", "555-0303"),
     texts("Ann", "Lee", "555-0303"), ""},
    {"A the first name, B the mobile", texts("Anne", "Lee", "555-0101"),
     texts("Ann", "Lee", "555-0303"), texts("Anne", "Lee", "555-0303"), ""},
    {"both the mobile, alike", texts("Ann", "Lee", "555-0404"), texts("Ann", "Lee", "555-0404"),
     texts("Ann", "Lee", "555-0404"), ""},
    {"both the mobile, differently", texts("Ann", "Lee", "555-0202"),
     texts("Ann", "Lee", "555-0303"), texts("Ann", "Lee", "555-0303"), "555-0202"},
    {"both the last name, A the first", texts("Anne", "Li", "555-0101"),
     texts("Ann", "Lo", "555-0101"), texts("Anne", "Lo", "555-0101"), "\"Li\""},
};

class MergeCardsFieldTest : public MergeCardsTest,
                            public ::testing::WithParamInterface<FieldCase> {};

TEST_P(MergeCardsFieldTest, BothFilesGetBWithTheFieldsOnlyAChanged) {
    const FieldCase& c = GetParam();
    link(UID, AGREED);
    const std::string mobileA = c.inA.mobile == "-" ? "" : c.inA.mobile;
    const std::string mobileB = c.inB.mobile == "-" ? "" : c.inB.mobile;
    const proc::Run done = merge(card(UID, c.inA.firstName, c.inA.lastName, mobileA, "NOTE:a's"),
                                 card(UID, c.inB.firstName, c.inB.lastName, mobileB, "NOTE:b's"));
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    if (c.told.empty()) {
        EXPECT_EQ(done.err, "");
    } else {
        EXPECT_NE(done.err.find(c.told), std::string::npos) << done.err;
        EXPECT_NE(done.err.find(dir.file("a")), std::string::npos) << done.err;
    }
    const std::string a = dir.readFile("a").value_or("");
    EXPECT_EQ(a, dir.readFile("b").value_or("(b unreadable)"));
    const CardReading result = cardTexts(a);
    ASSERT_TRUE(result.oneCard) << a;
    EXPECT_EQ(result.texts, c.merged) << a;
    EXPECT_EQ(result.uid, UID);
    // B whole: its own line kept, A's not taken.
    EXPECT_NE(a.find("NOTE:b's\r\n"), std::string::npos) << a;
    EXPECT_EQ(a.find("NOTE:a's"), std::string::npos) << a;
}

INSTANTIATE_TEST_SUITE_P(Fields, MergeCardsFieldTest, ::testing::ValuesIn(FIELD_CASES));

// ---------------------------------------------------------------------------------------
// The book's sync wrote its edit (Anne) into the folder's card, and the link agrees on it;
// vdirsyncer last saw the card before that, as it wrote it (Ann). When A is that write of
// this program, both versions started from what vdirsyncer wrote; when another program
// changed A since, from what the link agreed on.

struct StartCase {
    const char* what;
    bool aIsThisProgramsWrite;
    CardTexts inB;
    CardTexts merged;
    std::string told;
};

void PrintTo(const StartCase& startCase, std::ostream* out) {
    *out << startCase.what;
}

const CardTexts WRITTEN_BY_VDIRSYNCER = texts("Ann", "Lee", "555-0101");
const CardTexts WRITTEN_BY_THE_BOOK = texts("Anne", "Lee", "555-0101");

const StartCase START_CASES[] = {
    {"B changed the mobile", true, texts("Ann", "Lee", "555-0303"),
     texts("Anne", "Lee", "555-0303"), ""},
    {"B changed the first name too", true, texts("Annie", "Lee", "555-0303"),
     texts("Annie", "Lee", "555-0303"), "its first name \"Anne\" is not kept"},
    {"B changed nothing", true, WRITTEN_BY_VDIRSYNCER, WRITTEN_BY_THE_BOOK, ""},
    {"A changed by another program since", false, texts("Ann", "Lee", "555-0303"),
     texts("Ann", "Lee", "555-0303"), ""},
};

class MergeCardsStartTest : public MergeCardsTest,
                            public ::testing::WithParamInterface<StartCase> {};

TEST_P(MergeCardsStartTest, ThisProgramsOwnWriteStartedFromWhatAnotherProgramWrote) {
    const StartCase& c = GetParam();
    const std::string a = card(UID, "Anne", "Lee", "555-0101", "NOTE:a's");
    link(UID, WRITTEN_BY_THE_BOOK, WRITTEN_BY_VDIRSYNCER,
         c.aIsThisProgramsWrite ? a : card(UID, "Anne", "Lee", "555-0101", "NOTE:before"));
    const proc::Run done =
        merge(a, card(UID, c.inB.firstName, c.inB.lastName, c.inB.mobile, "NOTE:b's"));
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    if (c.told.empty()) {
        EXPECT_EQ(done.err, "");
    } else {
        EXPECT_NE(done.err.find(c.told), std::string::npos) << done.err;
    }
    const std::string merged = dir.readFile("b").value_or("");
    EXPECT_EQ(dir.readFile("a"), merged);
    EXPECT_EQ(cardTexts(merged).texts, c.merged) << merged;
    EXPECT_NE(merged.find("NOTE:b's\r\n"), std::string::npos) << merged;
}

INSTANTIATE_TEST_SUITE_P(Starts, MergeCardsStartTest, ::testing::ValuesIn(START_CASES));

// ---------------------------------------------------------------------------------------
// Without texts agreed on, nothing tells which side changed: B is taken whole.

TEST_F(MergeCardsTest, ACardTheLinkDoesNotHoldOrNoLinkAtAllGivesBWhole) {
    const std::string a = card(UID, "Anne", "Li", "555-0202", "NOTE:a's");
    const std::string b = card(UID, "Ann", "Lee", "555-0101", "NOTE:b's");
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link of other cards" : "no link");
        if (linked) {
            link("a-uid-of-another-card", AGREED);
        }
        const proc::Run done = merge(a, b);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(dir.readFile("a"), b);
        EXPECT_EQ(dir.readFile("b"), b);
    }
    // Reading the link made no book.
    EXPECT_FALSE(std::filesystem::exists(bookPath()));
}

// ---------------------------------------------------------------------------------------
// Files that are not two versions of one card: nothing written.

struct RefusedPair {
    const char* what;
    std::string a;
    std::string b;
    std::string told;
};

void PrintTo(const RefusedPair& pair, std::ostream* out) {
    *out << pair.what;
}

const RefusedPair REFUSED_PAIRS[] = {
    {"the UIDs differ", card(UID, "Anne", "Lee", "555-0101", "NOTE:a"),
     card("other-uid", "Ann", "Lee", "555-0101", "NOTE:b"), "UIDs differ"},
    {"A holds two cards",
     card(UID, "Anne", "Lee", "555-0101", "NOTE:a") + card(UID, "Al", "Lee", "", "NOTE:c"),
     card(UID, "Ann", "Lee", "555-0101", "NOTE:b"), "not one vCard"},
    {"B is no vCard", card(UID, "Anne", "Lee", "555-0101", "NOTE:a"), "Ann,Lee,555-0101\r\n",
     "not one vCard"},
    {"B is empty", card(UID, "Anne", "Lee", "555-0101", "NOTE:a"), "", "not one vCard"},
};

class MergeCardsRefusedTest : public MergeCardsTest,
                              public ::testing::WithParamInterface<RefusedPair> {};

TEST_P(MergeCardsRefusedTest, EndsWithStatusOneAndWritesNeither) {
    const RefusedPair& pair = GetParam();
    link(UID, AGREED);
    const proc::Run done = merge(pair.a, pair.b);
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << done.err;
    EXPECT_NE(done.err.find(pair.told), std::string::npos) << done.err;
    EXPECT_EQ(dir.readFile("a"), pair.a);
    EXPECT_EQ(dir.readFile("b"), pair.b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MergeCardsRefusedTest, ::testing::ValuesIn(REFUSED_PAIRS));

// A link that does not read tells nothing agreed on: B whole would be a guess.
TEST_F(MergeCardsTest, ADamagedLinkIsNamedAndNeitherFileIsWritten) {
    dir.writeFile("book/.Contacts.txt.link", "contactbook-link 1|folder\n11|cut");
    const std::string a = card(UID, "Anne", "Lee", "555-0101", "NOTE:a");
    const std::string b = card(UID, "Ann", "Lee", "555-0101", "NOTE:b");
    const proc::Run done = merge(a, b);
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << done.err;
    EXPECT_NE(done.err.find(".Contacts.txt.link"), std::string::npos) << done.err;
    EXPECT_EQ(dir.readFile("a"), a);
    EXPECT_EQ(dir.readFile("b"), b);
}

// ---------------------------------------------------------------------------------------
// export of a linked contact names the card the other side knows.

// The cards of an export, each as the import reads it.
std::vector<CardReading> cardsOf(const std::string& exported) {
    std::vector<CardReading> cards;
    constexpr std::string_view END = "END:VCARD\r\n";
    for (std::size_t at = 0, end = 0; (end = exported.find(END, at)) != std::string::npos;
         at = end + END.size()) {
        cards.push_back(cardTexts(exported.substr(at, end + END.size() - at)));
    }
    return cards;
}

std::string madeUid(const char* idAndOccurrence) {
    return std::string("urn:uuid:636f6e74-6163-8b00-8000-") + idAndOccurrence;
}

TEST_F(MergeCardsTest, ExportWritesALinkedContactWithItsCardsUid) {
    dir.writeFile("book/Contacts.txt", contactLine(11, "Ann", "Lee", "555-0101") +
                                           contactLine(13, "Cy", "Ng", "555-0130") +
                                           contactLine(14, "Di", "Ox", "555-0140") +
                                           contactLine(14, "Ed", "Ox", "555-0141") +
                                           contactLine(15, "Fa", "Py", "555-0150"));
    const std::string longUid = std::string(80, 'u') + "@phone.example";
    BookLink made;
    made.folder = dir.file("folder");
    made.cards.push_back({11, longUid, "card.vcf", {"Ann", "Lee", "555-0101"}});
    // An id two contacts hold tells neither for the linked one; a UID no line can carry is
    // not written.
    made.cards.push_back({14, "shared-uid", "shared.vcf", {"Di", "Ox", "555-0140"}});
    made.cards.push_back({15, "broken\nuid", "broken.vcf", {"Fa", "Py", "555-0150"}});
    ASSERT_TRUE(writeBookLink(bookPath(), made));
    for (const char* format : {"vcard", "vcard4"}) {
        SCOPED_TRACE(format);
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, {"-C", "book", "export", "--format", format});
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        const proc::Run done = proc::runToEnd(launch, "", 60s);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
        const std::vector<CardReading> cards = cardsOf(done.out);
        ASSERT_EQ(cards.size(), 5u) << done.out;
        const std::vector<std::string> uids = {longUid, madeUid("0000000d0000"),
                                               madeUid("0000000e0000"), madeUid("0000000e0001"),
                                               madeUid("0000000f0000")};
        for (std::size_t i = 0; i < cards.size(); ++i) {
            EXPECT_TRUE(cards[i].oneCard) << i;
            EXPECT_EQ(cards[i].uid, uids[i]) << done.out;
        }
        EXPECT_EQ(cards[0].texts, texts("Ann", "Lee", "555-0101")) << done.out;
        // Folded, as every longer line is.
        for (std::size_t at = 0, end = 0; at < done.out.size(); at = end + 2) {
            end = done.out.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - at, 75u) << done.out.substr(at, end - at);
        }
    }
}

}  // namespace
}  // namespace e2e
