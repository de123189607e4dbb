// What `find` looks for: a text in the contacts' first names, last names and mobiles, case
// and compatibility forms folded for every script (unicode_folding.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "store/contact_table.h"

// The positions in `book` of the contacts whose first name, last name or mobile, folded,
// holds `text` folded, in the book's order; every position for the empty text. The id is
// never searched.
//
// Contacts whose texts are ASCII, most of them in most books, are searched as the main
// screen's filter searches them, many bytes at a time with A to Z folded, and never
// folded otherwise: for them the two foldings agree. Only a text with a byte above 127 is
// folded in full before it is searched.
std::vector<std::size_t> contactsHoldingText(const ContactTable& book, std::string_view text);
