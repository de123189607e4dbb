// The format of the contacts file in pieces and as a whole, for the tests and the fuzz
// target. They go the program's own way: the bytes are read into a ContactTable as a load
// reads them, and written line by line as a save writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/contacts_format.h"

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

// The bytes of a file that holds these contacts, in this order.
std::string formatContactsText(const std::vector<Contact>& list);
