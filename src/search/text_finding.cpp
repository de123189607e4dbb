#include "search/text_finding.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "search/folded_search.h"
#include "search/unicode_folding.h"
#include "store/ascii_text.h"
#include "store/contact_table_runs.h"

namespace {

bool isAsciiText(std::string_view text) {
    return !anyWord(text, [](std::uint64_t word) { return (word & 0x8080808080808080ull) != 0; });
}

// The text looked for, folded, and what is known of it before any contact is looked at.
class WantedText {
  public:
    explicit WantedText(std::string folded) : folded_(std::move(folded)) {
        if (isAsciiText(folded_)) {
            asciiPart_.emplace(folded_);
        }
    }

    // A part holding "|" is searched text by text: a run "first|last|mobile" would hold it
    // across two texts.
    bool holdsBar() const { return folded_.find('|') != std::string::npos; }

    // Whether `text`, of ASCII bytes, holds the part; `readableAfter` bytes after it may be
    // read. A text of ASCII bytes folds to ASCII bytes, so only an ASCII part can stand in it.
    bool inAsciiText(std::string_view text, std::size_t readableAfter) const {
        return asciiPart_ && asciiPart_->inTextVector(text, readableAfter);
    }

    // Whether `text` holds the part; `readableAfter` bytes after it may be read. `scratch`
    // takes the folded text.
    bool inText(std::string_view text, std::size_t readableAfter, std::string& scratch) const {
        if (isAsciiText(text)) {
            return inAsciiText(text, readableAfter);
        }
        scratch.clear();
        appendUnicodeFolded(scratch, text);
        return scratch.find(folded_) != std::string::npos;
    }

  private:
    std::string folded_;
    std::optional<FoldedPart> asciiPart_;  // the part, when it is ASCII
};

}  // namespace

std::vector<std::size_t> contactsHoldingText(const ContactTable& book, std::string_view text) {
    std::vector<std::size_t> found;
    std::string folded = unicodeFolded(text);
    if (folded.empty()) {
        found.resize(book.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            found[i] = i;
        }
        return found;
    }
    const WantedText wanted(std::move(folded));
    const bool textByText = wanted.holdsBar();
    std::string scratch;
    book.forEachFieldRun([&](std::size_t i, const ContactTable::FieldRun& run) {
        if (!run.joined) {
            if (wanted.inText(book.firstName(i), 0, scratch) ||
                wanted.inText(book.lastName(i), 0, scratch) ||
                wanted.inText(book.mobile(i), 0, scratch)) {
                found.push_back(i);
            }
            return;
        }
        // A run of ASCII bytes is searched at once. One with a byte above 127 is searched
        // text by text, cut at its bars, so that only the texts that hold such bytes are
        // folded; what may be read after the run may be read after each of its texts.
        const std::string_view joined(run.data, run.size);
        if (!textByText && isAsciiText(joined)) {
            if (wanted.inAsciiText(joined, run.readableAfter)) {
                found.push_back(i);
            }
            return;
        }
        for (std::size_t start = 0;;) {
            const std::size_t bar = std::min(joined.find('|', start), joined.size());
            if (wanted.inText(joined.substr(start, bar - start),
                              joined.size() - bar + run.readableAfter, scratch)) {
                found.push_back(i);
                return;
            }
            if (bar == joined.size()) {
                return;
            }
            start = bar + 1;
        }
    });
    return found;
}
