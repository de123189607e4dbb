/*
 * Marks line feeds and field separators one byte at a time, the plain way lineMarksOf64 takes
 * where SSE2 is not available.
 */
#include "store/line_marks.h"

#include "store/contacts_format.h"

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
