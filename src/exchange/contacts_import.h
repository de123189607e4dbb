// Reading contacts from the files other programs export: vCard (2.1, 3.0 and 4.0) and CSV
// with a header row. Bytes in, contacts and a report out; nothing here touches a file.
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

class ContactTable;

enum class ExchangeFormat { vcard, csv };

// vCard when the bytes, after a UTF-8 byte order mark and blank lines, start with
// BEGIN:VCARD or BEGIN:VADDRESSBOOK in any case; CSV otherwise.
ExchangeFormat detectExchangeFormat(std::string_view bytes);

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
    ExchangeFormat format = ExchangeFormat::csv;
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
};
using ImportedContactVisitor = std::function<void(const ImportedContact&)>;
// A visitor that adds each contact at the end of `table`, with id 0.
ImportedContactVisitor addedTo(ContactTable& table);

// Reads the bytes as the format detectExchangeFormat tells, handing each contact to `visit`
// in file order. Nothing is kept but what `visit` keeps: a caller that adds the contacts to
// its own store needs no other copy of them.
ImportReport readContactsExchange(std::string_view bytes, const ImportedContactVisitor& visit);
// The same for a format already known.
ImportReport readVcardContacts(std::string_view bytes, const ImportedContactVisitor& visit);
ImportReport readCsvContacts(std::string_view bytes, const ImportedContactVisitor& visit);

// Where the bytes of an input come from when it is read a piece at a time: up to `room`
// bytes put at `into`; how many, 0 at the end, or less than 0 when reading failed.
using ByteSource = std::function<long long(char* into, std::size_t room)>;

// readVcardContacts for an input read a piece at a time: `start` (the bytes already read,
// whose buffer becomes the reader's window), then what `source` gives. It holds one window of about
// `pieceBytes` (more for a larger card), so that a file of any size takes little memory. The
// contacts and the report are those readVcardContacts gives for the whole input. False when
// `source` failed; the report then holds only what was read before.
bool readVcardContactsInPieces(std::string start, const ByteSource& source, std::size_t pieceBytes,
                               const ImportedContactVisitor& visit, ImportReport& report);

// The window a vCard input is read in: large enough that reading a card again when a window
// ends in it costs nothing to speak of, small enough to stay in the processor's cache.
inline constexpr std::size_t VCARD_WINDOW_BYTES = std::size_t{1} << 20;

// readContactsExchange for an input read a piece at a time: a vCard input in windows, so
// that its size does not matter, a CSV input whole (`expectedSize`, when known, saves
// moves). False when `source` failed.
bool readContactsExchangeInPieces(const ByteSource& source, std::size_t expectedSize,
                                  const ImportedContactVisitor& visit, ImportReport& report);

// Where the bytes of an input come from when parts of it are read side by side: up to
// `room` bytes from `offset` put at `into`; how many (fewer only at the end of the input),
// or less than 0 when reading failed. It is called from several threads at once.
using RangeSource = std::function<long long(std::uint64_t offset, char* into, std::size_t room)>;

// readContactsExchangeInPieces for an input that can be read from any offset, `size` bytes
// long when it was opened: a vCard input of a few megabytes or more is cut at its cards
// into parts read side by side, on up to `threads` threads. `visit` is still called on the
// calling thread, in file order, and the contacts and the report are those
// readContactsExchange gives for the whole input. False when reading failed.
bool readContactsExchangeInParts(const RangeSource& readAt, std::uint64_t size, std::size_t threads,
                                 const ImportedContactVisitor& visit, ImportReport& report);

// readContactsExchangeInParts for a caller that keeps the contacts in a table: each one is
// added at the end of `into`, with id 0, in file order. A part read side by side comes
// whole, its texts copied in one piece, so that nothing is handed over a contact at a time.
bool readContactsExchangeInPartsInto(const RangeSource& readAt, std::uint64_t size,
                                     std::size_t threads, ContactTable& into, ImportReport& report);

// The vCard reader of readContactsExchangeInParts: the input cut into `parts` parts (fewer
// where no card starts near a cut), each read in windows of `windowBytes`.
bool readVcardContactsInParts(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                              std::size_t windowBytes, const ImportedContactVisitor& visit,
                              ImportReport& report);

// The same into a table, as readContactsExchangeInPartsInto reads.
bool readVcardContactsInPartsInto(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                                  std::size_t windowBytes, ContactTable& into,
                                  ImportReport& report);

// A part is worth a thread of its own from this size on; more parts than this gain little,
// since the parts are handed over on one thread.
inline constexpr std::size_t VCARD_PART_MINIMUM_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t VCARD_MOST_PARTS = 8;
