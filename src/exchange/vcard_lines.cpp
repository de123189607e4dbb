/*
 * Turns vCard bytes into logical lines and splits each one into group, name, raw parameters and
 * value. The reader moves a single position through its bytes: next() is built on nextPhysical(),
 * and a caller may use both in turn, since they share that position and the line count. Splitting
 * and parameter reading keep no state and need a line that is already unfolded. The pieces they
 * give are views, so the line's storage must outlive them. wholeContentLineAt() runs the whole
 * chain again for one line at a known offset.
 */
#include "exchange/vcard_lines.h"

#include <array>
#include <charconv>
#include <cstring>

#include "store/ascii_text.h"

VcardLineReader::VcardLineReader(std::string_view bytes, bool complete, std::size_t firstLineNumber)
    : bytes_(bytes), complete_(complete), nextLineNumber_(firstLineNumber) {}

// Sets both outputs even when it gives false. In an incomplete window "AB\n" has length 2 and left
// 3, and 3 < 3 fails, so the line is held back; with "AB\nC" left is 4 and the line is given.
bool VcardLineReader::physicalLength(std::size_t& length, bool& fed) const {
    const char* const start = bytes_.data() + position_;
    const std::size_t left = bytes_.size() - position_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', left));
    fed = feed != nullptr;
    length = fed ? static_cast<std::size_t>(feed - start) : left;
    // In a window, the byte after the line feed must be there too: it tells a fold.
    return complete_ || (fed && length + 1 < left);
}

void VcardLineReader::stopForMore(std::size_t offset, std::size_t lineNumber) {
    // The first stop is the one that counts: a later call must not move the pending line. Putting
    // the position at the end makes further reads fail too, so the next window needs a fresh
    // reader.
    if (!needsMore_) {
        needsMore_ = true;
        pendingOffset_ = offset;
        pendingLineNumber_ = lineNumber;
    }
    position_ = bytes_.size();
}

bool VcardLineReader::nextPhysical(std::string_view& line) {
    if (position_ >= bytes_.size()) {
        if (!complete_) {
            stopForMore(position_, nextLineNumber_);
        }
        return false;
    }
    std::size_t length = 0;
    bool fed = false;
    if (!physicalLength(length, fed)) {
        stopForMore(position_, nextLineNumber_);
        return false;
    }
    lineNumber_ = nextLineNumber_;
    lineOffset_ = position_;
    const char* const start = bytes_.data() + position_;
    // The position counts raw bytes, so it moves on before the carriage return is taken off the
    // length. A last line without a line feed ends at the end of the bytes.
    position_ += fed ? length + 1 : length;
    ++nextLineNumber_;
    if (length > 0 && start[length - 1] == '\r') {
        --length;
    }
    line = std::string_view(start, length);
    return true;
}

bool VcardLineReader::next(std::string_view& line) {
    // Saved first, because each physical line read below overwrites the line's offset and number.
    const std::size_t startOffset = position_;
    const std::size_t startLineNumber = nextLineNumber_;
    if (!nextPhysical(line)) {
        return false;
    }
    // Most of the work ends here without a copy: a line with no fold stays a view of the input.
    if (position_ >= bytes_.size() || !isBlank(bytes_[position_])) {
        return true;
    }
    unfolded_.assign(line);
    std::string_view piece;
    while (position_ < bytes_.size() && isBlank(bytes_[position_])) {
        // One blank goes for each fold, and further ones are text: "A\n  B" becomes "A B".
        ++position_;
        if (!nextPhysical(piece)) {
            if (complete_) {
                break;  // a blank as the input's last byte continues nothing
            }
            // The fold goes on past the window: the whole line comes again, not its piece.
            pendingOffset_ = startOffset;
            pendingLineNumber_ = startLineNumber;
            return false;
        }
        unfolded_.append(piece);
    }
    // The last piece left its own number and offset here, so the first line's are put back.
    lineNumber_ = startLineNumber;
    lineOffset_ = startOffset;
    line = unfolded_;
    return true;
}

namespace {

// What a byte is to the name at the start of a content line; one look-up a byte.
enum class NameByteKind : unsigned char { Invalid, Name, GroupDot, Ends };

constexpr std::array<NameByteKind, 256> nameByteKinds() {
    std::array<NameByteKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        kinds[c] = name ? NameByteKind::Name : NameByteKind::Invalid;
    }
    // These three come after the loop, which has marked them Invalid.
    kinds['.'] = NameByteKind::GroupDot;
    kinds[':'] = NameByteKind::Ends;
    kinds[';'] = NameByteKind::Ends;
    return kinds;
}
constexpr std::array<NameByteKind, 256> NAME_BYTE_KINDS = nameByteKinds();

// The most preferred of what a number's parameters say, as the lowest PREF wins.
void notePreference(unsigned preference, PropertyParameters& out) {
    // Here 0 means nothing noted yet, and callers pass 1 or more. Noting 3, then 1, then 2 leaves
    // 1.
    if (out.preference == 0 || preference < out.preference) {
        out.preference = preference;
    }
}

// A PREF parameter's value: 1 to 100 in 4.0; one that gives no number counts as 1, and a
// larger one as it stands, so that it still comes after the smaller ones.
unsigned preferenceOf(std::string_view value) {
    unsigned preference = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), preference);
    // The whole value must be digits: "5x", "", "0" and a number too large for unsigned all give
    // 1, while 250 stays 250.
    if (error != std::errc{} || end != value.data() + value.size() || preference == 0) {
        return 1;
    }
    return preference;
}

// Calls `take(item)` for each item of a comma list, quotes around an item or the whole
// list removed.
template <typename Take>
void forEachListItem(std::string_view list, Take take) {
    std::size_t at = 0;
    // The "<=" gives an empty list one empty item, and "cell," a second, empty one; noteType()
    // ignores those. Commas inside quotes split as well, so "cell,voice" in quotes gives two
    // items, each losing its own quote.
    while (at <= list.size()) {
        std::size_t end = at;
        while (end < list.size() && list[end] != ',') {
            ++end;
        }
        std::string_view item = trimmedBlanks(list.substr(at, end - at));
        while (!item.empty() && item.front() == '"') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == '"') {
            item.remove_suffix(1);
        }
        // Trimmed a second time for blanks that stood inside the quotes.
        take(trimmedBlanks(item));
        at = end + 1;
    }
}

// Flags only ever get set, so the order of types does not matter, and a number typed both fax and
// voice carries both flags. Unknown types are ignored.
void noteType(std::string_view type, PropertyParameters& out) {
    if (equalsIgnoringCase(type, "cell") || equalsIgnoringCase(type, "mobile") ||
        equalsIgnoringCase(type, "iphone") || equalsIgnoringCase(type, "x-mobile") ||
        equalsIgnoringCase(type, "x-cell")) {
        out.mobile = true;
    } else if (equalsIgnoringCase(type, "voice")) {
        out.voice = true;
    } else if (equalsIgnoringCase(type, "fax") || equalsIgnoringCase(type, "pager") ||
               equalsIgnoringCase(type, "textphone")) {
        out.notForCalls = true;
    } else if (equalsIgnoringCase(type, "pref")) {
        notePreference(1, out);
    }
}

void noteEncoding(std::string_view encoding, PropertyParameters& out) {
    if (equalsIgnoringCase(encoding, "QUOTED-PRINTABLE")) {
        out.quotedPrintable = true;
    } else if (equalsIgnoringCase(encoding, "BASE64") || equalsIgnoringCase(encoding, "B")) {
        out.base64 = true;
    }
}

}  // namespace

// When this gives false, `out` may be partly filled or hold an earlier line's pieces, so it is not
// to be used.
bool splitContentLine(std::string_view line, ContentLine& out) {
    std::size_t at = 0;
    std::size_t nameStart = 0;
    while (true) {
        if (at == line.size()) {
            return false;
        }
        const NameByteKind kind = NAME_BYTE_KINDS[static_cast<unsigned char>(line[at])];
        if (kind == NameByteKind::Ends) {
            break;
        }
        if (kind == NameByteKind::GroupDot) {
            // Each dot moves the start on, so "a.b.TEL" has the group "a.b" and the name "TEL".
            nameStart = at + 1;  // a group before the name
        } else if (kind == NameByteKind::Invalid) {
            return false;
        }
        ++at;
    }
    // Catches ":5" and "item1.:5", where no name stands before the end.
    if (at == nameStart) {
        return false;
    }
    out.group = nameStart == 0 ? std::string_view() : line.substr(0, nameStart - 1);
    out.name = std::string_view(line.data() + nameStart, at - nameStart);
    if (line[at] == ':') {
        // Cleared because `out` may still hold the parameters of a line split before.
        out.parameters = {};
        out.value = std::string_view(line.data() + at + 1, line.size() - at - 1);
        return true;
    }
    const std::size_t parametersStart = at;
    // The first ":" ends the parameters unless a quote stands before it: then only one
    // outside quotes does.
    const std::size_t colon = line.find(':', at);
    // In TEL;X="a:b":5 the first colon has a quote before it, so the scan below runs and stops at
    // the second, giving the value 5. With no colon at all the scan reaches the end and fails.
    if (colon != std::string_view::npos &&
        line.substr(at, colon - at).find('"') == std::string_view::npos) {
        at = colon;
    } else {
        bool quoted = false;
        while (at < line.size() && (quoted || line[at] != ':')) {
            if (line[at] == '"') {
                quoted = !quoted;
            }
            ++at;
        }
        if (at == line.size()) {
            return false;
        }
    }
    out.parameters = std::string_view(line.data() + parametersStart, at - parametersStart);
    out.value = std::string_view(line.data() + at + 1, line.size() - at - 1);
    return true;
}

PropertyParameters readParameters(std::string_view parameters) {
    PropertyParameters out;
    forEachParameter(
        parameters, [&out](std::string_view name, std::string_view value, std::string_view) {
            // A bare word may be a type or an encoding, so both are asked; no word is known to
            // both.
            if (name.empty()) {
                noteType(value, out);
                noteEncoding(value, out);
            } else if (equalsIgnoringCase(name, "TYPE")) {
                forEachListItem(value, [&out](std::string_view type) { noteType(type, out); });
            } else if (equalsIgnoringCase(name, "PREF")) {
                notePreference(preferenceOf(value), out);
            } else if (equalsIgnoringCase(name, "ENCODING")) {
                noteEncoding(value, out);
            } else if (equalsIgnoringCase(name, "CHARSET")) {
                // A repeated CHARSET or VALUE replaces the earlier one, whereas types add up and
                // the lowest PREF stays.
                out.charset = charsetNamed(value);
            } else if (equalsIgnoringCase(name, "VALUE")) {
                out.valueIsText = equalsIgnoringCase(value, "text");
            }
        });
    return out;
}

bool wholeContentLineAt(std::string_view bytes, std::size_t offset, WholeContentLine& out) {
    // `offset` must be the start of a line and not past the end of `bytes`, where substr() throws.
    // The reader takes the bytes as complete, so it never asks for more.
    VcardLineReader reader(bytes.substr(offset));
    std::string_view line;
    if (!reader.next(line)) {
        return false;
    }
    out.text.assign(line);  // an unfolded line lives in the reader, which ends here
    if (!splitContentLine(out.text, out.content)) {
        return false;
    }
    out.parameters = readParameters(out.content.parameters);
    if (out.parameters.quotedPrintable && out.content.value.ends_with("=")) {
        out.joinedValue.assign(out.content.value.substr(0, out.content.value.size() - 1));
        std::string_view piece;
        // Physical lines are read here because next() would unfold them: a blank at the start of a
        // later piece belongs to the value. "a=" followed by "b" joins to "ab", and if the input
        // ends first, what was joined so far stands.
        while (reader.nextPhysical(piece)) {
            const bool goesOn = piece.ends_with("=");
            out.joinedValue.append(goesOn ? piece.substr(0, piece.size() - 1) : piece);
            if (!goesOn) {
                break;
            }
        }
        out.content.value = out.joinedValue;
    }
    // Where the reader stands now is the start of the next line: the one it would give next.
    std::string_view after;
    // Has to follow the joining, or the end would fall inside the value. The reader counts from
    // `offset`, hence the sum.
    out.end = reader.nextPhysical(after) ? offset + reader.lineOffset() : bytes.size();
    return true;
}
