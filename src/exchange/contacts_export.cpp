#include "exchange/contacts_export.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "exchange/text_encoding.h"
#include "store/ascii_text.h"
#include "store/contact_ids.h"
#include "store/unique_ids.h"
#include "system/piece_writer.h"

namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::size_t FOLD_AT = 75;
constexpr std::string_view MISSING_FIELD = "-";
constexpr std::string_view UID_START = "UID:urn:uuid:636f6e74-6163-8b00-8000-";

struct ContactView {
    std::int32_t id;
    std::string_view firstName;
    std::string_view lastName;
    std::string_view mobile;
};

std::string_view present(std::string_view field) {
    return field == MISSING_FIELD ? std::string_view{} : field;
}

template <typename Word>
Word loadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

template <typename Word>
void storeWord(char* out, Word word) {
    std::memcpy(out, &word, sizeof word);
}

// Whether a byte of `word` is one of `wanted`, or, for `ASCII_ONLY`, 0x80 or more.
template <bool ASCII_ONLY, std::size_t N>
bool heldBy(std::uint64_t word, const char (&wanted)[N]) {
    return (ASCII_ONLY && (word & 0x8080808080808080ULL) != 0) || wordHoldsAnyOf(word, wanted);
}

// A text of one to two words' length (`Word` 2, 4 or 8 bytes) copied as its first and
// last word, which overlap, when neither holds a byte of `wanted` (nor, for `ASCII_ONLY`, a
// byte of 0x80 or more).
template <bool ASCII_ONLY, typename Word, std::size_t N>
bool copiedAsTwoWords(char* out, const char* bytes, std::size_t size, const char (&wanted)[N]) {
    const auto head = loadWord<Word>(bytes);
    const auto tail = loadWord<Word>(bytes + size - sizeof(Word));
    bool held = false;
    if constexpr (sizeof(Word) == 8) {
        held = heldBy<ASCII_ONLY>(head, wanted) || heldBy<ASCII_ONLY>(tail, wanted);
    } else {
        held = heldBy<ASCII_ONLY>(std::uint64_t{head} | std::uint64_t{tail} << (8 * sizeof(Word)),
                                  wanted);
    }
    if (held) {
        return false;
    }
    storeWord(out, head);
    storeWord(out + size - sizeof(Word), tail);
    return true;
}

// Copies `text` to `out` when none of its bytes is one of `wanted` (nor, for `ASCII_ONLY`,
// 0x80 or more), and gives whether it did. The bytes are looked at eight at a time, a name
// being a word or two, and a short text is copied from the words looked at; words that
// overlap cover the ends, so that no byte past the text is read. Zero bytes fill a word
// that is not whole: they match nothing wanted.
template <bool ASCII_ONLY, std::size_t N>
bool copiedWithoutAnyOf(char* out, std::string_view text, const char (&wanted)[N]) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    if (size > 16) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            if (heldBy<ASCII_ONLY>(loadWord<std::uint64_t>(bytes + i), wanted)) {
                return false;
            }
        }
        if (heldBy<ASCII_ONLY>(loadWord<std::uint64_t>(bytes + size - 8), wanted)) {
            return false;
        }
        std::memcpy(out, bytes, size);
        return true;
    }
    if (size >= 8) {
        return copiedAsTwoWords<ASCII_ONLY, std::uint64_t>(out, bytes, size, wanted);
    }
    if (size >= 4) {
        return copiedAsTwoWords<ASCII_ONLY, std::uint32_t>(out, bytes, size, wanted);
    }
    if (size >= 2) {
        return copiedAsTwoWords<ASCII_ONLY, std::uint16_t>(out, bytes, size, wanted);
    }
    if (size == 1) {
        if (heldBy<ASCII_ONLY>(static_cast<unsigned char>(bytes[0]), wanted)) {
            return false;
        }
        out[0] = bytes[0];
    }
    return true;
}

// What is written for a text of the book: the text itself where it is UTF-8, nearly
// always; where it is not (a book edited by hand in a legacy code page), the text read as
// Windows-1252, as import reads such a file, each byte a character of up to three bytes.
// So the output is UTF-8 whatever the book holds, and reads back as the legacy file would.
std::string_view asWritten(std::string_view text, std::string& scratch) {
    return asUtf8(text, NamedCharset::Unnamed, scratch);
}

// The bytes a vCard text cannot hold as they are: "\", "," and ";" (escaped), CR and LF.
constexpr char VCARD_SPECIALS[] = "\\,;\r\n";

// A text that is not plain ASCII, or needs escapes: apart, so that the common case below
// stays a few instructions.
[[gnu::noinline]] char* putOtherEscaped(char* out, std::string_view text) {
    std::string scratch;
    text = asWritten(text, scratch);
    if (copiedWithoutAnyOf<false>(out, text, VCARD_SPECIALS)) {
        return out + text.size();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // a CR LF becomes the one "\n" its LF gives
        }
        if (c == '\n' || c == '\r') {
            out = putBytes(out, "\\n");
        } else if (c == '\\' || c == ',' || c == ';') {
            *out++ = '\\';
            *out++ = c;
        } else {
            *out++ = c;
        }
    }
    return out;
}

// At most three bytes for each of the text's (two for an escape, three for a byte read as
// Windows-1252). Most texts are ASCII that needs no escape, copied as they are.
char* putEscaped(char* out, std::string_view text) {
    if (copiedWithoutAnyOf<true>(out, text, VCARD_SPECIALS)) {
        return out + text.size();
    }
    return putOtherEscaped(out, text);
}

// Room for the CR LF after a content line.
constexpr std::size_t LINE_END_ROOM = 2;

// Writes the content line at [line, end) of `out`'s room again, folded: at most 75 bytes a
// line, each continuation starting with a blank, and a cut moved back to the start of a
// UTF-8 character. Gives where the bytes after it go, with room for `roomAfter` of them.
char* foldLongLine(PieceWriter& out, char* line, char* end, std::string& scratch,
                   std::size_t roomAfter) {
    scratch.assign(line, end);
    out.wrote(line);
    std::string_view rest = scratch;
    std::size_t limit = FOLD_AT;
    while (rest.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == 0) {
            cut = limit;  // not UTF-8: a cut anywhere is as good
        }
        out.append(rest.substr(0, cut));
        out.append("\r\n ");
        rest.remove_prefix(cut);
        limit = FOLD_AT - 1;
    }
    out.append(rest);
    out.append(CRLF);
    return out.room(roomAfter);
}

// Ends the content line written at [line, end) in `out`'s room; almost every line is short
// enough as it is, and only a longer one is folded. Gives where the bytes after it go,
// with room for `roomAfter` of them.
char* endContentLine(PieceWriter& out, char* line, char* end, std::string& scratch,
                     std::size_t roomAfter) {
    if (static_cast<std::size_t>(end - line) <= FOLD_AT) {
        return putBytes(end, CRLF);
    }
    return foldLongLine(out, line, end, scratch, roomAfter);
}

bool startsWithTelScheme(std::string_view mobile) {
    return mobile.size() >= 4 && (mobile[0] == 't' || mobile[0] == 'T') &&
           (mobile[1] == 'e' || mobile[1] == 'E') && (mobile[2] == 'l' || mobile[2] == 'L') &&
           mobile[3] == ':';
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// `value`'s lowest `digits` hexadecimal digits, in lower case.
char* putHex(char* out, std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = HEX_DIGITS[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

// The UID line's value after UID_START: the id and the occurrence.
constexpr std::size_t UID_END_SIZE = 12;
char* putUidEnd(char* out, std::int32_t id, std::uint32_t occurrence) {
    out = putHex(out, static_cast<std::uint32_t>(id), 8);
    return putHex(out, occurrence & 0xFFFF, 4);
}

// Whether `uid` can stand as a UID line's value as it is: no control byte, which would end
// or break the line.
bool writableUid(std::string_view uid) {
    return !uid.empty() && std::none_of(uid.begin(), uid.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// `ownUid`: the UID of the card the contact is linked to, written as it is; null for the
// one made from the id and the occurrence.
void appendCard(PieceWriter& out, std::string& scratch, const ContactView& contact,
                std::uint32_t occurrence, bool version4, const std::string* ownUid) {
    const std::string_view first = present(contact.firstName);
    const std::string_view last = present(contact.lastName);
    const std::string_view mobile = present(contact.mobile);

    constexpr std::string_view START3 = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    constexpr std::string_view START4 = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    constexpr std::string_view FN = "FN:";
    constexpr std::string_view N = "N:";
    constexpr std::string_view N_END = ";;;";
    constexpr std::string_view TEL3 = "TEL;TYPE=CELL";
    constexpr std::string_view TEL4 = "TEL;TYPE=cell";
    constexpr std::string_view AS_TEXT = ";VALUE=text";
    constexpr std::string_view END = "\r\nEND:VCARD\r\n";
    // Each name is written twice, escaped; the number once, and once more as FN where there
    // is no name.
    const bool nameless = first.empty() && last.empty();
    const std::size_t nameLineRoom =
        3 * (first.size() + last.size() + (nameless ? mobile.size() : 0)) + 6 + LINE_END_ROOM;
    const std::size_t telRoom =
        TEL3.size() + AS_TEXT.size() + 1 + 3 * mobile.size() + LINE_END_ROOM;
    const std::size_t uidRoom =
        (ownUid == nullptr ? UID_START.size() + UID_END_SIZE : 4 + ownUid->size()) + END.size();

    char* at = out.room(START3.size() + 2 * nameLineRoom + telRoom + uidRoom);
    at = putBytes(at, version4 ? START4 : START3);
    char* line = at;
    at = putBytes(at, FN);
    char* const firstAt = at;
    at = putEscaped(at, first);
    const std::size_t firstSize = static_cast<std::size_t>(at - firstAt);
    if (!first.empty() && !last.empty()) {
        *at++ = ' ';
    }
    char* const lastAt = at;
    at = putEscaped(at, last);
    const std::size_t lastSize = static_cast<std::size_t>(at - lastAt);
    if (nameless) {
        // FN is never empty: the number stands for the name, as a phone shows it, or the
        // book's own mark for a missing field. The reader takes an FN that is the card's
        // number for no name, so the card reads back as the contact it came from.
        at = mobile.empty() ? putBytes(at, MISSING_FIELD) : putEscaped(at, mobile);
    }
    const bool fnFolded = static_cast<std::size_t>(at - line) > FOLD_AT;
    at = endContentLine(out, line, at, scratch, nameLineRoom + telRoom + uidRoom);

    line = at;
    at = putBytes(at, N);
    // The names as FN has them, escaped already, unless its fold moved them.
    if (fnFolded) {
        at = putEscaped(at, last);
    } else {
        at = putBytes(at, {lastAt, lastSize});
    }
    *at++ = ';';
    if (fnFolded) {
        at = putEscaped(at, first);
    } else {
        at = putBytes(at, {firstAt, firstSize});
    }
    at = putBytes(at, N_END);
    at = endContentLine(out, line, at, scratch, telRoom + uidRoom);

    if (!mobile.empty()) {
        line = at;
        at = putBytes(at, version4 ? TEL4 : TEL3);
        // A number that reads like a tel: URI is marked as text, so that a reader keeps it
        // whole rather than take the scheme off.
        if (startsWithTelScheme(mobile)) {
            at = putBytes(at, AS_TEXT);
        }
        *at++ = ':';
        at = putEscaped(at, mobile);
        at = endContentLine(out, line, at, scratch, uidRoom);
    }

    if (ownUid != nullptr) {
        line = at;
        at = putBytes(at, "UID:");
        at = putBytes(at, *ownUid);
        // The line's end comes with END's bytes, but for a long UID, folded with its own.
        if (static_cast<std::size_t>(at - line) > FOLD_AT) {
            at = foldLongLine(out, line, at, scratch, END.size());
            out.wrote(putBytes(at, END.substr(CRLF.size())));
            return;
        }
        out.wrote(putBytes(at, END));
        return;
    }
    at = putBytes(at, UID_START);
    at = putUidEnd(at, contact.id, occurrence);
    out.wrote(putBytes(at, END));
}

// The bytes that make a CSV cell quoted wherever they stand.
constexpr char CSV_SPECIALS[] = ",\"\r\n";

bool blankAtAnEnd(std::string_view cell) {
    return !cell.empty() && (cell.front() == ' ' || cell.back() == ' ' || cell.front() == '\t' ||
                             cell.back() == '\t');
}

// A cell that is not plain ASCII, or needs quotes: apart, so that the common case above
// stays a few instructions.
[[gnu::noinline]] char* putOtherCell(char* out, std::string_view cell) {
    std::string scratch;
    cell = asWritten(cell, scratch);
    if (!blankAtAnEnd(cell) && copiedWithoutAnyOf<false>(out, cell, CSV_SPECIALS)) {
        return out + cell.size();
    }
    *out++ = '"';
    for (const char c : cell) {
        if (c == '"') {
            *out++ = '"';
        }
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

// At most three bytes for each of the cell's (two for a quote, three for a byte read as
// Windows-1252), and two quotes.
char* putCell(char* out, std::string_view cell) {
    if (!blankAtAnEnd(cell) && copiedWithoutAnyOf<true>(out, cell, CSV_SPECIALS)) {
        return out + cell.size();
    }
    return putOtherCell(out, cell);
}

void appendRow(PieceWriter& out, const ContactView& contact) {
    const std::string_view first = present(contact.firstName);
    const std::string_view last = present(contact.lastName);
    const std::string_view mobile = present(contact.mobile);
    char* at = out.room(3 * (first.size() + last.size() + mobile.size()) + 8 + CRLF.size());
    at = putCell(at, first);
    *at++ = ',';
    at = putCell(at, last);
    *at++ = ',';
    at = putCell(at, mobile);
    out.wrote(putBytes(at, CRLF));
}

template <typename Source>
std::vector<std::int32_t> sharedIds(const Source& source) {
    std::vector<std::int32_t> ids(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        ids[i] = source.id(i);
    }
    return idsHeldMoreThanOnce(ids);
}

template <typename Source>
bool writeAll(const Source& source, ExportFormat format, const ByteSink& sink,
              const LinkedUids& linkedUids) {
    PieceWriter out(sink);
    if (format == ExportFormat::Csv) {
        out.append("First Name,Last Name,Mobile Phone\r\n");
        for (std::size_t i = 0; i < source.size() && !out.refused(); ++i) {
            appendRow(out, source.at(i));
        }
        return out.finish();
    }
    const std::vector<std::int32_t> shared = sharedIds(source);
    std::unordered_map<std::int32_t, std::uint32_t> occurrences;
    std::string scratch;
    for (std::size_t i = 0; i < source.size() && !out.refused(); ++i) {
        const ContactView contact = source.at(i);
        std::uint32_t occurrence = 0;
        const bool idShared =
            !shared.empty() && std::binary_search(shared.begin(), shared.end(), contact.id);
        if (idShared) {
            occurrence = occurrences[contact.id]++;
        }
        const std::string* ownUid = nullptr;
        if (!idShared && !linkedUids.empty()) {
            const auto linked = linkedUids.find(contact.id);
            if (linked != linkedUids.end() && writableUid(linked->second)) {
                ownUid = &linked->second;
            }
        }
        appendCard(out, scratch, contact, occurrence, format == ExportFormat::Vcard4, ownUid);
    }
    return out.finish();
}

struct TableSource {
    const ContactTable& table;
    std::size_t size() const { return table.size(); }
    std::int32_t id(std::size_t i) const { return table.id(i); }
    ContactView at(std::size_t i) const {
        return {table.id(i), table.firstName(i), table.lastName(i), table.mobile(i)};
    }
};

struct ListSource {
    const std::vector<Contact>& list;
    std::size_t size() const { return list.size(); }
    std::int32_t id(std::size_t i) const { return list[i].id; }
    ContactView at(std::size_t i) const {
        const Contact& c = list[i];
        return {c.id, c.firstName, c.lastName, c.mobile};
    }
};

// The value of a hexadecimal digit in either case; -1 for any other byte.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = asciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

std::int32_t idOfUid(std::string_view uid) {
    // Every card of a million imported asks: the start as the export writes it is compared
    // at once, and in either case only where that fails.
    const std::string_view start = UID_START.substr(4);
    if (uid.size() != start.size() + UID_END_SIZE ||
        (uid.substr(0, start.size()) != start && !startsWithIgnoringCase(uid, start))) {
        return NO_ID_BROUGHT;
    }
    std::uint32_t id = 0;
    int digits = 0;  // or'ed together: below 0 when any is no digit
    for (std::size_t i = 0; i < UID_END_SIZE; ++i) {
        const int digit = hexValue(uid[start.size() + i]);
        digits |= digit;
        if (i < 8) {  // the id's eight digits; the occurrence's four follow
            id = id << 4 | static_cast<std::uint32_t>(digit & 0xF);
        }
    }
    return digits < 0 ? NO_ID_BROUGHT : static_cast<std::int32_t>(id);
}

bool writeContactsExchange(const ContactTable& contacts, ExportFormat format, const ByteSink& sink,
                           const LinkedUids& linkedUids) {
    return writeAll(TableSource{contacts}, format, sink, linkedUids);
}

bool writeContactsExchange(const std::vector<Contact>& contacts, ExportFormat format,
                           const ByteSink& sink, const LinkedUids& linkedUids) {
    return writeAll(ListSource{contacts}, format, sink, linkedUids);
}
