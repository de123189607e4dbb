// The import's duplicate check: an added contact is one already met when the book holds
// the same three texts, or an earlier added contact does, however large the book.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/seen_contacts.h"
#include "store/contact_table.h"

namespace {

Contact numbered(int n, const std::string& last = "Last") {
    return {n, "First" + std::to_string(n), last, "555-" + std::to_string(n)};
}

// The adds met already, checked by every number of threads from one to eight: the
// answer must not depend on how the work is shared.
std::vector<std::uint32_t> duplicatesOf(const ContactTable& book,
                                        const std::vector<Contact>& added) {
    ContactTable adds;
    for (const Contact& contact : added) {
        adds.push_back(0, contact.firstName, contact.lastName, contact.mobile);
    }
    const std::vector<std::uint32_t> byOne = contactsMetAlready(book, adds, 1);
    for (std::size_t threads = 2; threads <= 8; ++threads) {
        EXPECT_EQ(contactsMetAlready(book, adds, threads), byOne) << threads << " threads";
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

}  // namespace
