#include "search/unicode_folding.h"

#include <cstddef>
#include <vector>

#include <utf8proc.h>

#include "store/ascii_text.h"

namespace {

// Compatibility decomposition with the case folded, composed again (NFKC with full case
// folding). STABLE keeps to the compositions of the Unicode version that fixed them, so a
// newer utf8proc folds a stored text as an older one did.
constexpr auto FOLDING = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT |
                                                        UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

bool isAsciiByte(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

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

// Room for the code points of a piece of text: on the stack for the short pieces of
// names, taken from the heap only for a longer one.
class CodePoints {
  public:
    // Room for `count` code points and the zero after them.
    utf8proc_int32_t* room(std::size_t count) {
        if (count < LOCAL) {
            return local_;
        }
        heap_.resize(count + 1);
        return heap_.data();
    }

  private:
    static constexpr std::size_t LOCAL = 256;
    utf8proc_int32_t local_[LOCAL];
    std::vector<utf8proc_int32_t> heap_;
};

// Appends the UTF-8 text `valid` folded.
void appendFoldedUtf8(std::string& out, std::string_view valid, CodePoints& points) {
    const auto* const bytes = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    const auto size = static_cast<utf8proc_ssize_t>(valid.size());
    // A character rarely folds into more than three; where more are needed, utf8proc gives
    // the count and the call is made again.
    auto room = static_cast<utf8proc_ssize_t>(valid.size() * 3);
    utf8proc_int32_t* at = points.room(static_cast<std::size_t>(room));
    utf8proc_ssize_t count = utf8proc_decompose(bytes, size, at, room, FOLDING);
    if (count > room) {
        room = count;
        at = points.room(static_cast<std::size_t>(room));
        count = utf8proc_decompose(bytes, size, at, room, FOLDING);
    }
    // utf8proc refuses no UTF-8 with these options; were it to, the text stays as it is.
    const utf8proc_ssize_t length =
        count < 0 || count > room ? -1 : utf8proc_reencode(at, count, FOLDING);
    if (length < 0) {
        out += valid;
        return;
    }
    out.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
}

// Appends `piece` folded: its runs of UTF-8 each folded, every other byte as it is.
void appendFoldedPiece(std::string& out, std::string_view piece, CodePoints& points) {
    while (!piece.empty()) {
        const std::size_t valid = utf8Start(piece);
        if (valid > 0) {
            appendFoldedUtf8(out, piece.substr(0, valid), points);
            piece.remove_prefix(valid);
        } else {
            out += piece.front();
            piece.remove_prefix(1);
        }
    }
}

}  // namespace

// An ASCII character never joins the character before it, and folds to an ASCII one, so a
// text may be folded in pieces that each start at one: ASCII bytes followed by ASCII ones
// are only lower-cased, and utf8proc is given just the pieces that hold other bytes, each
// with the ASCII character before them (an "e" may take the accent that follows it).
void appendUnicodeFolded(std::string& out, std::string_view text) {
    CodePoints points;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t other = at;  // the next byte above 127, or the end
        while (other < text.size() && isAsciiByte(text[other])) {
            ++other;
        }
        const std::size_t piece = other < text.size() && other > at ? other - 1 : other;
        const std::size_t lowered = out.size();
        out.append(text.substr(at, piece - at));
        for (std::size_t i = lowered; i < out.size(); ++i) {
            out[i] = asciiLower(out[i]);
        }
        std::size_t end = other;
        while (end < text.size() && !isAsciiByte(text[end])) {
            ++end;
        }
        appendFoldedPiece(out, text.substr(piece, end - piece), points);
        at = end;
    }
}

std::string unicodeFolded(std::string_view text) {
    std::string folded;
    appendUnicodeFolded(folded, text);
    return folded;
}
