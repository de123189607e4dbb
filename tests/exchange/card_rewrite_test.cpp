// A card rewritten while another program may write it too: the merge is handed the card as
// read, and when the card changes between that and the rename (here the merge itself plays
// vdirsyncer, writing a new file over the name the moment it is asked), the write is
// refused, the card read again and merged again, so the other program's change is kept.
// Portable: it runs under wine too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "exchange/card_rewrite.h"
#include "system/durable_file.h"

namespace {

namespace fs = std::filesystem;

class CardRewriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() /
                  ("card_rewrite_" + std::to_string(random()) + "_" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string folder() const { return folder_.string(); }
    std::string path() const { return (folder_ / "a.vcf").string(); }

    // As vdirsyncer writes a card: a new file renamed over the name.
    void theyWrite(const std::string& bytes) {
        const fs::path temporary = folder_ / "theirs.tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        fs::rename(temporary, folder_ / "a.vcf");
    }

    CardFile read() const {
        LargeBytes bytes;
        CardFile card;
        EXPECT_TRUE(readWholeFile(path(), bytes, &card.identity));
        card.bytes = std::string(bytes.view());
        return card;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

  private:
    fs::path folder_;
};

const std::string CARD = "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n";
const std::string THEIRS = "BEGIN:VCARD\r\nFN:Ann\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n";

// Our change: FN becomes Anna, whatever else the card holds.
std::string ours(const std::string& bytes) {
    std::string changed = bytes;
    changed.replace(changed.find("FN:Ann"), 6, "FN:Anna");
    return changed;
}

TEST_F(CardRewriteTest, ACardWrittenBetweenTheMergeAndTheRenameIsMergedAgain) {
    theyWrite(CARD);
    std::vector<std::string> handed;
    const CardRewrite rewrite = rewriteCard(folder(), "a.vcf", read(), [&](const CardFile& now) {
        handed.push_back(now.bytes);
        if (handed.size() == 1) {
            theyWrite(THEIRS);  // after our read, before our rename
        }
        return CardMerge{CardMerge::Write, ours(now.bytes)};
    });
    ASSERT_EQ(rewrite.outcome, CardRewrite::Written) << rewrite.why;
    EXPECT_EQ(handed, (std::vector<std::string>{CARD, THEIRS}));
    EXPECT_EQ(rewrite.merges, 2u);
    EXPECT_EQ(read().bytes, ours(THEIRS));
    EXPECT_EQ(rewrite.now.bytes, ours(THEIRS));
    EXPECT_EQ(rewrite.now.identity, read().identity);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.vcf"}));  // no temporary left
}

TEST_F(CardRewriteTest, ACardLeftAloneMeanwhileIsWrittenAtOnce) {
    theyWrite(CARD);
    const CardRewrite rewrite = rewriteCard(folder(), "a.vcf", read(), [](const CardFile& now) {
        return CardMerge{CardMerge::Write, ours(now.bytes)};
    });
    ASSERT_EQ(rewrite.outcome, CardRewrite::Written) << rewrite.why;
    EXPECT_EQ(rewrite.merges, 1u);
    EXPECT_EQ(read().bytes, ours(CARD));
}

// What the second merge makes of the card as the other program left it.
struct SecondLook {
    const char* what;
    CardMerge::Kind kind;
    CardRewrite::Outcome outcome;
};

void PrintTo(const SecondLook& look, std::ostream* out) {
    *out << look.what;
}

class CardRewriteSecondLookTest : public CardRewriteTest,
                                  public ::testing::WithParamInterface<SecondLook> {};

TEST_P(CardRewriteSecondLookTest, TheOtherProgramsCardIsKeptAsItLeftIt) {
    theyWrite(CARD);
    int asked = 0;
    const CardRewrite rewrite = rewriteCard(folder(), "a.vcf", read(), [&](const CardFile& now) {
        if (++asked == 1) {
            theyWrite(THEIRS);
            return CardMerge{CardMerge::Write, ours(now.bytes)};
        }
        return CardMerge{GetParam().kind, {}};
    });
    EXPECT_EQ(rewrite.outcome, GetParam().outcome);
    EXPECT_EQ(rewrite.now.bytes, THEIRS);
    EXPECT_EQ(read().bytes, THEIRS);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.vcf"}));
}

INSTANTIATE_TEST_SUITE_P(Looks, CardRewriteSecondLookTest,
                         ::testing::Values(SecondLook{"it holds our change already",
                                                      CardMerge::NothingToWrite,
                                                      CardRewrite::NothingToWrite},
                                           SecondLook{"it is another card now", CardMerge::GiveUp,
                                                      CardRewrite::GaveUp}));

TEST_F(CardRewriteTest, ACardTakenAwayMeanwhileIsNotWrittenAnew) {
    theyWrite(CARD);
    const CardRewrite rewrite = rewriteCard(folder(), "a.vcf", read(), [&](const CardFile& now) {
        fs::remove(path());
        return CardMerge{CardMerge::Write, ours(now.bytes)};
    });
    EXPECT_EQ(rewrite.outcome, CardRewrite::Gone);
    EXPECT_TRUE(names().empty());
}

TEST_F(CardRewriteTest, ACardThatChangesUnderEveryTryIsLeftToTheOtherProgram) {
    theyWrite(CARD);
    std::size_t asked = 0;
    const CardRewrite rewrite = rewriteCard(folder(), "a.vcf", read(), [&](const CardFile& now) {
        theyWrite(THEIRS + std::to_string(++asked));
        return CardMerge{CardMerge::Write, ours(now.bytes)};
    });
    EXPECT_EQ(rewrite.outcome, CardRewrite::Failed);
    EXPECT_FALSE(rewrite.why.empty());
    EXPECT_EQ(rewrite.merges, asked);
    EXPECT_EQ(read().bytes, THEIRS + std::to_string(asked));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.vcf"}));
}

}  // namespace
