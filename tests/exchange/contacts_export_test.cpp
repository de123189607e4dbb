// The writers: the exact bytes of a card and a row, folding, escapes, UIDs, the sink, and
// export followed by import giving every contact back byte for byte.
#include "exchange/contacts_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/contact_fields.h"
#include "exchange/contacts_import.h"
#include "exchange/text_encoding.h"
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
    EXPECT_EQ(exported(TWO, ExportFormat::Vcard3),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
              "TEL;TYPE=CELL:+1 555 0101\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-0000002a0000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\\; the 2nd O'Neil\\, Jr.\\\\\r\n"
              "N:O'Neil\\, Jr.\\\\;Bo\\; the 2nd;;;\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-fffffff90000\r\nEND:VCARD\r\n");
}

TEST(VcardWriter, FourZeroBytes) {
    EXPECT_EQ(exported({TWO[0]}, ExportFormat::Vcard4),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
              "TEL;TYPE=cell:+1 555 0101\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-0000002a0000\r\nEND:VCARD\r\n");
}

// A missing field ("-") is written empty, a missing mobile as no TEL at all, and FN then has
// no blank at an end. FN is never empty: without a name it is the mobile, escaped as TEL
// has it, and without that either the book's mark for a missing field.
TEST(VcardWriter, MissingFieldsWrittenEmpty) {
    EXPECT_EQ(exported({{1, "-", "Lee", "5"},
                        {2, "Ann", "-", "-"},
                        {3, "-", "-", "+1 555;0"},
                        {4, "-", "-", "-"}},
                       ExportFormat::Vcard3),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lee\r\nN:Lee;;;;\r\nTEL;TYPE=CELL:5\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000010000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nN:;Ann;;;\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000020000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:+1 555\\;0\r\nN:;;;;\r\n"
              "TEL;TYPE=CELL:+1 555\\;0\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000030000\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:-\r\nN:;;;;\r\n"
              "UID:urn:uuid:636f6e74-6163-8b00-8000-000000040000\r\nEND:VCARD\r\n");
}

TEST(VcardWriter, NumberThatLooksLikeATelUriIsMarkedAsText) {
    EXPECT_NE(exported({{1, "A", "B", "tel:5"}}, ExportFormat::Vcard3)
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
        const std::string bytes = exported({{1, first, "Lee", "5"}}, ExportFormat::Vcard4);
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

// The exact lines of a card around the fold: where the cut falls with characters of two
// and four bytes, with escapes and a CR LF just before it, on a continuation line, in N and
// TEL, and in bytes that are not UTF-8 (written as Windows-1252 read into UTF-8). Each case
// is the lines between VERSION and UID.
TEST(VcardWriter, ExactLinesAroundTheFold) {
    const auto a = [](std::size_t count) { return std::string(count, 'a'); };
    const auto euros = [](std::size_t count) {
        std::string signs;
        for (std::size_t i = 0; i < count; ++i) {
            signs += "\u20ac";
        }
        return signs;
    };
    const std::string e = "\u00e9";                // two bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
    const std::string number = "tel:" + std::string(6, ' ') + [] {
        std::string digits;
        for (int i = 0; i < 60; ++i) {
            digits.push_back(static_cast<char>('0' + i % 10));
        }
        return digits;
    }();
    std::string escaped;  // of 40 ";"
    for (int i = 0; i < 40; ++i) {
        escaped += "\\;";
    }
    struct Case {
        const char* what;
        Contact contact;
        ExportFormat format;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"FN of 75 bytes stays whole, N of 78 is cut",
         {1, a(72), "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\nN:;" + a(72) + "\r\n ;;;\r\n"},
        {"FN of 76 bytes",
         {1, a(73), "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\n a\r\nN:;" + a(72) + "\r\n a;;;\r\n"},
        {"a two-byte character across the cut",
         {1, a(71) + e, "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(71) + "\r\n " + e + "\r\nN:;" + a(71) + "\r\n " + e + ";;;\r\n"},
        {"a four-byte character across the cut",
         {1, a(70) + emoji, "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(70) + "\r\n " + emoji + "\r\nN:;" + a(70) + "\r\n " + emoji + ";;;\r\n"},
        {"an escape across the cut",
         {1, a(71) + ",", "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(71) + "\\\r\n ,\r\nN:;" + a(71) + "\\\r\n ,;;;\r\n"},
        {"a CR LF just before the cut",
         {1, a(72) + "\r\nb", "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\n \\nb\r\nN:;" + a(72) + "\r\n \\nb;;;\r\n"},
        {"FN and last name joined by the blank at the cut",
         {1, a(72), "Lee", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\n  Lee\r\nN:Lee;" + a(69) + "\r\n " + a(3) + ";;;\r\n"},
        {"two cuts, the second after 74 bytes",
         {1, a(72 + 74 + 1), "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\n " + a(74) + "\r\n a\r\nN:;" + a(72) + "\r\n " + a(74) +
             "\r\n a;;;\r\n"},
        {"a character across the cut of a continuation",
         {1, a(72 + 73) + e, "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + a(72) + "\r\n " + a(73) + "\r\n " + e + "\r\nN:;" + a(72) + "\r\n " + a(73) +
             "\r\n " + e + ";;;\r\n"},
        {"escapes that double a long name",
         {1, "-", std::string(40, ';'), "-"},
         ExportFormat::Vcard3,
         "FN:" + escaped.substr(0, 72) + "\r\n " + escaped.substr(72) +
             "\r\nN:" + escaped.substr(0, 73) + "\r\n " + escaped.substr(73) + ";;;;\r\n"},
        {"a long tel: number in 3.0",
         {1, "A", "B", number},
         ExportFormat::Vcard3,
         "FN:A B\r\nN:B;A;;;\r\nTEL;TYPE=CELL;VALUE=text:" + number.substr(0, 50) + "\r\n " +
             number.substr(50) + "\r\n"},
        {"a long number in 4.0",
         {1, "A", "B", a(80)},
         ExportFormat::Vcard4,
         "FN:A B\r\nN:B;A;;;\r\nTEL;TYPE=cell:" + a(61) + "\r\n " + a(19) + "\r\n"},
        // Read as Windows-1252, each byte a character of three bytes.
        {"bytes that are not UTF-8",
         {1, std::string(80, '\x80'), "-", "-"},
         ExportFormat::Vcard3,
         "FN:" + euros(24) + "\r\n " + euros(24) + "\r\n " + euros(24) + "\r\n " + euros(8) +
             "\r\nN:;" + euros(24) + "\r\n " + euros(24) + "\r\n " + euros(24) + "\r\n " +
             euros(8) + ";;;\r\n"},
    };
    for (const Case& c : cases) {
        const std::string card = exported({c.contact}, c.format);
        const std::size_t from = card.find("VERSION:");
        const std::size_t to = card.find("UID:");
        ASSERT_NE(from, std::string::npos) << c.what;
        ASSERT_NE(to, std::string::npos) << c.what;
        const std::size_t start = card.find("\r\n", from) + 2;
        EXPECT_EQ(card.substr(start, to - start), c.lines) << c.what;
    }
}

// A byte that needs an escape (vCard) or quotes (CSV), or one that is not UTF-8 (written as
// its Windows-1252 character), is found wherever it stands in a text of any length: the
// texts are looked at several bytes at a time, and the ends are where that could miss one.
TEST(Writers, SpecialBytesFoundAtEveryPlace) {
    struct Special {
        char byte;
        std::string inCard;  // what FN holds for it
        std::string inCell;  // what a cell holds for it, inside any quotes
        bool quotesCell;
    };
    const std::vector<Special> specials = {{'\\', "\\\\", "\\", false},
                                           {',', "\\,", ",", true},
                                           {';', "\\;", ";", false},
                                           {'\n', "\\n", "\n", true},
                                           {'\r', "\\n", "\r", true},
                                           {'"', "\"", "\"\"", true},
                                           {'\xe9', "\xc3\xa9", "\xc3\xa9", false}};
    for (std::size_t size = 1; size <= 20; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const Special& special : specials) {
                const std::string before(at, 'a');
                const std::string after(size - at - 1, 'b');
                const std::string text = before + special.byte + after;
                const std::string what = "size " + std::to_string(size) + ", at " +
                                         std::to_string(at) + ", byte " +
                                         std::to_string(static_cast<int>(special.byte));
                EXPECT_NE(exported({{1, text, "-", "-"}}, ExportFormat::Vcard3)
                              .find("\r\nFN:" + before + special.inCard + after + "\r\n"),
                          std::string::npos)
                    << what;
                std::string cell = before + special.inCell + after;
                if (special.quotesCell) {
                    cell = "\"" + cell + "\"";
                }
                EXPECT_EQ(exported({{1, "-", "-", text}}, ExportFormat::Csv),
                          "First Name,Last Name,Mobile Phone\r\n,," + cell + "\r\n")
                    << what;
            }
        }
    }
}

TEST(VcardWriter, UidsStableAndDistinctForASharedId) {
    const std::vector<Contact> shared = {
        {9, "A", "B", "1"}, {5, "C", "D", "2"}, {9, "E", "F", "3"}};
    const std::string bytes = exported(shared, ExportFormat::Vcard3);
    EXPECT_EQ(bytes, exported(shared, ExportFormat::Vcard3));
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
            ExportFormat::Csv),
        "First Name,Last Name,Mobile Phone\r\nAnn,Lee,555\r\n"
        "\"Bo \"\"B\"\"\",\"Ng, Jr\",\r\n\" Cy\",x;y,\"6 \"\r\n");
}

TEST(Writers, StopWhenTheSinkRefuses) {
    std::vector<Contact> many(5000, Contact{1, "Ann", "Lee", "555"});
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        int calls = 0;
        EXPECT_FALSE(writeContactsExchange(many, format, [&calls](std::string_view) {
            ++calls;
            return false;
        }));
        EXPECT_EQ(calls, 1);
    }
}

// The writers gather bytes and hand them on in pieces: a large book, with a contact whose
// texts are longer than any piece among the others, gives every card just as the contact
// alone gives it.
TEST(Writers, LargeBookGivesEachContactsOwnBytes) {
    std::vector<Contact> book;
    for (std::int32_t i = 0; i < 6000; ++i) {
        book.push_back({i, "First" + std::to_string(i), "Last", std::to_string(i * 7919)});
        if (i == 2500) {
            book.push_back({-1, std::string(700000, 'x') + ";", "\u00e9" + std::string(300000, 'y'),
                            std::string(500000, '5')});
        }
    }
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        const std::string header = exported({}, format);  // CSV's line of names; no vCard
        std::string expected = header;
        for (const Contact& contact : book) {
            expected += exported({contact}, format).substr(header.size());
        }
        // Megabytes apart: told by the first byte that differs, not a diff of them.
        const std::string bytes = exported(book, format);
        const std::size_t same = static_cast<std::size_t>(
            std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end()).first -
            bytes.begin());
        EXPECT_TRUE(bytes == expected) << "the first " << same << " of " << expected.size()
                                       << " bytes are the same; " << bytes.size() << " written";
    }
}

TEST(Writers, TableAndListGiveTheSameBytes) {
    const ContactTable table = ContactTable::fromList(TWO);
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        std::string fromTable;
        EXPECT_TRUE(writeContactsExchange(table, format, [&fromTable](std::string_view piece) {
            fromTable.append(piece);
            return true;
        }));
        EXPECT_EQ(fromTable, exported(TWO, format));
    }
}

// Texts an import or the forms store (not empty, UTF-8, no "|" and no control character)
// made of the pieces that
// matter to the writers and readers: the escapes, quotes, blanks at the ends, "-", the
// delimiters, a tel: scheme, and characters of two to four bytes near a fold.
std::vector<Contact> bookTexts(std::size_t count, unsigned seed) {
    const std::vector<std::string> pieces = {"a",           "Ann",    " ",
                                             "  ",          "-",      ",",
                                             ";",           "\\",     "\\n",
                                             "\"",          ":",      "tel:",
                                             "=",           "=41",    "?",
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
    contacts.push_back({6, "-", "-", "tel:" + std::string(90, '5') + "\u20ac;"});  // FN folded
    return contacts;
}

TEST(RoundTrip, ExportThenImportGivesTheSameTexts) {
    const std::vector<Contact> book = bookTexts(2000, 19);
    std::vector<Texts> expected;
    for (const Contact& c : book) {
        expected.push_back({c.firstName, c.lastName, c.mobile});
    }
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        const auto read = readAll(exported(book, format));
        EXPECT_EQ(read.report.format,
                  format == ExportFormat::Csv ? ExchangeFormat::Csv : ExchangeFormat::Vcard);
        EXPECT_TRUE(read.report.unusable.empty());
        ASSERT_EQ(read.contacts.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(read.contacts[i], expected[i]) << "contact " << i;
            // A card's UID gives its id back, whatever the id and however many share it.
            const std::int32_t id = format == ExportFormat::Csv ? NO_ID_BROUGHT : book[i].id;
            ASSERT_EQ(read.broughtIds[i], id) << "contact " << i;
        }
    }
}

// Texts only a book edited by hand holds: bytes of a legacy code page, control characters,
// tabs, a lone carriage return, an empty text. Every export of them is UTF-8, and reading
// it gives each text as storedAsImported takes the book's, which is what the import's
// duplicate check compares: importing the export into the same book adds nothing.
TEST(RoundTrip, TextsEditedByHandComeBackAsTheDuplicateCheckTakesThem) {
    const std::vector<std::string> handmade = {
        "Ren\xe9",
        "M\xfcller \x80uro \x9b",
        "\x81\x8d\x8f\x90\x9d",  // the places Windows-1252 leaves free: C1 controls
        "Zo\xc3\xab \xe9",       // UTF-8 but for one byte: the whole text as Windows-1252
        "a\tb\t",
        "a\rb",
        "\x1b[31mred\x1b[0m",
        "\x1b]52;c;cm0gLXJm\x07",
        "\xc2\x9b"
        "2J",
        "\x7f",
        std::string("a\0b", 3),
        "\xe2\x80\xae"
        "evil",
        "",
        "Ann",
    };
    std::vector<Contact> book;
    std::vector<Texts> expected;
    for (const std::string& text : handmade) {
        for (int place = 0; place < 3; ++place) {
            Contact contact{static_cast<std::int32_t>(book.size()), "Ann", "Lee", "555"};
            (place == 0   ? contact.firstName
             : place == 1 ? contact.lastName
                          : contact.mobile) = text;
            book.push_back(contact);
            std::string first, last, mobile;
            expected.push_back({std::string(storedAsImported(contact.firstName, first)),
                                std::string(storedAsImported(contact.lastName, last)),
                                std::string(storedAsImported(contact.mobile, mobile))});
        }
    }
    for (const ExportFormat format :
         {ExportFormat::Vcard3, ExportFormat::Vcard4, ExportFormat::Csv}) {
        const std::string bytes = exported(book, format);
        EXPECT_TRUE(isValidUtf8(bytes)) << static_cast<int>(format);
        const auto read = readAll(bytes);
        EXPECT_TRUE(read.report.unusable.empty()) << static_cast<int>(format);
        EXPECT_EQ(read.contacts, expected) << static_cast<int>(format);
    }
}

// The book's texts as the duplicate check takes them: those an import could have given are
// the book's own bytes, others are what importing the book's export gives.
TEST(StoredAsImported, IsTheBooksOwnTextUnlessTheImportWouldChangeIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ann", "Ann"},
        {"Zo\xc3\xab M\xc3\xbcller", "Zo\xc3\xab M\xc3\xbcller"},
        {"\xc2\xa9 \xc2\xa0", "\xc2\xa9 \xc2\xa0"},  // C2, but no control
        {"", "-"},
        {"Ren\xe9", "Ren\xc3\xa9"},
        {"\x80 \x9b \x81", "\xe2\x82\xac \xe2\x80\xba ?"},
        {"a\tb\rc", "a b c"},
        {"long enough to be read in words\x1b[2J", "long enough to be read in words?[2J"},
        {"\xc2\x9b"
         "31m\x07\x7f",
         "?31m??"},
        {"\xe2\x80\xae"
         "kept",
         "\xe2\x80\xae"
         "kept"},
    };
    for (const auto& [book, stored] : cases) {
        std::string scratch;
        const std::string_view taken = storedAsImported(book, scratch);
        EXPECT_EQ(taken, stored) << book;
        if (book == stored) {
            EXPECT_EQ(taken.data(), book.data()) << book << ": not the book's own bytes";
        }
    }
}

// A contact with no field at all: its card's FN is the missing mark, so the card comes back
// as the same contact; a CSV row of three empty cells holds nothing, and is unusable.
TEST(RoundTrip, ContactWithoutAnyFieldComesBackFromACardAlone) {
    for (const ExportFormat format : {ExportFormat::Vcard3, ExportFormat::Vcard4}) {
        const auto read = readAll(exported({{1, "-", "-", "-"}}, format));
        EXPECT_EQ(read.contacts, (std::vector<Texts>{{"-", "-", "-"}}));
        EXPECT_TRUE(read.report.unusable.empty());
    }
    const auto read = readAll(exported({{1, "-", "-", "-"}}, ExportFormat::Csv));
    EXPECT_TRUE(read.contacts.empty());
    EXPECT_EQ(read.report.unusable.size(), 1u);
}

}  // namespace
