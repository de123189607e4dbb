// The contacts an import has met so far, the book's and the files' alike, found by their
// three texts, so that a contact already there is not added again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/contact_table.h"
#include "store/large_memory.h"

// An open table of 8-byte slots, each the position of a contact and the high half of its
// texts' hash: texts are compared only where the hashes agree, and a slot is placed by that
// half alone, so the table grows without reading a text again. Position p below the book's
// size is the book's contact p, a later one the added contact p minus the book's size. The
// tables are read, never changed, through the references kept.
class SeenContacts {
  public:
    SeenContacts(const ContactTable& book, const ContactTable& adds);

    // Every contact of the book, met in its order (a contact repeated in the book counts
    // once), its slots looked up ahead. Called once, before the first added contact.
    void insertBook();

    // The added contact at `position` among the adds (its texts given as well), checked
    // against every contact met
    // before it. The answer comes a few contacts later, so that its slot is looked up while
    // the next cards are read: a call may decide contacts offered before it, and decideAll()
    // decides the rest. Each one found met already is noted in duplicates().
    void offerAdded(std::uint32_t position, std::string_view first, std::string_view last,
                    std::string_view mobile);
    // Room made for this many contacts more (beside the book's, before they are met), so
    // that the table need not grow on the way.
    void expect(std::size_t more);
    void decideAll();
    // Positions among the adds, rising.
    const std::vector<std::uint32_t>& duplicates() const { return duplicates_; }

  private:
    struct Texts {
        std::string_view first, last, mobile;
        bool operator==(const Texts&) const = default;
    };
    Texts textsOf(std::uint32_t position) const;
    bool insertHashed(std::uint64_t hash, const Texts& texts, std::uint32_t position);
    std::size_t placeOf(std::uint64_t tag) const;
    void makeRoomFor(std::size_t count);

    const ContactTable& book_;
    const ContactTable& adds_;
    // Large pages where the system gives them: every look-up lands in a random place.
    std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> slots_;
    std::size_t count_ = 0;
    bool bookMet_ = false;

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
