// The memory the large arrays live in: zero where nothing was written, whether it came from
// the heap or straight from the system; the bytes of a file with zeros after them that a
// reader may look at; growth that keeps what was there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "system/large_memory.h"

namespace {

// Sizes on both sides of where blocks stop coming from the heap.
const std::size_t SIZES[] = {0,
                             1,
                             4095,
                             LARGE_BLOCK_MINIMUM - 1,
                             LARGE_BLOCK_MINIMUM,
                             LARGE_BLOCK_MINIMUM + 1,
                             3 * LARGE_BLOCK_MINIMUM + 12345};

bool allZero(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(ZeroedArray, IsZeroAndWholeAtEverySize) {
    for (const std::size_t size : SIZES) {
        SCOPED_TRACE(size);
        ZeroedArray<char> array(size);
        ASSERT_EQ(array.size(), size);
        EXPECT_TRUE(allZero(array.data(), size));
        if (size > 0) {
            array[0] = 'a';
            array[size - 1] = 'z';  // the last byte is the array's own
            EXPECT_EQ(array[size - 1], 'z');
        }
        ZeroedArray<char> moved(std::move(array));
        EXPECT_EQ(moved.size(), size);
        EXPECT_EQ(array.size(), 0u);  // NOLINT: what a move leaves is part of the contract
        EXPECT_EQ(array.data(), nullptr);
    }
}

TEST(LargeBytes, KeepZerosAfterTheirBytesThroughEveryChange) {
    for (const std::size_t size : SIZES) {
        SCOPED_TRACE(size);
        std::string text(size, 'x');
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        LargeBytes bytes = LargeBytes::copyOf(text);
        ASSERT_EQ(bytes.view(), text);
        EXPECT_TRUE(allZero(bytes.data() + size, LargeBytes::TRAILING_ZEROS));

        // More room: the bytes stay, and zeros follow them.
        bytes.reserve(size + 100);
        EXPECT_GE(bytes.capacity(), size + 100);
        ASSERT_EQ(bytes.view(), text);
        EXPECT_TRUE(allZero(bytes.data() + size, bytes.capacity() - size));

        // Filled further, then cut back: what was cut off is zero again.
        std::fill(bytes.data() + size, bytes.data() + size + 100, 'q');
        bytes.setSize(size + 100);
        bytes.setSize(size / 2);
        EXPECT_EQ(bytes.view(), text.substr(0, size / 2));
        EXPECT_TRUE(
            allZero(bytes.data() + size / 2, size + 100 - size / 2 + LargeBytes::TRAILING_ZEROS));

        // A copy holds its own bytes.
        LargeBytes copy = bytes;
        if (size / 2 > 0) {
            copy.data()[0] = '!';
            EXPECT_EQ(bytes.data()[0], 'a');
        }
        EXPECT_EQ(copy.size(), bytes.size());
    }
}

TEST(LargeBytes, AppendAllTakesMoreThanItsRoomAndStopsAtAFailure) {
    std::string source(200000, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<char>(i * 7);
    }
    // Room for 10 bytes, a source of 200,000 that comes in reads of at most 7,000.
    const auto readerOf = [&source](std::size_t failAt) {
        return [&source, failAt, at = std::size_t{0}](char* into, std::size_t room) mutable {
            if (at >= failAt) {
                return -1LL;
            }
            const std::size_t taken = std::min({room, std::size_t{7000}, source.size() - at});
            std::memcpy(into, source.data() + at, taken);
            at += taken;
            return static_cast<long long>(taken);
        };
    };
    LargeBytes bytes(10);
    ASSERT_TRUE(bytes.appendAll(readerOf(source.size() + 1)));
    EXPECT_EQ(bytes.view(), source);
    EXPECT_TRUE(allZero(bytes.data() + bytes.size(), LargeBytes::TRAILING_ZEROS));

    LargeBytes failing(10);
    EXPECT_FALSE(failing.appendAll(readerOf(50000)));
}

TEST(LargeBytes, AppendAllMovesTheBytesFewTimesWhenMoreComeThanExpected) {
    // 16 MiB into room for 10, as when a file grows while it is read: every move copies all
    // that was read before, so the room must grow in proportion, not by a fixed step.
    constexpr std::size_t SOURCE = std::size_t{16} << 20;
    std::size_t at = 0;
    int moves = 0;
    const char* lastBuffer = nullptr;
    LargeBytes bytes(10);
    ASSERT_TRUE(bytes.appendAll([&](char* into, std::size_t room) {
        const char* buffer = into - at;
        moves += lastBuffer != nullptr && buffer != lastBuffer ? 1 : 0;
        lastBuffer = buffer;
        const std::size_t taken = std::min(room, SOURCE - at);
        std::memset(into, 'x', taken);
        at += taken;
        return static_cast<long long>(taken);
    }));
    EXPECT_EQ(bytes.size(), SOURCE);
    EXPECT_LE(moves, 30);
}

TEST(LargeBlockAllocator, AVectorGrowsAcrossTheLargeBlocksKeepingItsValues) {
    std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> values;
    const std::size_t count = 3 * LARGE_BLOCK_MINIMUM / sizeof(std::uint32_t);
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint32_t>(i * 2654435761u));
    }
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(values[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
    }
    values.resize(10);
    values.shrink_to_fit();  // back to the heap
    EXPECT_EQ(values[9], static_cast<std::uint32_t>(9 * 2654435761u));
}

}  // namespace
