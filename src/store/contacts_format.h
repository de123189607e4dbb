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

// Appends every contact in the bytes of a file to `list`, in line order; the positions in
// `list` of contacts whose line gave no id are appended to `withoutId`.
void appendContactsFromText(std::string_view bytes, std::vector<Contact>& list,
                            std::vector<std::size_t>& withoutId);

// The line of one contact, line end included, appended to `out`.
void appendContactLine(std::string& out, const Contact& contact);
