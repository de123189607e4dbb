/*
 * Tries the starts from left to right, comparing further bytes only where the folded first byte
 * agrees.
 */
#include "search/folded_search.h"

bool FoldedPart::inTextPortable(std::string_view text) const {
    const std::size_t m = part_.size();
    if (m > text.size()) {
        return false;
    }
    const char head = part_[0];
    // A part of 3 in 5 bytes has starts 0 to 2.
    for (std::size_t i = 0; i + m <= text.size(); ++i) {
        if (asciiLower(text[i]) == head && matchesFrom(text.data() + i, 1, m)) {
            return true;
        }
    }
    return false;
}
