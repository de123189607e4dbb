#include "store/contacts_format.h"

#include <charconv>
#include <cstring>
#include <limits>

void splitString(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& pieces) {
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? text.size() - start
                                                                            : end - start));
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
    while (at < line.size() && line[at] != FIELD_SEPARATOR) {
        ++at;
    }
    return line.substr(start, at - start);
}

}  // namespace

ParsedLine parseContactLine(std::string_view line) {
    ParsedLine parsed{Contact{}, false};
    std::size_t at = 0;
    const std::string_view idPiece = nextPiece(line, at);
    parsed.hasId = readId(idPiece, parsed.contact.id);
    parsed.contact.firstName = nextPiece(line, at);
    parsed.contact.lastName = nextPiece(line, at);
    parsed.contact.mobile = nextPiece(line, at);
    return parsed;
}

ParsedFile parseContactsText(std::string_view bytes) {
    ParsedFile file;
    std::size_t lineCount = 0;
    for (const char* p = bytes.data(); p != nullptr && p < bytes.data() + bytes.size(); ++lineCount) {
        p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p));
        if (p != nullptr) {
            ++p;
        }
    }
    file.contacts.reserve(lineCount);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) {
            end = bytes.size();
        } else if (end > start && bytes[end - 1] == '\r') {
            --end;
        }
        const std::string_view line = bytes.substr(start, end - start);
        if (line.find(FIELD_SEPARATOR) != std::string_view::npos) {
            ParsedLine parsed = parseContactLine(line);
            if (!parsed.hasId) {
                file.withoutId.push_back(file.contacts.size());
            }
            file.contacts.push_back(std::move(parsed.contact));
        }
        start = next;
    }
    return file;
}

void appendContactLine(std::string& out, const Contact& contact) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, contact.id);
    out.append(digits, written.ptr);
    out.push_back(FIELD_SEPARATOR);
    out.append(contact.firstName);
    out.push_back(FIELD_SEPARATOR);
    out.append(contact.lastName);
    out.push_back(FIELD_SEPARATOR);
    out.append(contact.mobile);
    out.append(LINE_END);
}

std::string formatContactsText(const std::vector<Contact>& list) {
    std::size_t size = 0;
    for (const Contact& contact : list) {
        size += 16 + contact.firstName.size() + contact.lastName.size() + contact.mobile.size();
    }
    std::string out;
    out.reserve(size);
    for (const Contact& contact : list) {
        appendContactLine(out, contact);
    }
    return out;
}
