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

// The pieces of one line that holds "|", as views into the line, read the general way: the
// id, when the first piece gives one, and the three texts, empty when the line has no
// piece for them.
struct ContactLinePieces {
    bool hasId;
    std::int32_t id;
    std::string_view firstName;
    std::string_view lastName;
    std::string_view mobile;
};
ContactLinePieces readContactLine(std::string_view line);

// The reader with its quick path for the common line, or without it: both read the same
// contacts from the same bytes, which the fuzz target checks.
enum class LineReading { QuickWhereItCan, GeneralOnly };
void appendContactsFromFile(LargeBytes bytes, ContactTable& table,
                            std::vector<std::size_t>& withoutId, LineReading reading);

// The quick reader with this many threads (one: in order, on the calling thread), each
// reading a stretch of whole lines of about `stretchBytes` at a time; what it reads is the
// same for any count and any stretch. The reader chooses both for a large file itself.
void appendContactsFromFileWith(LargeBytes bytes, ContactTable& table,
                                std::vector<std::size_t>& withoutId, std::size_t threads,
                                std::size_t stretchBytes);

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
