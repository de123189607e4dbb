// The folded search, byte by byte and sixteen bytes at a time, against a plain definition:
// the first position where every byte of the part equals the text's byte with A to Z
// lower-cased.
#include "search/folded_search.h"
#include "search/folded_part.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::size_t plainFind(const std::string& text, const std::string& part) {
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
            return start;
        }
    }
    return FOLDED_NOT_FOUND;
}

TEST(FoldedSearch, BothPathsGiveThePlainFirstPosition) {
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
        {"0123456789012345678955505550", "5550"},
        {"short", "longer than it"},
        {"", "a"},
        {"Same", "same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        const std::string text = c.text;
        const std::size_t expected = plainFind(text, c.part);
        EXPECT_EQ(findFoldedPortable(text, c.part), expected);
        EXPECT_EQ(findFoldedVector(text, 0, c.part), expected);
        // With room to read past the end, the vector path takes whole blocks to the end.
        const std::string padded = text + std::string(64, 'a');
        EXPECT_EQ(findFoldedVector(std::string_view(padded).substr(0, text.size()), 64, c.part),
                  expected);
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
        const std::string text = pick(random() % 70);
        std::string part = pick(1 + random() % 5);
        for (char& c : part) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        // The text stands at a random place in a longer buffer; the bytes after it differ.
        const std::size_t after = random() % 40;
        const std::string buffer = text + pick(after);
        const std::string_view view = std::string_view(buffer).substr(0, text.size());
        const std::size_t expected = plainFind(text, part);
        ASSERT_EQ(findFoldedPortable(view, part), expected) << text << " / " << part;
        ASSERT_EQ(findFoldedVector(view, after, part), expected) << text << " / " << part;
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
            const std::size_t atStart = folds ? 0 : FOLDED_NOT_FOUND;
            const std::size_t atForty = folds ? 40 : FOLDED_NOT_FOUND;
            ASSERT_EQ(findFoldedPortable(alone, part), atStart);
            ASSERT_EQ(findFoldedPortable(amid, part), atForty);
            ASSERT_EQ(findFoldedPortable(amid, std::string(1, p)), atForty);
            ASSERT_EQ(findFoldedVector(amid, 0, part), atForty);
            const FoldedPart prepared(part);
            ASSERT_EQ(prepared.inTextPortable(amid), folds);
            ASSERT_EQ(prepared.inTextVector(amid, 0), folds);
            // Between a part's first and last bytes, which the vector paths compare apart.
            const std::string inMiddle = std::string("~") + p + "~";
            const std::string amidMiddle =
                std::string(40, ',') + "~" + t + "~" + std::string(40, ',');
            ASSERT_EQ(findFoldedPortable(amidMiddle, inMiddle), atForty);
            ASSERT_EQ(findFoldedVector(amidMiddle, 0, inMiddle), atForty);
            const FoldedPart preparedMiddle(inMiddle);
            ASSERT_EQ(preparedMiddle.inTextPortable(amidMiddle), folds);
            ASSERT_EQ(preparedMiddle.inTextVector(amidMiddle, 0), folds);
        }
    }
}

}  // namespace
