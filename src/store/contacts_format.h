// The format of the contacts file (pure functions over bytes).
//
// One contact a line: the id in decimal and the three texts, joined by "|", each line
// ended by a carriage return and a line feed. The reader ends a line at a line feed, drops
// a carriage return right before it, skips lines without "|" and empty pieces, and reads a
// last line that has no line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"

inline constexpr char FIELD_SEPARATOR = '|';
inline constexpr std::string_view LINE_END = "\r\n";

// Appends to `pieces` the non-empty runs of `text` between bytes of `delimiters`.
void splitString(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& pieces);

// One contact from a line that holds "|". Missing pieces give empty texts.
struct ParsedLine {
    Contact contact;
    bool hasId;  // false: the first piece gives no 32-bit integer
};
ParsedLine parseContactLine(std::string_view line);

// Every contact in the bytes of a file, in line order.
struct ParsedFile {
    std::vector<Contact> contacts;
    std::vector<std::size_t> withoutId;  // positions of contacts whose line gave no id
};
ParsedFile parseContactsText(std::string_view bytes);

// The same, appended to `list`; the positions in `list` of contacts without an id are
// appended to `withoutId`.
void appendContactsFromText(std::string_view bytes, std::vector<Contact>& list,
                            std::vector<std::size_t>& withoutId);

// The bytes of a file that holds these contacts, in this order.
std::string formatContactsText(const std::vector<Contact>& list);

// The line of one contact, line end included, appended to `out`.
void appendContactLine(std::string& out, const Contact& contact);
