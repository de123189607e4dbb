// Writing the book's contacts in the formats other programs import: vCard 3.0 (what most
// importers read best), vCard 4.0 and CSV. Everything is UTF-8 with CR LF line ends, handed
// to a sink piece by piece, so a large book is never copied whole.
//
// vCard: BEGIN:VCARD, VERSION, FN, N (last;first;;;), TEL;TYPE=CELL (4.0: TYPE=cell) and a
// UID made from the contact's id, then END:VCARD; "\", "," and ";" escaped and a line end
// written "\n"; lines folded at 75 bytes, never inside a UTF-8 character. FN is the first
// name, a blank and the last name; for a contact without a name it is the mobile, and "-"
// for one without a mobile either, since vCard wants it never empty (importers drop a card
// whose FN is); reading the card back takes neither for a name. CSV: the header "First
// Name,Last Name,Mobile Phone", then a row a contact, a cell quoted when it holds a
// delimiter, a quote, a line end or blanks at an end.
//
// A text that is not UTF-8 (a book edited by hand in a legacy code page) is written as
// Windows-1252 read into UTF-8, as import reads such a file, so the output is UTF-8 whatever
// the book holds.
//
// A text that is "-", the book's mark for a missing field, is written empty (a missing mobile
// is no TEL line at all; FN as above), so that importers see no name "-"; reading the export
// back gives "-" again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/contact.h"
#include "store/contact_table.h"
#include "system/byte_sink.h"

enum class ExportFormat { Vcard3, Vcard4, Csv };

// The export writes each contact's UID as a URN of a UUID of the vendor's kind (version 8)
// that holds its id and its occurrence (the how-manieth with that id in the book, from 0), so
// that every export of the same book gives the same UIDs and two contacts that share an id
// still get two. idOfUid gives back the id of such a UID, whatever the occurrence, its
// letters in either case (a UUID's hexadecimal digits are read so); NO_ID_BROUGHT
// (store/contact_ids.h) for a UID of any other shape, and for the one made from that least id
// itself.
std::int32_t idOfUid(std::string_view uid);

// The UIDs of the cards the book's contacts are linked to, by the contacts' ids. A contact
// linked to a card is exported with the card's own UID, so that the export names the card
// the other side knows. Where an id is held by more than one contact, none of them is
// taken for the linked one: each gets the UID made from its id. A UID that holds a control
// byte, which no content line can carry, is left for the one made from the id too.
using LinkedUids = std::unordered_map<std::int32_t, std::string>;

// Writes every contact in the order given; false as soon as the sink gives false.
bool writeContactsExchange(const ContactTable& contacts, ExportFormat format, const ByteSink& sink,
                           const LinkedUids& linkedUids = {});
bool writeContactsExchange(const std::vector<Contact>& contacts, ExportFormat format,
                           const ByteSink& sink, const LinkedUids& linkedUids = {});
