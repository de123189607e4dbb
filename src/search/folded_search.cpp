#include "search/folded_search.h"

#include <cstdint>

// SSE2 is part of every x86-64 processor; the compiler says when it may use it.
#if defined(__SSE2__)
#include <emmintrin.h>
#define CONTACTBOOK_FOLDED_SEARCH_SSE2 1
#else
#define CONTACTBOOK_FOLDED_SEARCH_SSE2 0
#endif

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text at `text` holds the part's bytes from `from` to `to`, folded.
bool matchesFrom(const char* text, std::string_view part, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (folded(text[i]) != part[i]) {
            return false;
        }
    }
    return true;
}

#if CONTACTBOOK_FOLDED_SEARCH_SSE2

// The byte of the part and the text byte that folds to it as well: its capital for a
// small letter, itself otherwise.
struct BytePair {
    __m128i small;
    __m128i capital;
};

BytePair pairFor(char c) {
    const char capital = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return {_mm_set1_epi8(c), _mm_set1_epi8(capital)};
}

unsigned matchMask(const char* at, const BytePair& pair) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(block, pair.small), _mm_cmpeq_epi8(block, pair.capital));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// For each of 16 starts at once: does the part's first byte stand there and its last byte
// where it would end? Only starts that pass both are compared in full.
std::size_t findFoldedSse2(std::string_view text, std::size_t readableAfter,
                           std::string_view part) {
    const std::size_t m = part.size();
    const std::size_t last = m - 1;
    const std::size_t starts = text.size() - m + 1;  // the starts a match may have
    const BytePair first = pairFor(part[0]);
    const BytePair final = pairFor(part[last]);
    const char* const data = text.data();
    const std::size_t readable = text.size() + readableAfter;
    for (std::size_t i = 0; i < starts; i += 16) {
        if (i + last + 16 > readable) {
            const std::size_t found = findFoldedPortable(text.substr(i), part);
            return found == FOLDED_NOT_FOUND ? found : i + found;
        }
        unsigned mask = matchMask(data + i, first) & matchMask(data + i + last, final);
        if (starts - i < 16) {
            mask &= (1u << (starts - i)) - 1;
        }
        while (mask != 0) {
            const auto j = static_cast<std::size_t>(__builtin_ctz(mask));
            if (m <= 2 || matchesFrom(data + i + j, part, 1, last)) {
                return i + j;
            }
            mask &= mask - 1;
        }
    }
    return FOLDED_NOT_FOUND;
}

// Bit i of the result: the text byte at `at + i` folds to `c`, for 64 bytes.
std::uint64_t foldsTo64(const char* at, const BytePair& pair) {
    std::uint64_t bits = 0;
    for (int block = 0; block < 4; ++block) {
        bits |= std::uint64_t{matchMask(at + 16 * block, pair)} << (16 * block);
    }
    return bits;
}

#endif

// A part this long is compared in full only where its first bytes stand.
constexpr std::size_t MASKED_BYTES = 8;

}  // namespace

std::uint64_t foldedMatchesPortable(const char* at, std::size_t available, std::string_view part) {
    const std::size_t m = part.size();
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64 && i + m <= available; ++i) {
        if (matchesFrom(at + i, part, 0, m)) {
            bits |= std::uint64_t{1} << i;
        }
    }
    return bits;
}

std::uint64_t foldedMatchesVector(const char* at, std::string_view part) {
#if CONTACTBOOK_FOLDED_SEARCH_SSE2
    // Each byte of the part compared at its own offset, the results anded: what is left are
    // the starts where every byte matches.
    std::uint64_t bits = ~std::uint64_t{0};
    const std::size_t masked = part.size() < MASKED_BYTES ? part.size() : MASKED_BYTES;
    for (std::size_t j = 0; j < masked && bits != 0; ++j) {
        bits &= foldsTo64(at + j, pairFor(part[j]));
    }
    if (part.size() > MASKED_BYTES) {
        for (std::uint64_t left = bits; left != 0; left &= left - 1) {
            const int i = __builtin_ctzll(left);
            if (!matchesFrom(at + i, part, MASKED_BYTES, part.size())) {
                bits &= ~(std::uint64_t{1} << i);
            }
        }
    }
    return bits;
#else
    return foldedMatchesPortable(at, 63 + part.size(), part);
#endif
}

std::size_t findFoldedPortable(std::string_view text, std::string_view foldedPart) {
    const std::size_t m = foldedPart.size();
    if (m == 0) {
        return 0;
    }
    if (m > text.size()) {
        return FOLDED_NOT_FOUND;
    }
    const char head = foldedPart[0];
    for (std::size_t i = 0; i + m <= text.size(); ++i) {
        if (folded(text[i]) == head && matchesFrom(text.data() + i, foldedPart, 1, m)) {
            return i;
        }
    }
    return FOLDED_NOT_FOUND;
}

std::size_t findFoldedVector(std::string_view text, std::size_t readableAfter,
                             std::string_view foldedPart) {
#if CONTACTBOOK_FOLDED_SEARCH_SSE2
    if (foldedPart.empty()) {
        return 0;
    }
    if (foldedPart.size() > text.size()) {
        return FOLDED_NOT_FOUND;
    }
    return findFoldedSse2(text, readableAfter, foldedPart);
#else
    (void)readableAfter;
    return findFoldedPortable(text, foldedPart);
#endif
}

bool foldedSearchIsVectorised() {
    return CONTACTBOOK_FOLDED_SEARCH_SSE2 != 0;
}
