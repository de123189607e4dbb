// The folded search, byte by byte and many bytes at a time, against a plain definition:
// a position where every byte of the part equals the text's byte with A to Z lower-cased.
#include "search/folded_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

bool plainHolds(const std::string& text, const std::string& part) {
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size()) {
            const char c = text[start + i];
            const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            if (lowered != part[i]) {
                break;
            }
            ++i;
        }
        if (i == part.size()) {
            return true;
        }
    }
    return false;
}

TEST(FoldedSearch, BothPathsGiveThePlainAnswer) {
    struct Case {
        const char* text;
        const char* part;
    };
    const Case cases[] = {
        {"Anton", "an"},
        {"xxANxxan", "an"},
        {"@[`{", "@"},  // no letter folds
        {"@[`{", "`"},
        {"\xc3\x89", "\xc3\xa9"},                          // above 127 unfolded
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", "zabc"},  // across a block
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "89"},  // a second step
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "z0123"},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "z0124"},
        {"0123456789012345678955505550", "5550"},
        {"short", "longer than it"},
        {"", "a"},
        {"Same", "same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        const std::string text = c.text;
        const bool expected = plainHolds(text, c.part);
        const FoldedPart part(c.part);
        EXPECT_EQ(part.inTextPortable(text), expected);
        EXPECT_EQ(part.inTextVector(text, 0), expected);
        // With room to read past the end, the vector path takes whole blocks to the end.
        const std::string padded = text + std::string(64, 'a');
        EXPECT_EQ(part.inTextVector(std::string_view(padded).substr(0, text.size()), 64), expected);
    }
}

TEST(FoldedSearch, BothPathsAgreeOnRandomTexts) {
    std::mt19937 random(1234);
    // The ends of both runs of letters and the bytes beside them, where a folding that is
    // off by one shows.
    const std::string alphabet = "aAnNzZ5 0|\n\xc3\xa9\xff@[`{";
    auto pick = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = pick(random() % 100);
        std::string part = pick(1 + random() % 5);
        for (char& c : part) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        // The text stands at a random place in a longer buffer; the bytes after it differ.
        const std::size_t after = random() % 40;
        const std::string buffer = text + pick(after);
        const std::string_view view = std::string_view(buffer).substr(0, text.size());
        const bool expected = plainHolds(text, part);
        const FoldedPart prepared(part);
        ASSERT_EQ(prepared.inTextPortable(view), expected) << text << " / " << part;
        ASSERT_EQ(prepared.inTextVector(view, after), expected) << text << " / " << part;
    }
}

// Every byte of a text against every byte a lower-cased part can hold, at the start and
// amid other text, on the byte-by-byte path (the one a machine without vector instructions
// takes) and on the vector path: only A to Z meet their small letters.
TEST(FoldedSearchEveryByte, ALetterOfEitherCaseMatchesItsSmallLetterAndNothingElse) {
    // Neither byte of the part is ever '~' or ',': the one ends the part, the other fills.
    auto usable = [](int byte) { return byte != '~' && byte != ','; };
    for (int textByte = 0; textByte < 256; ++textByte) {
        for (int partByte = 0; partByte < 256; ++partByte) {
            const bool capital = partByte >= 'A' && partByte <= 'Z';  // a part has none
            if (capital || !usable(textByte) || !usable(partByte)) {
                continue;
            }
            SCOPED_TRACE("text byte " + std::to_string(textByte) + ", part byte " +
                         std::to_string(partByte));
            const char t = static_cast<char>(textByte);
            const char p = static_cast<char>(partByte);
            const bool folds = textByte == partByte ||
                               (textByte >= 'A' && textByte <= 'Z' && textByte + 32 == partByte);
            const std::string part = std::string(1, p) + "~";
            const std::string alone = std::string(1, t) + "~";
            const std::string amid = std::string(40, ',') + t + "~" + std::string(40, ',');
            const FoldedPart prepared(part);
            const FoldedPart single(std::string(1, p));
            ASSERT_EQ(prepared.inTextPortable(alone), folds);
            ASSERT_EQ(prepared.inTextPortable(amid), folds);
            ASSERT_EQ(single.inTextPortable(amid), folds);
            ASSERT_EQ(prepared.inTextVector(amid, 0), folds);
            ASSERT_EQ(single.inTextVector(amid, 0), folds);
            // Between a part's first and last bytes, which the vector paths compare apart.
            const std::string inMiddle = std::string("~") + p + "~";
            const std::string amidMiddle =
                std::string(40, ',') + "~" + t + "~" + std::string(40, ',');
            const FoldedPart preparedMiddle(inMiddle);
            ASSERT_EQ(preparedMiddle.inTextPortable(amidMiddle), folds);
            ASSERT_EQ(preparedMiddle.inTextVector(amidMiddle, 0), folds);
        }
    }
}

}  // namespace
