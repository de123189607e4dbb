// What the exchange tests share: a contact by its three texts, the contacts and report a
// file gives, and fixtures written with LF that real files carry with CR LF.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange/vcard_reader.h"
#include "store/contact_table.h"

namespace exchange_test {

struct Texts {
    std::string firstName;
    std::string lastName;
    std::string mobile;
    friend bool operator==(const Texts&, const Texts&) = default;
};

inline void PrintTo(const Texts& texts, std::ostream* os) {
    *os << "{\"" << texts.firstName << "\", \"" << texts.lastName << "\", \"" << texts.mobile
        << "\"}";
}

}  // namespace exchange_test

inline void PrintTo(const UnusableEntry& entry, std::ostream* os) {
    *os << "{" << entry.line << ", \"" << entry.reason << "\"}";
}

inline void PrintTo(const NotKept& notKept, std::ostream* os) {
    *os << "{" << notKept.emails << " e-mail, " << notKept.numbers << " numbers, " << notKept.photos
        << " photos, " << notKept.addresses << " addresses}";
}

namespace exchange_test {

struct Read {
    std::vector<Texts> contacts;
    std::vector<std::size_t> lines;
    std::vector<std::int32_t> broughtIds;  // what each card's UID gave back
    ImportReport report;
};

inline Read readWith(const std::function<ImportReport(const ImportedContactVisitor&)>& reader) {
    Read read;
    read.report = reader([&read](const ImportedContact& contact) {
        for (const std::string_view text : {contact.firstName, contact.lastName, contact.mobile}) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_of("|\r\n"), std::string_view::npos) << text;
        }
        read.contacts.push_back({std::string(contact.firstName), std::string(contact.lastName),
                                 std::string(contact.mobile)});
        read.lines.push_back(contact.line);
        read.broughtIds.push_back(contact.broughtId);
    });
    EXPECT_EQ(read.report.contactsRead, read.contacts.size());
    return read;
}

inline void expectSameRead(const Read& expected, const Read& actual, const std::string& how) {
    EXPECT_EQ(actual.contacts, expected.contacts) << how;
    EXPECT_EQ(actual.lines, expected.lines) << how;
    EXPECT_EQ(actual.broughtIds, expected.broughtIds) << how;
    EXPECT_EQ(actual.report.unusable, expected.report.unusable) << how;
    EXPECT_EQ(actual.report.unusableCount, expected.report.unusableCount) << how;
    EXPECT_EQ(actual.report.contactsRead, expected.report.contactsRead) << how;
    EXPECT_EQ(actual.report.cardsSkipped, expected.report.cardsSkipped) << how;
    EXPECT_EQ(actual.report.missingFields, expected.report.missingFields) << how;
    EXPECT_EQ(actual.report.barsReplaced, expected.report.barsReplaced) << how;
    EXPECT_EQ(actual.report.lineEndsReplaced, expected.report.lineEndsReplaced) << how;
    EXPECT_EQ(actual.report.controlsReplaced, expected.report.controlsReplaced) << how;
    EXPECT_EQ(actual.report.notKept, expected.report.notKept) << how;
    EXPECT_EQ(actual.report.tallies, expected.report.tallies) << how;
}

// The bytes as an input read from any offset.
inline RangeSource rangeSourceOf(std::string_view bytes) {
    return [bytes](std::uint64_t offset, char* into, std::size_t room) -> long long {
        if (offset >= bytes.size()) {
            return 0;
        }
        const std::size_t given = std::min<std::size_t>(room, bytes.size() - offset);
        std::memcpy(into, bytes.data() + offset, given);
        return static_cast<long long>(given);
    };
}

// The vCard input cut into 2 to `mostParts` parts, read side by side in small and large
// windows (a large input in large ones alone), must give what one read of it gives.
inline void expectSameReadInParts(std::string_view bytes, const Read& whole,
                                  std::size_t mostParts = 9) {
    const RangeSource source = rangeSourceOf(bytes);
    const bool small = bytes.size() < (std::size_t{1} << 16);
    std::vector<std::size_t> windows = {std::size_t{1} << 20};
    if (small) {
        windows.push_back(61);
    }
    for (std::size_t parts = 2; parts <= (small ? mostParts : 3); ++parts) {
        for (const std::size_t window : windows) {
            bool worked = false;
            const Read read = readWith([&](const ImportedContactVisitor& visit) {
                ImportReport report;
                worked =
                    readVcardContactsInParts(source, bytes.size(), parts, window, visit, report);
                return report;
            });
            const std::string how = "in " + std::to_string(parts) + " parts, windows of " +
                                    std::to_string(window) + " bytes";
            EXPECT_TRUE(worked);
            expectSameRead(whole, read, how);
            // Into a table that holds a contact of its own: after it, the same contacts.
            ContactTable table = ContactTable::fromList({{5, "Own", "Contact", "1"}});
            Read intoTable;
            worked = readVcardContactsInPartsInto(source, bytes.size(), parts, window, table,
                                                  intoTable.report);
            EXPECT_TRUE(worked);
            ASSERT_FALSE(table.empty());
            EXPECT_EQ(table.contactAt(0), (Contact{5, "Own", "Contact", "1"}));
            for (std::size_t i = 1; i < table.size(); ++i) {
                intoTable.broughtIds.push_back(table.id(i));
                intoTable.contacts.push_back({std::string(table.firstName(i)),
                                              std::string(table.lastName(i)),
                                              std::string(table.mobile(i))});
            }
            intoTable.lines = whole.lines;  // a table keeps no lines
            expectSameRead(whole, intoTable, how + ", into a table");
        }
    }
}

// Reads the bytes whole, checking on the way that every text keeps the contacts file's
// limits. A vCard input is read a piece at a time as well, in windows of several sizes and
// from a source that gives a few bytes a call, and must give the very same.
inline Read readAll(std::string_view bytes) {
    const Read whole = readWith([bytes](const ImportedContactVisitor& visit) {
        return readContactsExchange(bytes, visit);
    });
    if (detectExchangeFormat(bytes) != ExchangeFormat::Vcard) {
        return whole;
    }
    // Every window size up to a few cards for a small input, so that a window ends at every
    // byte of its cards once; a few for a large one.
    std::vector<std::size_t> windows = {std::size_t{4096}, std::size_t{1} << 20};
    if (bytes.size() < 4096) {
        for (std::size_t piece = 1; piece <= 160; ++piece) {
            windows.push_back(piece);
        }
    }
    for (const std::size_t piece : windows) {
        for (const std::size_t started : {std::size_t{0}, piece % 9}) {
            const std::size_t start = std::min(started, bytes.size());
            std::size_t at = start;
            // A few bytes a call, as a pipe may give them, for all but the largest inputs.
            const std::size_t most = bytes.size() < (std::size_t{1} << 16) ? 13 : bytes.size();
            const ByteSource source = [bytes, &at, most](char* into,
                                                         std::size_t room) -> long long {
                const std::size_t given = std::min({room, bytes.size() - at, most});
                if (given > 0) {
                    std::memcpy(into, bytes.data() + at, given);
                }
                at += given;
                return static_cast<long long>(given);
            };
            bool sourceWorked = false;
            const Read pieces = readWith([&](const ImportedContactVisitor& visit) {
                ImportReport report;
                sourceWorked = readVcardContactsInPieces(std::string(bytes.substr(0, start)),
                                                         source, piece, visit, report);
                return report;
            });
            EXPECT_TRUE(sourceWorked);
            expectSameRead(whole, pieces,
                           "in windows of " + std::to_string(piece) + " bytes after " +
                               std::to_string(start) + " given at once");
        }
    }
    expectSameReadInParts(bytes, whole);
    return whole;
}

// The text with every LF made CR LF.
inline std::string withCrLf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

inline std::vector<std::size_t> unusableLines(const ImportReport& report) {
    std::vector<std::size_t> lines;
    for (const UnusableEntry& entry : report.unusable) {
        lines.push_back(entry.line);
    }
    return lines;
}

}  // namespace exchange_test
