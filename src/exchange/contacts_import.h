// Reading contacts from the files other programs export, whatever their format: vCard
// (vcard_reader.h) or CSV with a header row (csv_reader.h), told by their first bytes. Bytes
// in, contacts and a report out (contact_reading.h); nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/contact_reading.h"

// vCard when the bytes, after a UTF-8 byte order mark and blank lines, start with
// BEGIN:VCARD or BEGIN:VADDRESSBOOK in any case; CSV otherwise.
ExchangeFormat detectExchangeFormat(std::string_view bytes);

// Reads the bytes as the format detectExchangeFormat tells, handing each contact to `visit`
// in file order. Nothing is kept but what `visit` keeps: a caller that adds the contacts to
// its own store needs no other copy of them.
ImportReport readContactsExchange(std::string_view bytes, const ImportedContactVisitor& visit);

// readContactsExchange for an input that can be read from any offset, `size` bytes long
// when it was opened: a vCard input of a few megabytes or more is cut at its cards into
// parts read side by side, on up to `threads` threads; a smaller one is read in windows, so
// that its size does not matter, and a CSV input whole. `visit` is still called on the
// calling thread, in file order, and the contacts and the report are those
// readContactsExchange gives for the whole input. False when reading failed.
bool readContactsExchangeInParts(const RangeSource& readAt, std::uint64_t size, std::size_t threads,
                                 const ImportedContactVisitor& visit, ImportReport& report);

// readContactsExchangeInParts for a caller that keeps the contacts in a table: each one is
// added at the end of `into`, with id 0, in file order. A part read side by side comes
// whole, its texts copied in one piece, so that nothing is handed over a contact at a time.
bool readContactsExchangeInPartsInto(const RangeSource& readAt, std::uint64_t size,
                                     std::size_t threads, ContactTable& into, ImportReport& report);
