// Where the line feeds and the field separators "|" of the contacts file stand, found for
// 64 bytes at a time so that loading reads each byte once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/contacts_format.h"

// SSE2 is part of every x86-64 processor; the compiler says when it may use it.
#if defined(__SSE2__)
#include <emmintrin.h>
#define CONTACTBOOK_LINE_MARKS_SSE2 1
#else
#define CONTACTBOOK_LINE_MARKS_SSE2 0
#endif

// One bit a byte, bit i for the byte at i.
struct LineMarks {
    std::uint64_t lineFeeds;
    std::uint64_t separators;
};

// The marks of the `count` bytes at `bytes` (at most 64; the bits past them are zero), byte
// by byte, on any machine.
LineMarks lineMarksPortable(const char* bytes, std::size_t count);

// The same for 64 bytes, sixteen at a time where the machine has vector instructions, byte
// by byte elsewhere. Inline: a load asks for the marks of every line.
inline LineMarks lineMarksOf64(const char* bytes);

inline LineMarks lineMarksOf64(const char* bytes) {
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
