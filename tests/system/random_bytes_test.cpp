// The system's random bytes: a fill writes every byte asked for and no other, and what it
// gives looks like chance, fill after fill.
#include "system/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

namespace {

constexpr unsigned char UNWRITTEN = 0xAA;

// A byte that keeps its old value through eight fills is one they do not write: by chance
// that comes once in 2^64 fills.
TEST(RandomBytes, AFillWritesEveryByteAskedForAndNoOther) {
    for (const std::size_t size : {1, 2, 3, 4, 5, 7, 8, 4099}) {
        std::vector<bool> written(size, false);
        for (int fill = 0; fill < 8; ++fill) {
            std::vector<unsigned char> bytes(size + 1, UNWRITTEN);
            ASSERT_TRUE(fillRandomBytes(bytes.data(), size));
            EXPECT_EQ(bytes[size], UNWRITTEN) << "a byte written past " << size;
            for (std::size_t i = 0; i < size; ++i) {
                written[i] = written[i] || bytes[i] != UNWRITTEN;
            }
        }
        std::size_t never = 0;
        for (const bool was : written) {
            never += was ? 0 : 1;
        }
        EXPECT_EQ(never, 0u) << "of " << size << " bytes never written";
    }
}

// 64 KiB give each of the 256 values some 256 times, with a standard deviation of 16: fewer
// than 128 or more than 400 is past anything chance gives (eight standard deviations). A
// second fill is not the first again.
TEST(RandomBytes, TheValuesComeAsOftenAsChanceGivesThemAndNotTwiceAlike) {
    std::vector<unsigned char> bytes(std::size_t{1} << 16);
    ASSERT_TRUE(fillRandomBytes(bytes.data(), bytes.size()));
    std::array<std::size_t, 256> counts{};
    for (const unsigned char byte : bytes) {
        ++counts[byte];
    }
    for (std::size_t value = 0; value < counts.size(); ++value) {
        EXPECT_GE(counts[value], 128u) << "value " << value;
        EXPECT_LE(counts[value], 400u) << "value " << value;
    }
    std::vector<unsigned char> again(64);
    ASSERT_TRUE(fillRandomBytes(again.data(), again.size()));
    EXPECT_NE(again, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 64));
}

}  // namespace
