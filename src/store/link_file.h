// The link of a book to a folder of cards that it is kept in step with: which contact is
// which card, and what both sides held when they last agreed, so that the next sync can
// tell which side changed. It is kept in a file of its own beside the book, never in the
// book, whose format other programs read.
//
// Its format: a header line, then one line per linked contact, each ending in a line feed.
//
//     contactbook-link 1|VDIR
//     ID|UID|FILE|FIRST|LAST|MOBILE|SECONDS|NANOSECONDS|INODE|SIZE|HASH|OTHERS_FIRST|
//         OTHERS_LAST|OTHERS_MOBILE                                   (one line in the file)
//
// The texts (VDIR, UID, FILE, the three the book and the card last agreed on and the three
// another program last wrote into the card) are written with `%`, `|` and every control byte
// as `%` and two hex digits, so no text can end a field or a line; the numbers in decimal,
// HASH in 16 hex digits. SECONDS to SIZE are the card file's time, inode and size when it was
// last read or written, HASH that of its bytes. A line of an older link ends at HASH; it
// reads as if another program had last written the texts agreed on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"

// A contact's three texts: first name, last name, mobile.
using ContactTexts = std::array<std::string, CONTACT_TEXTS>;

// What the link keeps of one linked contact and its card.
struct LinkedCard {
    std::int32_t id = 0;   // the contact's id in the book
    std::string uid;       // the card's UID
    std::string fileName;  // the card's file in the folder
    ContactTexts agreed;   // the texts both sides held when they last agreed
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    // The card's texts as another program (vdirsyncer) last wrote them, this program's own
    // rewrites since left out: what the two versions of a conflict vdirsyncer raises started
    // from when the folder's version is this program's last write.
    ContactTexts othersWrote{};

    friend bool operator==(const LinkedCard&, const LinkedCard&) = default;
};

struct BookLink {
    std::string folder;  // the folder of cards, as the sync was given it
    std::vector<LinkedCard> cards;

    friend bool operator==(const BookLink&, const BookLink&) = default;
};

// Where the link of the book at `bookPath` is kept: beside the book, after symbolic links, in
// the same folder as its temporaries and named like them: ".Contacts.txt.link".
std::string linkFilePathFor(const std::string& bookPath);

// The link file's bytes.
std::string encodeBookLink(const BookLink& link);

// What the bytes of a link file hold. A file that is not whole and well formed is damaged
// and says where: a missing or unknown header, a line without its line feed (a cut write),
// a field that does not read, a contact, UID or file named twice.
struct LinkDecoding {
    bool damaged = false;
    std::size_t line = 0;  // the first damaged line, from 1
    std::string why;       // what is wrong with it, in a few words
    BookLink link;
};
LinkDecoding decodeBookLink(std::string_view bytes);

// How reading the link of a book went.
struct LinkReading {
    enum Outcome {
        NoLink,      // no link file: the book is linked to no folder
        Read,        // `link` holds it
        Damaged,     // the file is there but does not read; `problem` says where
        Unreadable,  // the file is there but could not be read; `problem` says why
    };
    Outcome outcome = NoLink;
    BookLink link;
    std::string problem;  // a line for the user: "contactbook: PATH: ..."
};
LinkReading readBookLink(const std::string& bookPath);

// Writes the link of the book at `bookPath`, replacing it as the book is replaced: a
// temporary beside it, forced to disk, renamed over it. It gets the book's owner, group and
// permission bits (on POSIX, as far as this user may give them), for it holds the book's
// texts. False, lastFileError() set, when it could not be written; the old link stays then.
// The caller holds the book's exclusive lock.
bool writeBookLink(const std::string& bookPath, const BookLink& link);

// Removes the link of the book at `bookPath`. True when there is none left.
bool removeBookLink(const std::string& bookPath);
