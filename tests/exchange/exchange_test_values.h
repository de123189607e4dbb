// What the exchange tests share: a contact by its three texts, the contacts and report a
// file gives, and fixtures written with LF that real files carry with CR LF.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_import.h"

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

namespace exchange_test {

struct Read {
    std::vector<Texts> contacts;
    std::vector<std::size_t> lines;
    ImportReport report;
};

// Reads the bytes through the streaming reader, checking on the way that every text keeps
// the contacts file's limits.
inline Read readAll(std::string_view bytes) {
    Read read;
    read.report = readContactsExchange(bytes, [&read](const ImportedContact& contact) {
        for (const std::string_view text : {contact.firstName, contact.lastName, contact.mobile}) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_of("|\r\n"), std::string_view::npos) << text;
        }
        read.contacts.push_back({std::string(contact.firstName), std::string(contact.lastName),
                                 std::string(contact.mobile)});
        read.lines.push_back(contact.line);
    });
    EXPECT_EQ(read.report.contactsRead, read.contacts.size());
    return read;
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
