#include "store/link_file.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_set>

#include "system/durable_file.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/folder_files.h"
#include "system/large_memory.h"
#include "system/path_facts.h"

namespace {

constexpr std::string_view HEADER = "contactbook-link 1|";
constexpr std::size_t FIELDS = 14;
// A line written before the link kept what another program last wrote: it ends at the hash.
constexpr std::size_t OLDER_FIELDS = 11;
constexpr char HEX[] = "0123456789ABCDEF";

bool needsEscape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '%' || c == '|' || byte < 0x20 || byte == 0x7f;
}

// `%`, the field separator and the control bytes (a tab, the line ends among them) as `%XX`;
// every other byte as it is, so names beyond ASCII stay readable in the file. The bytes
// between two escapes go in as one piece: most texts have no escape at all.
void putEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!needsEscape(text[at])) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        out.append(text.substr(plain, at - plain));
        out.push_back('%');
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0xf]);
        plain = at + 1;
    }
    out.append(text.substr(plain));
}

// A number in decimal, without a string of its own for it.
template <typename Number>
void putNumber(std::string& out, Number number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, error == std::errc{} ? end : digits);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text an escaped field holds; false when it holds a byte that should have been
// escaped, or an escape that is not one.
bool readEscaped(std::string_view field, std::string& text) {
    // Most fields hold no escape and no byte that should have been one: taken whole.
    if (std::none_of(field.begin(), field.end(), needsEscape)) {
        text.assign(field);
        return true;
    }
    text.clear();
    for (std::size_t at = 0; at < field.size(); ++at) {
        const char c = field[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
        if (c != '%') {
            text.push_back(c);
            continue;
        }
        const int high = at + 2 < field.size() ? hexValue(field[at + 1]) : -1;
        const int low = high >= 0 ? hexValue(field[at + 2]) : -1;
        if (low < 0) {
            return false;
        }
        text.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    return true;
}

template <typename Number>
bool readNumber(std::string_view field, Number& number, int base = 10) {
    if (field.empty() || field.front() == '+') {
        return false;
    }
    // The hash is written in 16 hex digits, capitals: anything else is not what was written.
    if (base == 16 && (field.size() != 16 || std::any_of(field.begin(), field.end(),
                                                         [](char c) { return hexValue(c) < 0; }))) {
        return false;
    }
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), number, base);
    return error == std::errc{} && end == field.data() + field.size();
}

// The value in 16 hex digits, capitals.
void putHex(std::string& out, std::uint64_t value) {
    char digits[16];
    for (int i = 15; i >= 0; --i) {
        digits[i] = HEX[value & 0xf];
        value >>= 4;
    }
    out.append(digits, sizeof digits);
}

// Reads one contact's line; false when any of its fields does not read.
bool readLinkedCard(std::string_view line, LinkedCard& card, std::string& why) {
    std::array<std::string_view, FIELDS> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        if (count == FIELDS) {
            why = "more fields than " + std::to_string(FIELDS);
            return false;
        }
        fields[count++] = line.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    if (count != FIELDS && count != OLDER_FIELDS) {
        why = std::to_string(count) + " fields instead of " + std::to_string(FIELDS);
        return false;
    }
    const bool texts = readEscaped(fields[1], card.uid) && readEscaped(fields[2], card.fileName) &&
                       readEscaped(fields[3], card.agreed[0]) &&
                       readEscaped(fields[4], card.agreed[1]) &&
                       readEscaped(fields[5], card.agreed[2]);
    const bool numbers =
        readNumber(fields[0], card.id) && readNumber(fields[6], card.modifiedSeconds) &&
        readNumber(fields[7], card.modifiedNanoseconds) && readNumber(fields[8], card.inode) &&
        readNumber(fields[9], card.size) && readNumber(fields[10], card.hash, 16);
    bool othersWrote = true;
    if (count == OLDER_FIELDS) {
        card.othersWrote = card.agreed;
    } else {
        othersWrote = readEscaped(fields[11], card.othersWrote[0]) &&
                      readEscaped(fields[12], card.othersWrote[1]) &&
                      readEscaped(fields[13], card.othersWrote[2]);
    }
    if (!texts || !numbers || !othersWrote) {
        why = "a field that does not read";
        return false;
    }
    if (card.uid.empty() || card.fileName.empty()) {
        why = "a card without its UID or file";
        return false;
    }
    return true;
}

LinkDecoding damagedAt(std::size_t line, std::string why) {
    LinkDecoding decoding;
    decoding.damaged = true;
    decoding.line = line;
    decoding.why = std::move(why);
    return decoding;
}

}  // namespace

std::string linkFilePathFor(const std::string& bookPath) {
    const std::string target = pathAfterLinks(bookPath);
    // The same separators as the book's other files beside it; Windows takes "\" too.
    const std::size_t cut = target.find_last_of("/\\");
    const std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".link";
}

std::string encodeBookLink(const BookLink& link) {
    // Room for every line at once: the texts, and at most this much for the numbers and the
    // separators of a line.
    constexpr std::size_t NUMBERS_ROOM = 4 * 20 + 11 + 16 + 12;
    std::size_t room = HEADER.size() + link.folder.size() + 1;
    for (const LinkedCard& card : link.cards) {
        room += NUMBERS_ROOM + card.uid.size() + card.fileName.size() + card.agreed[0].size() +
                card.agreed[1].size() + card.agreed[2].size();
    }
    std::string out;
    out.reserve(room);
    out.append(HEADER);
    putEscaped(out, link.folder);
    out.push_back('\n');
    for (const LinkedCard& card : link.cards) {
        putNumber(out, card.id);
        for (const std::string* text :
             {&card.uid, &card.fileName, &card.agreed[0], &card.agreed[1], &card.agreed[2]}) {
            out.push_back('|');
            putEscaped(out, *text);
        }
        out.push_back('|');
        putNumber(out, card.modifiedSeconds);
        out.push_back('|');
        putNumber(out, card.modifiedNanoseconds);
        out.push_back('|');
        putNumber(out, card.inode);
        out.push_back('|');
        putNumber(out, card.size);
        out.push_back('|');
        putHex(out, card.hash);
        for (const std::string& text : card.othersWrote) {
            out.push_back('|');
            putEscaped(out, text);
        }
        out.push_back('\n');
    }
    return out;
}

LinkDecoding decodeBookLink(std::string_view bytes) {
    LinkDecoding decoding;
    // Room for every line at once: a contact, its UID and its file, each to be seen once.
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    decoding.link.cards.reserve(lines);
    std::unordered_set<std::int32_t> ids(lines);
    std::unordered_set<std::string> uids(lines);
    std::unordered_set<std::string> files(lines);
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            return damagedAt(lineNumber, "the line has no end: the file was cut off");
        }
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (lineNumber == 1) {
            if (line.substr(0, HEADER.size()) != HEADER ||
                !readEscaped(line.substr(HEADER.size()), decoding.link.folder) ||
                decoding.link.folder.empty()) {
                return damagedAt(1, "not the header of a link file");
            }
            continue;
        }
        LinkedCard card;
        std::string why;
        if (!readLinkedCard(line, card, why)) {
            return damagedAt(lineNumber, why);
        }
        if (!ids.insert(card.id).second) {
            return damagedAt(lineNumber, "contact " + std::to_string(card.id) + " linked twice");
        }
        if (!uids.insert(card.uid).second) {
            return damagedAt(lineNumber, "UID " + card.uid + " linked twice");
        }
        if (!files.insert(card.fileName).second) {
            return damagedAt(lineNumber, "file " + card.fileName + " linked twice");
        }
        decoding.link.cards.push_back(std::move(card));
    }
    if (lineNumber == 0) {
        return damagedAt(1, "the file is empty");
    }
    return decoding;
}

LinkReading readBookLink(const std::string& bookPath) {
    const std::string path = linkFilePathFor(bookPath);
    LinkReading reading;
    LargeBytes bytes;
    if (!readWholeFile(path, bytes)) {
        if (nothingAtPath(path)) {
            return reading;
        }
        reading.outcome = LinkReading::Unreadable;
        reading.problem = fileErrorLine();
        return reading;
    }
    LinkDecoding decoding = decodeBookLink(bytes.view());
    if (decoding.damaged) {
        reading.outcome = LinkReading::Damaged;
        reading.problem = "contactbook: " + absolutePath(path) + ": line " +
                          std::to_string(decoding.line) + ": " + decoding.why +
                          "; the link file is damaged";
        return reading;
    }
    reading.outcome = LinkReading::Read;
    reading.link = std::move(decoding.link);
    return reading;
}

bool writeBookLink(const std::string& bookPath, const BookLink& link) {
    const std::string bytes = encodeBookLink(link);
    return static_cast<bool>(
        replaceFileDurablyLike(linkFilePathFor(bookPath), pathAfterLinks(bookPath),
                               [&bytes](const ByteSink& write) { return write(bytes); }));
}

bool removeBookLink(const std::string& bookPath) {
    const FileInFolder link = fileInFolderOf(linkFilePathFor(bookPath));
    return removeFolderFile(link.folder, link.name);
}
