// Where a text holds a part, the letters A to Z of the text compared as a to z (what the
// C library's tolower does in the default locale); every other byte compared as it is.
//
// A part is prepared once for a search of many short texts one after another, as the
// filter searches the texts of every contact on every key. There are two searches of the
// same part with the same answers: the vector one, which the filter uses, and its portable
// twin, byte by byte, which a machine without vector instructions takes and against which
// the vector one is tested.
//
// Where the compiler may use SSE2 (every x86-64 processor has it), a text is searched 32
// starts a step: the starts where the part's first byte stands and the ones where its last
// byte would, all at once; most contacts' texts take one step.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/ascii_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CONTACTBOOK_FOLDED_SEARCH_SSE2 1
#else
#define CONTACTBOOK_FOLDED_SEARCH_SSE2 0
#endif

// The folding itself is asciiLower (store/ascii_text.h); the other byte that folds to a
// folded byte is its asciiUpper.

class FoldedPart {
  public:
    // `part` is folded already and not empty.
    explicit FoldedPart(std::string part) : part_(std::move(part)) {
#if CONTACTBOOK_FOLDED_SEARCH_SSE2
        firstSmall_ = _mm_set1_epi8(part_.front());
        firstCapital_ = _mm_set1_epi8(asciiUpper(part_.front()));
        lastSmall_ = _mm_set1_epi8(part_.back());
        lastCapital_ = _mm_set1_epi8(asciiUpper(part_.back()));
#endif
    }

    const std::string& text() const {
        return part_;
    }

    // Whether the part stands in `text`; `readableAfter` bytes after it may be read too.
    // Where a step would read past them, the rest is searched byte by byte.
    bool inTextVector(std::string_view text, std::size_t readableAfter) const {
#if CONTACTBOOK_FOLDED_SEARCH_SSE2
        const std::size_t m = part_.size();
        if (text.size() < m) {
            return false;
        }
        const char* const at = text.data();
        const std::size_t starts = text.size() - m + 1;
        const std::size_t readable = text.size() + readableAfter;
        // 32 starts a step: two blocks of 16 at them, two more shifted by m - 1.
        for (std::size_t step = 0; step < starts; step += 32) {
            if (step + m + 31 > readable) {
                return inTextPortable(text.substr(step));
            }
            unsigned mask = blocksOf32(at + step, firstSmall_, firstCapital_);
            if (m > 1) {
                mask &= blocksOf32(at + step + m - 1, lastSmall_, lastCapital_);
            }
            if (starts - step < 32) {
                mask &= (1u << (starts - step)) - 1;
            }
            if (m <= 2) {
                // Most texts take one step: the answer then is the mask itself, with no
                // branch on it to mispredict where half the texts match.
                if (starts - step <= 32) {
                    return mask != 0;
                }
                if (mask != 0) {
                    return true;
                }
                continue;
            }
            for (; mask != 0; mask &= mask - 1) {
                if (matchesFrom(at + step + static_cast<std::size_t>(__builtin_ctz(mask)), 1,
                                m - 1)) {
                    return true;
                }
            }
        }
        return false;
#else
        (void)readableAfter;
        return inTextPortable(text);
#endif
    }

    // The same answer, byte by byte.
    bool inTextPortable(std::string_view text) const;

  private:
    // Whether the part's bytes from `from` to `to` stand, folded, at `at + from` on.
    bool matchesFrom(const char* at, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; ++i) {
            if (asciiLower(at[i]) != part_[i]) {
                return false;
            }
        }
        return true;
    }

#if CONTACTBOOK_FOLDED_SEARCH_SSE2
    // Bit i: the byte at `at + i` is `small` or `capital`, for 32 bytes.
    static unsigned blocksOf32(const char* at, __m128i small, __m128i capital) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const auto lowHits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(low, small), _mm_cmpeq_epi8(low, capital))));
        const auto highHits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(high, small), _mm_cmpeq_epi8(high, capital))));
        return lowHits | highHits << 16;
    }

    __m128i firstSmall_;
    __m128i firstCapital_;
    __m128i lastSmall_;
    __m128i lastCapital_;
#endif
    std::string part_;
};
