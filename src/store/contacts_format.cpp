#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"

#include <charconv>
#include <cstring>
#include <limits>

void splitString(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& pieces) {
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = text.find_first_not_of(delimiters, end);
    }
}

namespace {

bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an integer as formatted stream input does: white space skipped, an optional sign,
// decimal digits, the rest ignored; nothing when there are no digits or the value does not
// fit 32 bits.
bool readId(std::string_view piece, std::int32_t& id) {
    std::size_t at = 0;
    while (at < piece.size() && isStreamSpace(piece[at])) {
        ++at;
    }
    bool negative = false;
    if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) {
        negative = piece[at] == '-';
        ++at;
    }
    const std::size_t digitsStart = at;
    std::int64_t value = 0;
    while (at < piece.size() && piece[at] >= '0' && piece[at] <= '9') {
        value = value * 10 + (piece[at] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return false;
        }
        ++at;
    }
    if (at == digitsStart) {
        return false;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    id = static_cast<std::int32_t>(value);
    return true;
}

// The next non-empty piece of `line` from `at` on, or an empty view when none is left.
std::string_view nextPiece(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == FIELD_SEPARATOR) {
        ++at;
    }
    const std::size_t start = at;
    const void* separator = std::memchr(line.data() + at, FIELD_SEPARATOR, line.size() - at);
    at = separator == nullptr
             ? line.size()
             : static_cast<std::size_t>(static_cast<const char*>(separator) - line.data());
    return line.substr(start, at - start);
}

// Reads a line into `contact` in place; false when the line gives no id.
bool readLineInto(std::string_view line, Contact& contact) {
    std::size_t at = 0;
    const bool hasId = readId(nextPiece(line, at), contact.id);
    contact.firstName.assign(nextPiece(line, at));
    contact.lastName.assign(nextPiece(line, at));
    contact.mobile.assign(nextPiece(line, at));
    return hasId;
}

std::size_t countLines(std::string_view bytes) {
    std::size_t lines = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        ++lines;
        const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (lineFeed == nullptr) {
            break;
        }
        at = static_cast<const char*>(lineFeed) + 1;
    }
    return lines;
}

}  // namespace

ParsedLine parseContactLine(std::string_view line) {
    ParsedLine parsed{Contact{}, false};
    parsed.hasId = readLineInto(line, parsed.contact);
    return parsed;
}

ParsedFile parseContactsText(std::string_view bytes) {
    ParsedFile file;
    appendContactsFromText(bytes, file.contacts, file.withoutId);
    return file;
}

void appendContactsFromText(std::string_view bytes, std::vector<Contact>& list,
                            std::vector<std::size_t>& withoutId) {
    list.reserve(list.size() + countLines(bytes));
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* lineEnd = lineFeed == nullptr ? end : lineFeed;
        if (lineFeed != nullptr && lineEnd > at && lineEnd[-1] == '\r') {
            --lineEnd;
        }
        const std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
        if (std::memchr(line.data(), FIELD_SEPARATOR, line.size()) != nullptr) {
            // Built where it is kept: no copy of a million contacts on the way.
            if (!readLineInto(line, list.emplace_back())) {
                withoutId.push_back(list.size() - 1);
            }
        }
        at = lineFeed == nullptr ? end : lineFeed + 1;
    }
}

namespace {

std::size_t lineLength(const Contact& contact, std::size_t idDigits) {
    return idDigits + 3 + contact.firstName.size() + contact.lastName.size() +
           contact.mobile.size() + LINE_END.size();
}

char* put(char* at, const std::string& text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Writes the line at `at`, which has room for it; returns the end.
char* writeLine(char* at, const Contact& contact, std::string_view id) {
    std::memcpy(at, id.data(), id.size());
    at += id.size();
    *at++ = FIELD_SEPARATOR;
    at = put(at, contact.firstName);
    *at++ = FIELD_SEPARATOR;
    at = put(at, contact.lastName);
    *at++ = FIELD_SEPARATOR;
    at = put(at, contact.mobile);
    std::memcpy(at, LINE_END.data(), LINE_END.size());
    return at + LINE_END.size();
}

struct IdText {
    char digits[12];
    std::size_t length;
};

IdText idText(std::int32_t id) {
    IdText text{};
    text.length = static_cast<std::size_t>(
        std::to_chars(text.digits, text.digits + sizeof text.digits, id).ptr - text.digits);
    return text;
}

}  // namespace

void appendContactLine(std::string& out, const Contact& contact) {
    const IdText id = idText(contact.id);
    const std::size_t start = out.size();
    out.resize(start + lineLength(contact, id.length));
    writeLine(out.data() + start, contact, {id.digits, id.length});
}

std::string formatContactsText(const std::vector<Contact>& list) {
    std::size_t size = 0;
    for (const Contact& contact : list) {
        size += lineLength(contact, idText(contact.id).length);
    }
    std::string out(size, '\0');
    char* at = out.data();
    for (const Contact& contact : list) {
        const IdText id = idText(contact.id);
        at = writeLine(at, contact, {id.digits, id.length});
    }
    return out;
}
