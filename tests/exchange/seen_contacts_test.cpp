// The import's duplicate check: an added contact is one already met when the book holds
// one of the same names and number, or an earlier added contact does, however large the
// book.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/seen_contacts.h"
#include "store/contact_table.h"
#include "support/phone_number_pairs.h"

namespace {

Contact numbered(int n, const std::string& last = "Last") {
    return {n, "First" + std::to_string(n), last, "555-" + std::to_string(n)};
}

// The adds met already, checked by every number of threads from one to eight: the
// answer must not depend on how the work is shared.
std::vector<std::uint32_t> duplicatesOf(const ContactTable& book, const std::vector<Contact>& added,
                                        const std::string& region = "") {
    ContactTable adds;
    for (const Contact& contact : added) {
        adds.push_back(0, contact.firstName, contact.lastName, contact.mobile);
    }
    const std::vector<std::uint32_t> byOne = contactsMetAlready(book, adds, 1, region);
    for (std::size_t threads = 2; threads <= 8; ++threads) {
        EXPECT_EQ(contactsMetAlready(book, adds, threads, region), byOne) << threads << " threads";
    }
    return byOne;
}

TEST(SeenContacts, FindsTheBooksContactsAndRepeatsAmongTheAdds) {
    // Large enough that the book is looked up by several threads, a stretch each.
    constexpr int BOOK = 300000;
    ContactTable book;
    for (int n = 0; n < BOOK; ++n) {
        book.push_back(numbered(n));
    }
    book.push_back(numbered(7));  // held twice: still one duplicate
    std::vector<Contact> added;
    std::vector<std::uint32_t> expected;
    const auto add = [&added, &expected](const Contact& contact, bool metAlready) {
        if (metAlready) {
            expected.push_back(static_cast<std::uint32_t>(added.size()));
        }
        added.push_back(contact);
    };
    for (int n = 0; n < 2000; ++n) {
        add(numbered(BOOK + n), false);  // new
        // The book's contacts from its first to its last, in every stretch of it.
        add(numbered(n * (BOOK / 2000) + (n == 1999 ? BOOK / 2000 - 1 : 0)), true);
        add(numbered(n, "Other"), false);  // the book's but for one text
        if (n % 10 == 0) {
            add(numbered(BOOK + n), true);  // an earlier add again
        }
    }
    // Each side of where a stretch of the book ends, for every number of threads.
    const int held = BOOK + 1;
    for (int threads = 2; threads <= 8; ++threads) {
        for (int k = 1; k < threads; ++k) {
            add(numbered(held * k / threads - 1), true);
            add(numbered(held * k / threads), true);
        }
    }
    add(numbered(7), true);
    // Enough adds that they are shared by eight threads, with repeats among them.
    for (int n = 0; n < 530000; ++n) {
        add(numbered(BOOK + 5000 + n, "Many"), false);
        if (n % 1000 == 999) {
            add(numbered(BOOK + 5000 + n / 2, "Many"), true);
        }
    }
    add(numbered(BOOK - 1), true);
    EXPECT_EQ(duplicatesOf(book, added), expected);
}

TEST(SeenContacts, EmptyBookOrNoAdds) {
    ContactTable empty;
    EXPECT_EQ(duplicatesOf(empty, {numbered(1), numbered(2), numbered(1)}),
              (std::vector<std::uint32_t>{2}));
    ContactTable book;
    book.push_back(numbered(1));
    EXPECT_TRUE(duplicatesOf(book, {}).empty());
}

// A book edited by hand holds texts an import never stores. Its contacts are taken as
// importing its export stores them, wherever they stand (among the first looked up ahead,
// or later), so that the export imported again is found there; the book's own bytes, or
// another conversion, are not.
TEST(SeenContacts, TheBooksTextsAreTakenAsAnImportOfItsExportStoresThem) {
    struct Handmade {
        Contact inBook;
        Contact asImported;
        Contact notFound;
    };
    const std::vector<Handmade> handmade = {
        {{0, "Ren\xe9", "M\xfcller", "\x80 1"},
         {0, "Ren\xc3\xa9", "M\xc3\xbcller", "\xe2\x82\xac 1"},
         {0, "Ren\xc3\xa9", "M\xc3\xbcller", "\xc2\x80 1"}},
        {{0, "\x1b[2JAnn", "Lee\x07",
          "\xc2\x9b"
          "1"},
         {0, "?[2JAnn", "Lee?", "?1"},
         {0, "\x1b[2JAnn", "Lee\x07",
          "\xc2\x9b"
          "1"}},
        {{0, "Ann\tMarie", "Lee\r", ""},
         {0, "Ann Marie", "Lee ", "-"},
         {0, "Ann?Marie", "Lee?", ""}},
        // A control only in the last bytes of a run of texts, or in a run shorter than a word.
        {{0, "Ann", "Lee", "555 0101\x07"},
         {0, "Ann", "Lee", "555 0101?"},
         {0, "Ann", "Lee", "555 0101"}},
        {{0, "A", "B", "\x7f"}, {0, "A", "B", "?"}, {0, "A", "B", "\x7f"}},
        {{0, "Bo", "Lee", ""}, {0, "Bo", "Lee", "-"}, {0, "Bo", "Lee", ""}},
    };
    // Each handmade contact at the start, in the middle and at the end of the book.
    std::vector<Contact> inBook;
    for (const int place : {0, 1, 2}) {
        for (const Handmade& contact : handmade) {
            inBook.push_back(contact.inBook);
        }
        for (int n = 0; n < 100 && place < 2; ++n) {
            inBook.push_back(numbered(n + 100 * place));
        }
    }
    const ContactTable book = ContactTable::fromList(inBook);
    std::vector<Contact> added;
    std::vector<std::uint32_t> expected;
    for (const Handmade& contact : handmade) {
        added.push_back(contact.notFound);
        expected.push_back(static_cast<std::uint32_t>(added.size()));
        added.push_back(contact.asImported);
    }
    expected.push_back(static_cast<std::uint32_t>(added.size()));
    added.push_back(numbered(150));
    EXPECT_EQ(duplicatesOf(book, added), expected);
}

using phone_pairs::NumberPair;

class NumberPairsMet : public ::testing::TestWithParam<NumberPair> {};

// One number in the book and the other added, then both added: the second is met already
// exactly when the two are the same line, and never under another name.
TEST_P(NumberPairsMet, WhenTheNumbersAreTheSameLine) {
    const NumberPair& pair = GetParam();
    const std::string region = std::string(pair.region) == "ZZ" ? "" : pair.region;
    const std::vector<std::uint32_t> metWhenSame =
        pair.same ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{};
    for (const auto& [stored, added] : {std::pair{pair.a, pair.b}, std::pair{pair.b, pair.a}}) {
        ContactTable book;
        book.push_back({1, "J\xc3\xbcrgen", "M\xc3\xbcller", stored});
        EXPECT_EQ(duplicatesOf(book, {{0, "J\xc3\xbcrgen", "M\xc3\xbcller", added}}, region),
                  metWhenSame)
            << stored << " in the book";
        EXPECT_TRUE(duplicatesOf(book, {{0, "Juergen", "M\xc3\xbcller", added}}, region).empty());
        EXPECT_TRUE(duplicatesOf(book, {{0, "J\xc3\xbcrgen", "Mueller", added}}, region).empty());
    }
    const std::vector<std::uint32_t> secondWhenSame =
        pair.same ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{};
    EXPECT_EQ(duplicatesOf(ContactTable(), {{0, "A", "B", pair.a}, {0, "A", "B", pair.b}}, region),
              secondWhenSame);
}

INSTANTIATE_TEST_SUITE_P(Regions, NumberPairsMet, ::testing::ValuesIn(phone_pairs::NUMBER_PAIRS));

// Numbers that share their tail but are other lines stand side by side in the table: each
// is kept, and each later add finds its own among them, in the book or among the adds.
TEST(SeenContacts, NumbersOfOneTailAreToldApart) {
    ContactTable book;
    book.push_back({1, "Ann", "Lee", "+33 6 12 34 56 78"});
    book.push_back({2, "Ann", "Lee", "+39 06 1234 5678"});
    const std::vector<Contact> added = {
        {0, "Ann", "Lee", "+34 612 345 678"},      // another line: kept
        {0, "Ann", "Lee", "+44 20 1234 5678"},     // another line: kept
        {0, "Ann", "Lee", "06 12 34 56 78"},       // the French one of the book
        {0, "Ann", "Lee", "0034 612 345 678"},     // the first add
        {0, "Ann", "Lee", "0039 06 12345678"},     // the Italian one of the book
        {0, "Ann", "Lee", "020 1234 5678"},        // in France no British number
        {0, "Ann", "Lee", "+44 (0)20 1234 5678"},  // the second add
    };
    EXPECT_EQ(duplicatesOf(book, added, "FR"), (std::vector<std::uint32_t>{2, 3, 4, 6}));
    // Without a region the national one is its digits alone.
    EXPECT_EQ(duplicatesOf(book, added, ""), (std::vector<std::uint32_t>{3, 4, 6}));
}

// Enough adds to be shared by several threads, each reading numbers with libphonenumber at
// once: a thousand contacts come again with their number written the national way, and
// are met already in every share, the same for any number of threads.
TEST(SeenContacts, NumbersWrittenOtherwiseAreMetInEveryShare) {
    constexpr int ADDS = 140000;
    const auto french = [](int n, bool national) {
        std::string digits = std::to_string(10000000 + n);
        return Contact{0, "First" + std::to_string(n), "Lee",
                       (national ? "06 " : "+33 6 ") + digits};
    };
    std::vector<Contact> added;
    std::vector<std::uint32_t> expected;
    for (int n = 0; n < ADDS; ++n) {
        added.push_back(french(n, false));
        if (n % 140 == 0) {
            expected.push_back(static_cast<std::uint32_t>(added.size()));
            added.push_back(french(n, true));
        }
    }
    EXPECT_EQ(duplicatesOf(ContactTable(), added, "FR"), expected);
    EXPECT_TRUE(duplicatesOf(ContactTable(), added, "").empty());
}

}  // namespace
