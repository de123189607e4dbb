#include "search/unicode_folding.h"

#include <cstddef>
#include <vector>

#include <utf8proc.h>

namespace {

// Compatibility decomposition with the case folded, composed again (NFKC with full case
// folding). STABLE keeps to the compositions of the Unicode version that fixed them, so a
// newer utf8proc folds a stored text as an older one did.
constexpr auto FOLDING = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT |
                                                        UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

// Bytes of the longest start of `text` that is UTF-8 (surrogates, overlong forms and code
// points past U+10FFFF are not).
std::size_t utf8Start(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        utf8proc_int32_t ignored = 0;
        const utf8proc_ssize_t length =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                             static_cast<utf8proc_ssize_t>(text.size() - at), &ignored);
        if (length <= 0) {
            break;
        }
        at += static_cast<std::size_t>(length);
    }
    return at;
}

// Appends the UTF-8 text `valid` folded; `points` is room for the code points.
void appendFoldedUtf8(std::string& out, std::string_view valid,
                      std::vector<utf8proc_int32_t>& points) {
    const auto* const bytes = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    const auto size = static_cast<utf8proc_ssize_t>(valid.size());
    // A character rarely folds into more than three; where more are needed, utf8proc gives
    // the count and the call is made again. One place more than the count: the re-encoding
    // ends the bytes with a zero.
    points.resize(valid.size() * 3 + 1);
    auto room = static_cast<utf8proc_ssize_t>(points.size() - 1);
    utf8proc_ssize_t count = utf8proc_decompose(bytes, size, points.data(), room, FOLDING);
    if (count > room) {
        points.resize(static_cast<std::size_t>(count) + 1);
        room = count;
        count = utf8proc_decompose(bytes, size, points.data(), room, FOLDING);
    }
    if (count < 0 || count > room) {
        // utf8proc refuses no UTF-8 with these options; were it to, the text stays as it is.
        out += valid;
        return;
    }
    const utf8proc_ssize_t length = utf8proc_reencode(points.data(), count, FOLDING);
    if (length < 0) {
        out += valid;
        return;
    }
    out.append(reinterpret_cast<const char*>(points.data()), static_cast<std::size_t>(length));
}

}  // namespace

void appendUnicodeFolded(std::string& out, std::string_view text) {
    std::vector<utf8proc_int32_t> points;
    while (!text.empty()) {
        const std::size_t valid = utf8Start(text);
        if (valid > 0) {
            appendFoldedUtf8(out, text.substr(0, valid), points);
            text.remove_prefix(valid);
        } else {
            out += text.front();
            text.remove_prefix(1);
        }
    }
}

std::string unicodeFolded(std::string_view text) {
    std::string folded;
    appendUnicodeFolded(folded, text);
    return folded;
}
