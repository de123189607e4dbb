// The writers: the exact bytes of a card and a row, folding, escapes, UIDs, the sink, and
// export followed by import giving every contact back byte for byte.
#include "exchange/contacts_export.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contacts_import.h"
#include "exchange_test_values.h"

using exchange_test::readAll;
using exchange_test::Texts;

namespace {

std::string exported(const std::vector<Contact>& contacts, ExportFormat format) {
    std::string bytes;
    const bool written = writeContactsExchange(contacts, format, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    EXPECT_TRUE(written);
    return bytes;
}

const std::vector<Contact> TWO = {{42, "Ann", "Lee", "+1 555 0101"},
                                  {-7, "Bo; the 2nd", "O'Neil, Jr.\\", "-"}};

TEST(VcardWriter, ThreeZeroBytes) {
    EXPECT_EQ(exported(TWO, ExportFormat::vcard3),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
              "TEL;TYPE=CELL:+1 555 0101\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-0000002a0000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\\; the 2nd O'Neil\\, Jr.\\\\\r\n"
              "N:O'Neil\\, Jr.\\\\;Bo\\; the 2nd;;;\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-fffffff90000\r\nEND:VCARD\r\n");
}

TEST(VcardWriter, FourZeroBytes) {
    EXPECT_EQ(exported({TWO[0]}, ExportFormat::vcard4),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
              "TEL;TYPE=cell:+1 555 0101\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-0000002a0000\r\nEND:VCARD\r\n");
}

// A missing field ("-") is written empty, a missing mobile as no TEL at all, and FN then has
// no blank at an end.
TEST(VcardWriter, MissingFieldsWrittenEmpty) {
    EXPECT_EQ(exported({{1, "-", "Lee", "5"}, {2, "Ann", "-", "-"}}, ExportFormat::vcard3),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lee\r\nN:Lee;;;;\r\nTEL;TYPE=CELL:5\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000010000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nN:;Ann;;;\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000020000\r\nEND:VCARD\r\n");
}

TEST(VcardWriter, NumberThatLooksLikeATelUriIsMarkedAsText) {
    EXPECT_NE(exported({{1, "A", "B", "tel:5"}}, ExportFormat::vcard3)
                  .find("TEL;TYPE=CELL;VALUE=text:tel:5\r\n"),
              std::string::npos);
}

// Every line at most 75 bytes, no continuation starting inside a character, and unfolding
// gives the line back, whatever falls at the fold.
TEST(VcardWriter, FoldsAtSeventyFiveBytesBetweenCharacters) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
    for (std::size_t pad = 0; pad < 8; ++pad) {
        const std::string first =
            std::string(60 + pad, 'a') + emoji + emoji + "\u00e9" + std::string(100, 'b') + emoji;
        const std::string bytes = exported({{1, first, "Lee", "5"}}, ExportFormat::vcard4);
        std::string unfolded;
        std::size_t start = 0;
        while (start < bytes.size()) {
            const std::size_t end = bytes.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            const std::string_view line(bytes.data() + start, end - start);
            EXPECT_LE(line.size(), 75u) << "pad " << pad;
            if (!line.empty() && line[0] == ' ') {
                ASSERT_GT(line.size(), 1u);
                EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "pad " << pad;
                unfolded.append(line.substr(1));
            } else {
                unfolded.append("\n").append(line);
            }
            start = end + 2;
        }
        EXPECT_NE(unfolded.find("\nFN:" + first + " Lee\n"), std::string::npos) << "pad " << pad;
    }
}

TEST(VcardWriter, UidsStableAndDistinctForASharedId) {
    const std::vector<Contact> shared = {
        {9, "A", "B", "1"}, {5, "C", "D", "2"}, {9, "E", "F", "3"}};
    const std::string bytes = exported(shared, ExportFormat::vcard3);
    EXPECT_EQ(bytes, exported(shared, ExportFormat::vcard3));
    EXPECT_NE(bytes.find("UID:urn:uuid:636f6e74-6163-8b00-8000-000000090000\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("UID:urn:uuid:636f6e74-6163-8b00-8000-000000090001\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("UID:urn:uuid:636f6e74-6163-8b00-8000-000000050000\r\n"),
              std::string::npos);
}

TEST(CsvWriter, HeaderQuotingAndMissingFields) {
    EXPECT_EQ(
        exported(
            {{1, "Ann", "Lee", "555"}, {2, "Bo \"B\"", "Ng, Jr", "-"}, {3, " Cy", "x;y", "6 "}},
            ExportFormat::csv),
        "First Name,Last Name,Mobile Phone\r\nAnn,Lee,555\r\n"
        "\"Bo \"\"B\"\"\",\"Ng, Jr\",\r\n\" Cy\",x;y,\"6 \"\r\n");
}

TEST(Writers, StopWhenTheSinkRefuses) {
    std::vector<Contact> many(5000, Contact{1, "Ann", "Lee", "555"});
    for (const ExportFormat format :
         {ExportFormat::vcard3, ExportFormat::vcard4, ExportFormat::csv}) {
        int calls = 0;
        EXPECT_FALSE(writeContactsExchange(many, format, [&calls](std::string_view) {
            ++calls;
            return false;
        }));
        EXPECT_EQ(calls, 1);
    }
}

TEST(Writers, TableAndListGiveTheSameBytes) {
    const ContactTable table = ContactTable::fromList(TWO);
    for (const ExportFormat format :
         {ExportFormat::vcard3, ExportFormat::vcard4, ExportFormat::csv}) {
        std::string fromTable;
        EXPECT_TRUE(writeContactsExchange(table, format, [&fromTable](std::string_view piece) {
            fromTable.append(piece);
            return true;
        }));
        EXPECT_EQ(fromTable, exported(TWO, format));
    }
}

// Texts a book may hold (not empty, UTF-8, no "|", CR or LF) made of the pieces that
// matter to the writers and readers: the escapes, quotes, blanks at the ends, "-", the
// delimiters, a tel: scheme, and characters of two to four bytes near a fold.
std::vector<Contact> bookTexts(std::size_t count, unsigned seed) {
    const std::vector<std::string> pieces = {"a",           "Ann",    " ",
                                             "  ",          "-",      ",",
                                             ";",           "\\",     "\\n",
                                             "\"",          ":",      "tel:",
                                             "=",           "=41",    "\t",
                                             "\u00e9",      "\u20ac", "\xF0\x9F\x98\x80",
                                             "\u5c71",      "x",      "12345678901234567890",
                                             "BEGIN:VCARD", "::: "};
    std::mt19937 random(seed);
    auto text = [&]() {
        std::string out;
        const std::size_t parts = 1 + random() % 12;
        for (std::size_t i = 0; i < parts; ++i) {
            out += pieces[random() % pieces.size()];
        }
        return out;
    };
    std::vector<Contact> contacts;
    for (std::size_t i = 0; i < count; ++i) {
        contacts.push_back({static_cast<std::int32_t>(random()), text(), text(), text()});
    }
    // Long texts, so that folds fall everywhere.
    for (std::size_t length = 60; length < 160; ++length) {
        std::string first;
        while (first.size() < length) {
            first += pieces[random() % pieces.size()];
        }
        contacts.push_back({1, first, "-", first});
    }
    contacts.push_back({2, "-", "-", "5"});
    contacts.push_back({3, "-", "Lee", "-"});
    contacts.push_back({4, "Ann", "-", "-"});
    return contacts;
}

TEST(RoundTrip, ExportThenImportGivesTheSameTexts) {
    const std::vector<Contact> book = bookTexts(2000, 19);
    std::vector<Texts> expected;
    for (const Contact& c : book) {
        expected.push_back({c.firstName, c.lastName, c.mobile});
    }
    for (const ExportFormat format :
         {ExportFormat::vcard3, ExportFormat::vcard4, ExportFormat::csv}) {
        const auto read = readAll(exported(book, format));
        EXPECT_EQ(read.report.format,
                  format == ExportFormat::csv ? ExchangeFormat::csv : ExchangeFormat::vcard);
        EXPECT_TRUE(read.report.unusable.empty());
        ASSERT_EQ(read.contacts.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(read.contacts[i], expected[i]) << "contact " << i;
        }
    }
}

// A contact with no field at all cannot come back: the book keeps it, and the import of its
// export tells it as unusable rather than add a contact "-", "-", "-".
TEST(RoundTrip, ContactWithoutAnyFieldIsUnusableWhenReadBack) {
    for (const ExportFormat format :
         {ExportFormat::vcard3, ExportFormat::vcard4, ExportFormat::csv}) {
        const auto read = readAll(exported({{1, "-", "-", "-"}}, format));
        EXPECT_TRUE(read.contacts.empty());
        EXPECT_EQ(read.report.unusable.size(), 1u);
    }
}

}  // namespace
