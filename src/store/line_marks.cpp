#include "store/line_marks.h"

#include "store/contacts_format.h"

// SSE2 is part of every x86-64 processor; the compiler says when it may use it.
#if defined(__SSE2__)
#include <emmintrin.h>
#define CONTACTBOOK_LINE_MARKS_SSE2 1
#else
#define CONTACTBOOK_LINE_MARKS_SSE2 0
#endif

LineMarks lineMarksPortable(const char* bytes, std::size_t count) {
    LineMarks marks{0, 0};
    for (std::size_t i = 0; i < count && i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (bytes[i] == '\n') {
            marks.lineFeeds |= bit;
        } else if (bytes[i] == FIELD_SEPARATOR) {
            marks.separators |= bit;
        }
    }
    return marks;
}

LineMarks lineMarksOf64(const char* bytes) {
#if CONTACTBOOK_LINE_MARKS_SSE2
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i separator = _mm_set1_epi8(FIELD_SEPARATOR);
    LineMarks marks{0, 0};
    for (int block = 0; block < 4; ++block) {
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
        const auto feeds =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(data, lineFeed)));
        const auto bars =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(data, separator)));
        marks.lineFeeds |= std::uint64_t{feeds} << (16 * block);
        marks.separators |= std::uint64_t{bars} << (16 * block);
    }
    return marks;
#else
    return lineMarksPortable(bytes, 64);
#endif
}

bool lineMarksAreVectorised() {
    return CONTACTBOOK_LINE_MARKS_SSE2 != 0;
}
