#include "search/text_finding.h"

#include <cstdint>
#include <optional>
#include <string>

#include "search/folded_search.h"
#include "search/unicode_folding.h"
#include "store/ascii_text.h"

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

    // Whether `text` (one text, or a run of texts joined by "|" while the part holds none)
    // holds the part; `readableAfter` bytes after it may be read. `scratch` takes the
    // folded text.
    bool inText(std::string_view text, std::size_t readableAfter, std::string& scratch) const {
        if (isAsciiText(text)) {
            // A text of ASCII bytes folds to ASCII bytes, so only an ASCII part can stand in it.
            return asciiPart_ && asciiPart_->inTextVector(text, readableAfter);
        }
        // "|" is a character that neither joins the one before it nor the one after it, so
        // a run folds as each of its texts would, joined by "|".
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
        const bool holds = run.joined && !textByText
                               ? wanted.inText({run.data, run.size}, run.readableAfter, scratch)
                               : wanted.inText(book.firstName(i), 0, scratch) ||
                                     wanted.inText(book.lastName(i), 0, scratch) ||
                                     wanted.inText(book.mobile(i), 0, scratch);
        if (holds) {
            found.push_back(i);
        }
    });
    return found;
}
