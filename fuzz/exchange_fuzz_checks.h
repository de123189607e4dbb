// What the fuzz targets of the vCard and CSV readers check of any input: no crash, every
// contact's texts kept within the contacts file's limits and valid UTF-8, a report that
// adds up, and the contacts read, written in every format and read again, the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_export.h"
#include "exchange/contacts_import.h"
#include "exchange/csv_reader.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"
#include "store/contact.h"
#include "store/contact_table.h"

namespace exchange_fuzz {

inline void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Not empty, valid UTF-8, no "|" and no control character (C0, DEL, or C1: C2 80 to 9F).
inline bool storable(std::string_view text) {
    if (text.empty() || text.find('|') != std::string_view::npos || !isValidUtf8(text)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 =
            c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            return false;
        }
    }
    return true;
}

template <typename Reader>
std::vector<Contact> readChecked(std::string_view bytes, Reader reader) {
    std::vector<Contact> contacts;
    const ImportReport report = reader(bytes, [&contacts](const ImportedContact& contact) {
        check(storable(contact.firstName) && storable(contact.lastName) &&
              storable(contact.mobile));
        contacts.push_back({static_cast<std::int32_t>(contacts.size()),
                            std::string(contact.firstName), std::string(contact.lastName),
                            std::string(contact.mobile)});
    });
    check(report.contactsRead == contacts.size());
    check(!report.refused || (contacts.empty() && !report.refusal.empty()));
    for (const UnusableEntry& entry : report.unusable) {
        check(entry.line >= 1 && !entry.reason.empty());
    }
    check(report.unusable.size() == std::min(report.unusableCount, UNUSABLE_ENTRIES_KEPT));
    return contacts;
}

// Every contact but one whose three texts are all "-" (the mark of a missing field, written
// empty) comes back from each format as it went.
inline void checkRoundTrips(const std::vector<Contact>& read) {
    std::vector<Contact> book;
    for (const Contact& contact : read) {
        if (contact.firstName != "-" || contact.lastName != "-" || contact.mobile != "-") {
            book.push_back(contact);
            book.back().id = static_cast<std::int32_t>(book.size() - 1);  // as read again
        }
    }
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        std::string bytes;
        check(writeContactsExchange(book, format, [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        }));
        const std::vector<Contact> again =
            readChecked(bytes, [](std::string_view b, const ImportedContactVisitor& visit) {
                return readContactsExchange(b, visit);
            });
        check(again == book);
    }
}

// Read a window at a time, any input gives what it gives read whole: the same contacts
// from the same lines, and the same report.
struct FuzzRead {
    std::vector<std::string> texts;
    ImportReport report;
};

inline ImportedContactVisitor collectInto(std::vector<std::string>& texts) {
    return [&texts](const ImportedContact& contact) {
        texts.push_back(std::string(contact.firstName) + "|" + std::string(contact.lastName) + "|" +
                        std::string(contact.mobile) + "|" + std::to_string(contact.line));
    };
}

inline void checkSameRead(const FuzzRead& read, const FuzzRead& whole) {
    check(read.texts == whole.texts);
    check(read.report.unusable == whole.report.unusable &&
          read.report.unusableCount == whole.report.unusableCount);
    check(read.report.contactsRead == whole.report.contactsRead &&
          read.report.cardsSkipped == whole.report.cardsSkipped &&
          read.report.missingFields == whole.report.missingFields &&
          read.report.barsReplaced == whole.report.barsReplaced &&
          read.report.lineEndsReplaced == whole.report.lineEndsReplaced &&
          read.report.controlsReplaced == whole.report.controlsReplaced &&
          read.report.notKept == whole.report.notKept &&
          read.report.tallies == whole.report.tallies &&
          read.report.textReadAs == whole.report.textReadAs);
}

inline void checkWindowsAgree(std::string_view bytes, std::size_t window) {
    FuzzRead whole;
    whole.report = readVcardContacts(bytes, collectInto(whole.texts));
    FuzzRead pieces;
    std::size_t at = 0;
    check(readVcardContactsInPieces(
        {},
        [bytes, &at](char* into, std::size_t room) -> long long {
            const std::size_t given = std::min(room, bytes.size() - at);
            if (given > 0) {
                std::memcpy(into, bytes.data() + at, given);
            }
            at += given;
            return static_cast<long long>(given);
        },
        window, collectInto(pieces.texts), pieces.report));
    checkSameRead(pieces, whole);
}

// Reads of `bytes` from any offset, as a file read in pieces gives them.
inline RangeSource rangeOver(std::string_view bytes) {
    return [bytes](std::uint64_t offset, char* into, std::size_t room) -> long long {
        if (offset >= bytes.size()) {
            return 0;
        }
        const std::size_t given = std::min<std::size_t>(room, bytes.size() - offset);
        std::memcpy(into, bytes.data() + offset, given);
        return static_cast<long long>(given);
    };
}

// Cut into parts at its cards and read side by side, any input gives what it gives read
// whole.
inline void checkPartsAgree(std::string_view bytes, std::size_t parts, std::size_t window) {
    FuzzRead whole;
    whole.report = readVcardContacts(bytes, collectInto(whole.texts));
    const RangeSource source = rangeOver(bytes);
    FuzzRead read;
    check(readVcardContactsInParts(source, bytes.size(), parts, window, collectInto(read.texts),
                                   read.report));
    checkSameRead(read, whole);
    // Kept in a table, each part appended whole: the same contacts.
    ContactTable table;
    FuzzRead kept;
    check(readVcardContactsInPartsInto(source, bytes.size(), parts, window, table, kept.report));
    check(table.size() == whole.texts.size());
    for (std::size_t i = 0; i < table.size() && i < whole.texts.size(); ++i) {
        // A table keeps no lines: the texts without the line they were read on.
        const std::string& withLine = whole.texts[i];
        check(std::string(table.firstName(i)) + "|" + std::string(table.lastName(i)) + "|" +
                  std::string(table.mobile(i)) ==
              withLine.substr(0, withLine.rfind('|')));
    }
    kept.texts = whole.texts;  // compared above; the reports must agree as well
    checkSameRead(kept, whole);
}

// Read from any offset, a piece at a time, as the import reads a file, any input gives what
// it gives held whole: the same contacts, report, refusal and set its text was read in.
inline void checkImportAgrees(std::string_view bytes, const std::string& charset) {
    FuzzRead whole;
    whole.report = readContactsExchange(bytes, collectInto(whole.texts), charset);
    const RangeSource source = rangeOver(bytes);
    FuzzRead read;
    check(readContactsExchangeInParts(source, bytes.size(), 1, collectInto(read.texts), read.report,
                                      charset));
    checkSameRead(read, whole);
    check(read.report.refused == whole.report.refused &&
          read.report.refusal == whole.report.refusal);
}

}  // namespace exchange_fuzz
