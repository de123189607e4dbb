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

enum class ExchangeFormat { Vcard, Csv };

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

struct ImportReport {
    ExchangeFormat format = ExchangeFormat::Csv;
    // A file refused as a whole (a CSV without a known column, an empty file) gives no
    // contact, and `refusal` says why; it is empty otherwise.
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
};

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
