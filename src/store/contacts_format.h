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
#include "store/contact_table.h"

inline constexpr char FIELD_SEPARATOR = '|';
inline constexpr std::string_view LINE_END = "\r\n";

// The pieces of one line that holds "|", as views into the line: the id, when the first
// piece gives one, and the three texts, empty when the line has no piece for them.
struct ContactLinePieces {
    bool hasId;
    std::int32_t id;
    std::string_view firstName;
    std::string_view lastName;
    std::string_view mobile;
};
ContactLinePieces readContactLine(std::string_view line);

// Appends every contact in the bytes of a file to `table`, in line order; the table keeps
// the bytes and its contacts' texts stay in them. The positions in `table` of contacts
// whose line gave no id are appended to `withoutId`.
void appendContactsFromFile(LargeBytes bytes, ContactTable& table,
                            std::vector<std::size_t>& withoutId);

// The line of one contact, line end included, appended to `out`.
void appendContactLine(std::string& out, const Contact& contact);
// The line of the contact at `position` of `table`, for a writer with a buffer of its own:
// room enough for the line (a little more than its length), then the line written at `at`,
// which has that room; gives the end.
std::size_t contactLineRoom(const ContactTable& table, std::size_t position);
char* writeContactLine(char* at, const ContactTable& table, std::size_t position);
