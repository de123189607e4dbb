// What every reader of contacts shares: where its bytes come from, how it hands the
// contacts over, and what it reports. Bytes in, contacts and a report out; nothing here
// touches a file.
//
// Every contact given keeps the limits of the contacts file: its three texts are UTF-8, not
// empty, and free of "|" and control characters, which a terminal would act on when they
// are printed. A name or number the entry lacks is "-", a "|" becomes "/", a tab or a line
// end (CR LF, CR or LF) becomes one blank, and any other control character (C0, DEL, C1) a
// "?"; the report counts the fields so changed. Blanks inside a text are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact_ids.h"

class ContactTable;

// The formats read; `Neither` is an input that is no text of either (an HTML page, a PDF,
// binary bytes), refused as a whole.
enum class ExchangeFormat { Vcard, Csv, Neither };

// One entry of the file that gave no contact: the line it starts on (or the line that could
// not be read), counted from 1, and why, as a text for people ("the card has no END:VCARD").
struct UnusableEntry {
    std::size_t line = 0;
    std::string reason;
    friend bool operator==(const UnusableEntry&, const UnusableEntry&) = default;
};

// How many of the unusable entries of one input are told one by one; those after them are
// only counted, so that a file of a million broken cards costs no more memory than one of a
// hundred.
inline constexpr std::size_t UNUSABLE_ENTRIES_KEPT = 100;

// What entries held that the book has no place for: it keeps a name and one number.
struct NotKept {
    std::size_t emails = 0;
    std::size_t numbers = 0;  // the numbers beside the one kept as the mobile
    std::size_t photos = 0;
    std::size_t addresses = 0;  // postal addresses
    friend bool operator==(const NotKept&, const NotKept&) = default;
};

// What one contact read had changed or left out, for the counts to be taken back when the
// contact is not added after all.
struct ContactTally {
    std::uint32_t contact = 0;  // its place among the contacts the report counts, from 0
    std::uint8_t missingFields = 0;
    std::uint8_t barsReplaced = 0;
    std::uint8_t lineEndsReplaced = 0;
    std::uint8_t controlsReplaced = 0;
    std::uint32_t emails = 0;
    std::uint32_t numbers = 0;
    std::uint32_t photos = 0;
    std::uint32_t addresses = 0;
    friend bool operator==(const ContactTally&, const ContactTally&) = default;
};

struct ImportReport {
    ExchangeFormat format = ExchangeFormat::Csv;
    // A file refused as a whole (a CSV without a known column, an empty file, one that is
    // neither vCard nor CSV) gives no contact, and `refusal` says why; it is empty otherwise.
    bool refused = false;
    std::string refusal;
    std::size_t contactsRead = 0;
    // The first UNUSABLE_ENTRIES_KEPT entries that gave no contact, in file order, and how
    // many there were in all.
    std::vector<UnusableEntry> unusable;
    std::size_t unusableCount = 0;
    // Group cards and cards nested in another one (an AGENT), skipped as no contact.
    std::size_t cardsSkipped = 0;
    // Fields of the contacts read that were changed to fit the file, each field counted once
    // for each kind of change.
    std::size_t missingFields = 0;     // stored as "-"
    std::size_t barsReplaced = 0;      // a "|" became "/"
    std::size_t lineEndsReplaced = 0;  // a line end or a tab became a blank
    std::size_t controlsReplaced = 0;  // another control character became "?"
    // What the contacts read held that the book cannot keep.
    NotKept notKept;
    // A tally for each contact read that had a field changed or held anything not kept, in
    // the order read: the counts above are their sums.
    std::vector<ContactTally> tallies;
    // The character set the input's text was read in where it was not UTF-8, empty where it
    // was: WINDOWS_1252_NAME where texts that name no set of their own were not UTF-8,
    // "UTF-16LE" or "UTF-16BE" for UTF-16, or the set the caller named for an input that is
    // not UTF-8.
    std::string textReadAs;
};

// Takes back from `report` the counts of the contacts at `positions` (rising, each less
// `base` a place among the contacts the report counts), which are not added: their changed
// fields and what they held leave the counts and the tallies, and the tallies of the others
// are moved to their places among the contacts left.
void takeBackCounts(ImportReport& report, const std::uint32_t* positions,
                    const std::uint32_t* positionsEnd, std::size_t base);

// The set text that is not UTF-8 and names none is read in, as most exporters that write
// neither UTF-8 nor a set's name write it.
inline constexpr const char* WINDOWS_1252_NAME = "Windows-1252";

// One contact as it is read; the texts are valid only during the call that hands it over.
struct ImportedContact {
    std::string_view firstName;
    std::string_view lastName;
    std::string_view mobile;
    std::size_t line = 0;  // where its card or row starts
    // The id a UID that this program's export made gives back (contacts_export.h idOfUid),
    // for the import to keep where the book does not hold it; NO_ID_BROUGHT where the entry
    // has no such UID.
    std::int32_t broughtId = NO_ID_BROUGHT;
};
using ImportedContactVisitor = std::function<void(const ImportedContact&)>;
// A visitor that adds each contact at the end of `table`, with the id it brings as its id
// (NO_ID_BROUGHT where it brings none).
ImportedContactVisitor addedTo(ContactTable& table);

// Where the bytes of an input come from when it is read a piece at a time: up to `room`
// bytes put at `into`; how many, 0 at the end, or less than 0 when reading failed.
using ByteSource = std::function<long long(char* into, std::size_t room)>;

// Where the bytes of an input come from when parts of it are read side by side: up to
// `room` bytes from `offset` put at `into`; how many (fewer only at the end of the input),
// or less than 0 when reading failed. It is called from several threads at once.
using RangeSource = std::function<long long(std::uint64_t offset, char* into, std::size_t room)>;
