// The contacts an import has met so far, the book's and the files' alike, found by their
// three texts, so that a contact already there is not added again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/contact_table.h"
#include "store/large_memory.h"

// An open table of 8-byte slots, each the position of an added contact and the high half
// of its texts' hash: texts are compared only where the hashes agree, and a slot is placed
// by that half alone, so the table grows without reading a text again. Only the added
// contacts are kept: the book's are looked up once every file is read, side by side, so
// that a million contacts of the book cost neither a slot nor a write each. The tables are
// read, never changed, through the references kept.
class SeenContacts {
  public:
    SeenContacts(const ContactTable& book, const ContactTable& adds);

    // The added contact at `position` among the adds (its texts given as well), checked
    // against every contact added before it. The answer comes a few contacts later, so that
    // its slot is looked up while the next cards are read: a call may decide contacts
    // offered before it, and decideAll() decides the rest. Each one found met already is
    // noted in duplicates().
    void offerAdded(std::uint32_t position, std::string_view first, std::string_view last,
                    std::string_view mobile);
    // Room made for this many contacts more, so that the table need not grow on the way.
    void expect(std::size_t more);
    void decideAll();
    // Once every added contact is decided: each one the book holds already is noted too.
    void findTheBooksContacts();
    // Positions among the adds, rising.
    const std::vector<std::uint32_t>& duplicates() const { return duplicates_; }

  private:
    struct Texts {
        std::string_view first, last, mobile;
        bool operator==(const Texts&) const = default;
    };
    Texts addedTexts(std::uint32_t position) const;
    // The slot that holds an added contact with these texts, or else the free one where it
    // would go.
    std::size_t slotFor(std::uint64_t tag, const Texts& texts) const;
    bool insertHashed(std::uint64_t hash, const Texts& texts, std::uint32_t position);
    // The added contact with these texts, or none.
    bool findHashed(std::uint64_t hash, const Texts& texts, std::uint32_t& position) const;
    // The added contacts that the book's contacts from `from` up to `to` are.
    std::vector<std::uint32_t> bookContactsAdded(std::size_t from, std::size_t to) const;
    std::size_t placeOf(std::uint64_t tag) const;
    void makeRoomFor(std::size_t count);

    const ContactTable& book_;
    const ContactTable& adds_;
    // Large pages where the system gives them: every look-up lands in a random place.
    std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> slots_;
    std::size_t count_ = 0;

    struct Offered {
        std::uint64_t hash;
        std::uint32_t position;
    };
    static constexpr std::size_t AHEAD = 16;
    Offered offered_[AHEAD] = {};
    std::size_t offeredCount_ = 0;  // waiting, the oldest at offeredStart_
    std::size_t offeredStart_ = 0;
    std::vector<std::uint32_t> duplicates_;
    void decideOldest();
};
