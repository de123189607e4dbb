// From the name and number parts an entry of a file holds to the three texts of a contact:
// the rules both readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/contact_reading.h"

// Longest name or number taken from a file. An entry with a longer one is unusable: no one
// types such a text, and taking it would keep a damaged file's megabytes in the book.
inline constexpr std::size_t MAX_FIELD_BYTES = std::size_t{1} << 20;

// The parts an entry gave, already UTF-8 with its escapes undone; empty when missing.
struct EntryParts {
    std::string_view givenName;
    std::string_view familyName;
    // Where both names are empty: the display name (a vCard's FN), split at its last blank,
    // else the organisation's name, whole as the first name.
    std::string_view formattedName;
    std::string_view organisation;
    // The entry is marked as an organisation's: its display name, else its organisation's
    // name, is the first name whole, before any given and family names.
    bool isOrganisation = false;
    std::string_view mobile;
    NotKept notKept;
    std::int32_t broughtId = NO_ID_BROUGHT;  // what a vCard's UID gives back, as ImportedContact
};

// Where the readers make contacts: scratch texts reused from one entry to the next.
struct ContactMaker {
    std::string firstName;
    std::string lastName;
    std::string mobile;
};

// Counts an entry that gave no contact, and keeps it while fewer than UNUSABLE_ENTRIES_KEPT
// are kept.
void noteUnusable(ImportReport& report, UnusableEntry entry);

// Makes the contact of an entry starting at `line`: hands it to `visit` and counts it, or
// notes the entry as unusable when it holds neither a name nor a number, or a text longer
// than MAX_FIELD_BYTES. Its name is its given and family names; where both are empty, its
// display name split at the last blank; where that is empty too, its organisation's name,
// whole. An organisation's entry takes its display name, else its organisation's name,
// whole, before the given and family names. A name taken whole is the first name, and the
// last name is missing. Each text is changed to fit the book and to be safe on a terminal:
// a missing one is "-", a "|" becomes "/", a tab or a line end (CR LF, CR or LF) a blank,
// and every other control character (C0, DEL, C1) a "?". The report counts the changes and
// what the entry held that is not kept, and keeps a tally of them for the contact.
void makeContact(const EntryParts& parts, std::size_t line, ContactMaker& maker,
                 ImportReport& report, const ImportedContactVisitor& visit);

// A text of the book as importing the book's export stores it, for the duplicate check:
// bytes that are not UTF-8 read as Windows-1252, as export writes them, then changed as
// makeContact changes a field (a missing text "-", "|" "/", a tab or a line end a blank,
// another control character "?"). `bookText` itself when nothing changes, as for every
// text of printable ASCII (0x20 to 0x7E) but "|" (outsidePrintableAscii tells it for a
// caller that looks at many texts at once), else a view of `scratch`.
std::string_view storedAsImported(std::string_view bookText, std::string& scratch);

// Not zero when a byte of the word is outside printable ASCII, 0x20 to 0x7E; so the words
// of many texts can be looked at with one test at the end.
inline std::uint64_t outsidePrintableAscii(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    const std::uint64_t below20 = (word - ONES * 0x20) & ~word;
    const std::uint64_t from7F = (word + ONES) | word;
    return (below20 | from7F) & HIGHS;
}

// A formatted name split at its last blank, after the blanks at its ends: "Mary Ann Smith"
// gives "Mary Ann" and "Smith"; a name without a blank is the first name alone.
struct SplitName {
    std::string_view first;
    std::string_view last;
};
SplitName splitFormattedName(std::string_view formattedName);
