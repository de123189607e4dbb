// The vCard reader (2.1, 3.0 and 4.0): a card at a time, keeping only the few properties a
// contact is made of. It reads bytes held whole, an input a piece at a time, or a large
// input in parts side by side; each gives the contacts and the report of the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/contact_reading.h"

// Reads the cards of `bytes`, handing each contact to `visit` in file order. Nothing is
// kept but what `visit` keeps: a caller that adds the contacts to its own store needs no
// other copy of them.
ImportReport readVcardContacts(std::string_view bytes, const ImportedContactVisitor& visit);

// readVcardContacts for an input read a piece at a time: `start` (the bytes already read,
// whose buffer becomes the reader's window), then what `source` gives. It holds one window
// of about `pieceBytes` (more for a larger card), so that a file of any size takes little
// memory. The contacts and the report are those readVcardContacts gives for the whole
// input. False when `source` failed; the report then holds only what was read before.
bool readVcardContactsInPieces(std::string start, const ByteSource& source, std::size_t pieceBytes,
                               const ImportedContactVisitor& visit, ImportReport& report);

// The window a vCard input is read in: large enough that reading a card again when a window
// ends in it costs nothing to speak of, small enough to stay in the processor's cache.
inline constexpr std::size_t VCARD_WINDOW_BYTES = std::size_t{1} << 20;

// readVcardContactsInPieces for an input that can be read from any offset, `size` bytes
// long: cut into `parts` parts (fewer where no card starts near a cut), each read in
// windows of `windowBytes` on a thread of its own. `visit` is still called on the calling
// thread, in file order, and the contacts and the report are those readVcardContacts gives
// for the whole input. False when reading failed.
bool readVcardContactsInParts(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                              std::size_t windowBytes, const ImportedContactVisitor& visit,
                              ImportReport& report);

// The same for a caller that keeps the contacts in a table: each one is added at the end of
// `into`, with the id its UID brings as its id (as addedTo adds it), in file order. A part
// read side by side comes whole, its texts copied in one piece, so that nothing is handed
// over a contact at a time.
bool readVcardContactsInPartsInto(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                                  std::size_t windowBytes, ContactTable& into,
                                  ImportReport& report);

// A part is worth a thread of its own from this size on; more parts than this gain little,
// since the parts are handed over on one thread.
inline constexpr std::size_t VCARD_PART_MINIMUM_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t VCARD_MOST_PARTS = 8;
