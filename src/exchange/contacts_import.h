// The import: the contacts of the files other programs export, whatever their format,
// vCard (vcard_reader.h) or CSV with a header row (csv_reader.h), told by their first bytes,
// less those met already. Text in UTF-16 is turned into UTF-8 before either reads it; text
// that is neither is read as Windows-1252, or whole in the set the caller names. Bytes in,
// contacts and a report out (contact_reading.h); nothing here opens a file: the caller opens
// each input and hands its bytes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact_reading.h"
#include "store/contact_table.h"

// The bytes of one input, as the caller that opened it hands them over: held whole
// (standard input, say), or, where `readAt` is given, read from any offset, `size` bytes
// long when it was opened (a file).
struct InputBytes {
    std::string_view whole;
    RangeSource readAt;
    std::uint64_t size = 0;
};
// Reads the contacts of an input's bytes; false when reading them failed.
using InputReader = std::function<bool(const InputBytes& bytes)>;
// Opens one input and hands its bytes to `read` while it is open: empty when that worked,
// else why the input could not be opened or read, in words for people.
using InputOpener = std::function<std::string(const InputReader& read)>;

// What one input gave an import.
struct ImportedInput {
    // What reading it gave; its counts of changed fields and of what is not kept (and its
    // tallies) cover only the contacts left to add, those met already taken out.
    ImportReport read;
    // Its contacts met already, in the book or in an input before (or earlier in itself).
    std::size_t alreadyThere = 0;
    // Where its contacts end among the import's adds (those left once some are taken out).
    std::size_t end = 0;
};

struct ContactsImport {
    // The contacts to add, in input order: none of them met already. Each has the id it
    // brings (a card's UID of this program's export) as its id, else NO_ID_BROUGHT.
    ContactTable adds;
    // One for each input read, in order.
    std::vector<ImportedInput> inputs;
    // An input that could not be read, or was refused as a whole (empty, a CSV without a
    // known column, neither vCard nor CSV), ends the import: it is the one at `failedInput`,
    // and `failure` says why.
    bool failed = false;
    std::size_t failedInput = 0;
    std::string failure;
};

// Opens and reads each input in turn, then takes out of the contacts read those met
// already (takeOutMetAlready, against `book`, numbers compared in `region`). `charset`, when
// not empty, is the set (character_sets.h) an input that is not UTF-8 is in
// (readContactsExchange). The contacts are kept compactly, in the table's own form, until
// the last input is read; a vCard input to be read from any offset is read a window at a
// time, a large one in parts side by side, one a processor.
ContactsImport importContacts(const ContactTable& book, const std::vector<InputOpener>& inputs,
                              const std::string& region, const std::string& charset = {});

// Takes out of `adds`, the contacts of `inputs`, each one that is a contact of `book` or
// one kept before it among `adds` (contactsMetAlready in `region`, a region libphonenumber
// knows or empty for none), counting it in its input's alreadyThere, taking its counts back
// from the input's report (takeBackCounts), and moving the inputs' ends to match. A book
// that changed since the first check is checked again so.
void takeOutMetAlready(const ContactTable& book, ContactTable& adds,
                       std::vector<ImportedInput>& inputs, const std::string& region);

// How much of an input's first line is looked through for control characters.
inline constexpr std::size_t FORMAT_HEAD_BYTES = 4096;

// The format of text (UTF-8, or a set built on ASCII): vCard when the bytes, after a UTF-8
// byte order mark and blank lines, start with BEGIN:VCARD or BEGIN:VADDRESSBOOK in any case;
// neither when they start so with "<" (an HTML or XML page) or "%PDF-", or when that first
// line holds, within FORMAT_HEAD_BYTES, a control character but a tab or a carriage return
// (binary bytes); CSV otherwise.
ExchangeFormat detectExchangeFormat(std::string_view bytes);

// Reads the bytes as the format detectExchangeFormat tells, handing each contact to `visit`
// in file order; an input of neither format is refused as "not a vCard or CSV file". Bytes in
// UTF-16 (textFormOf) are turned into UTF-8 first. Bytes that are not UTF-8 and start with no
// UTF-8 byte order mark are turned whole into UTF-8 from `charset` where one is given (the
// set must be one characterSetKnown accepts); without one, each text that is not UTF-8 is
// read as Windows-1252. The report's textReadAs says which. Nothing is kept but what `visit`
// keeps: a caller that adds the contacts to its own store needs no other copy of them.
ImportReport readContactsExchange(std::string_view bytes, const ImportedContactVisitor& visit,
                                  const std::string& charset = {});

// readContactsExchange for an input that can be read from any offset, `size` bytes long
// when it was opened: a vCard input of a few megabytes or more is cut at its cards into
// parts read side by side, on up to `threads` threads; a smaller one is read in windows, so
// that its size does not matter; a CSV input, one in UTF-16, and any input when `charset`
// is given, whole; one whose start tells it is neither format is refused from its start.
// `visit` is still called on the calling thread, in file order, and the contacts and the
// report are those readContactsExchange gives for the whole input. False when reading failed.
bool readContactsExchangeInParts(const RangeSource& readAt, std::uint64_t size, std::size_t threads,
                                 const ImportedContactVisitor& visit, ImportReport& report,
                                 const std::string& charset = {});

// readContactsExchangeInParts for a caller that keeps the contacts in a table: each one is
// added at the end of `into`, with the id it brings as its id (as addedTo adds it), in file
// order. A part read side by side comes whole, its texts copied in one piece, so that
// nothing is handed over a contact at a time.
bool readContactsExchangeInPartsInto(const RangeSource& readAt, std::uint64_t size,
                                     std::size_t threads, ContactTable& into, ImportReport& report,
                                     const std::string& charset = {});
