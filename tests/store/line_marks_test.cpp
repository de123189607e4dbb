// The marks of line feeds and separators that loading reads the file by: the vector path
// and the byte-by-byte path mark the same bytes.
#include "store/line_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(LineMarks, MarkExactlyTheLineFeedsAndSeparators) {
    std::string bytes(64, 'x');
    bytes[0] = '\n';
    bytes[5] = '|';
    bytes[16] = '|';
    bytes[31] = '\r';  // a carriage return is no mark
    bytes[47] = '\n';
    bytes[63] = '|';
    const LineMarks expected{(1ull << 0) | (1ull << 47), (1ull << 5) | (1ull << 16) | (1ull << 63)};
    for (const LineMarks marks :
         {lineMarksPortable(bytes.data(), 64), lineMarksOf64(bytes.data())}) {
        EXPECT_EQ(marks.lineFeeds, expected.lineFeeds);
        EXPECT_EQ(marks.separators, expected.separators);
    }
    // Fewer bytes than 64: nothing past them is marked.
    const LineMarks part = lineMarksPortable(bytes.data(), 10);
    EXPECT_EQ(part.lineFeeds, 1ull);
    EXPECT_EQ(part.separators, 1ull << 5);
}

TEST(LineMarks, BothPathsAgreeOnRandomBytes) {
    std::mt19937 random(99);
    std::string bytes(64, '\0');
    for (int round = 0; round < 5000; ++round) {
        for (char& c : bytes) {
            const unsigned kind = random() % 4;
            c = kind == 0 ? '\n' : kind == 1 ? '|' : static_cast<char>(random());
        }
        const LineMarks portable = lineMarksPortable(bytes.data(), 64);
        const LineMarks vector = lineMarksOf64(bytes.data());
        ASSERT_EQ(portable.lineFeeds, vector.lineFeeds);
        ASSERT_EQ(portable.separators, vector.separators);
    }
}

}  // namespace
