// The word-at-a-time byte test the readers use to pass over plain text: every byte of a
// text of any length is looked at, and none beyond it.
#include "store/ascii_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

bool holdsHighByte(std::uint64_t word) {
    return (word & 0x8080808080808080ULL) != 0;
}

TEST(AnyWord, SeesEveryByteOfEveryLengthAndNoneBeyond) {
    for (std::size_t size = 0; size <= 25; ++size) {
        // High bytes on both sides that are no part of the text.
        const std::string plain = "\x80" + std::string(size, 'a') + "\x80";
        const std::string_view text = std::string_view(plain).substr(1, size);
        EXPECT_FALSE(anyWord(text, holdsHighByte)) << size << " plain bytes";
        for (std::size_t marked = 0; marked < size; ++marked) {
            std::string bytes(size, 'a');
            bytes[marked] = '\xC3';
            EXPECT_TRUE(anyWord(bytes, holdsHighByte)) << "byte " << marked << " of " << size;
        }
    }
}

}  // namespace
