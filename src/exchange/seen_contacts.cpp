#include "exchange/seen_contacts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/contact_fields.h"
#include "search/phone_number_match.h"
#include "search/phone_numbers.h"
#include "store/ascii_text.h"
#include "store/contact_table_runs.h"
#include "system/large_memory.h"
#include "system/worker_threads.h"

namespace {

constexpr std::uint64_t FREE = UINT64_MAX;
constexpr std::uint64_t TAG_BITS = 0xFFFFFFFF00000000ull;
constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;

// Fewer contacts than this a thread are not worth one.
constexpr std::size_t FEWEST_A_THREAD = std::size_t{1} << 16;

// Slots are asked for this many contacts ahead, so that the memory's answer is there by the
// time the slot is read: with a million contacts the slots lie far apart.
constexpr std::size_t AHEAD = 16;

// Eight bytes at a time: names and numbers are short, and a byte-wise hash would cost more
// than the look-up it places.
std::uint64_t mixed(std::uint64_t hash, std::string_view text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
        at += 8;
        left -= 8;
    }
    const std::uint64_t word = shortTextWord(std::string_view(at, left));
    hash = (hash ^ word ^ (static_cast<std::uint64_t>(text.size()) << 56)) * MULTIPLIER;
    return hash ^ (hash >> 32);
}

struct Texts {
    std::string_view first, last, mobile;
};

// Whether two contacts are one: the names byte for byte, the mobiles byte for byte (as
// nearly always when they are) or else as phone numbers, which only contacts that agree on
// their names and their mobiles' tails are asked.
bool sameContact(const Texts& a, const Texts& b, const std::string& region) {
    return a.first == b.first && a.last == b.last &&
           (a.mobile == b.mobile || samePhoneNumber(a.mobile, b.mobile, region));
}

Texts textsAt(const ContactTable& table, std::size_t position) {
    return {table.firstName(position), table.lastName(position), table.mobile(position)};
}

// Whether every byte of a contact's run "first|last|mobile" is printable ASCII: eight at a
// time, the last word overlapping the one before it, a run of five to seven bytes (its
// least) as the two words of four that shortTextWord makes of it.
bool printableAsciiRun(const ContactTable::FieldRun& run) {
    if (run.size < 8) {
        return outsidePrintableAscii(shortTextWord({run.data, run.size})) == 0;
    }
    std::uint64_t outside = 0;
    std::uint64_t word = 0;
    for (std::size_t at = 0; at + 8 <= run.size; at += 8) {
        std::memcpy(&word, run.data + at, 8);
        outside |= outsidePrintableAscii(word);
    }
    std::memcpy(&word, run.data + run.size - 8, 8);
    return (outside | outsidePrintableAscii(word)) == 0;
}

// The texts of a contact of the book as importing the book's export stores them (bytes
// that are not UTF-8 read as Windows-1252, control characters changed), so that such an
// import finds its contacts there; nearly always the book's own bytes.
struct StoredTexts {
    std::string first, last, mobile;

    Texts of(const ContactTable& book, std::size_t position, bool& changed) {
        const Texts own = textsAt(book, position);
        // Nearly every contact: its texts in one run "first|last|mobile" (whose only "|" are
        // those two), all printable ASCII and none empty, which an import stores as they are.
        const ContactTable::FieldRun run = book.fieldRun(position);
        if (run.joined && !own.first.empty() && !own.last.empty() && !own.mobile.empty() &&
            printableAsciiRun(run)) {
            changed = false;
            return own;
        }
        const Texts stored{storedAsImported(own.first, first), storedAsImported(own.last, last),
                           storedAsImported(own.mobile, mobile)};
        changed =
            !(stored.first.data() == own.first.data() && stored.last.data() == own.last.data() &&
              stored.mobile.data() == own.mobile.data());
        return stored;
    }
};

// Of the names and the mobile's tail: every way of writing one number has the same tail.
std::uint64_t hashOf(const Texts& texts) {
    return mixed(mixed(mixed(0x243F6A8885A308D3ull, texts.first), texts.last),
                 phoneTail(texts.mobile).text());
}

// The share a hash belongs to, from its low half: the high half places it in a share's
// table, so the two do not cling together.
std::size_t shareOf(std::uint64_t hash, std::size_t shares) {
    return static_cast<std::size_t>(((hash & 0xFFFFFFFFull) * shares) >> 32);
}

// The added contacts of one share, each contact once (sameContact), in an open table of
// 8-byte slots: the position of the first added contact that is it, and the high half of
// its hash. Contacts are compared only where the halves agree, and a slot is placed by the
// half alone, so the table grows without reading a text again. Numbers written otherwise
// share a hash and may stand side by side: a look-up passes those that are another contact.
class ShareTable {
  public:
    ShareTable(const ContactTable& adds, std::size_t expected, const std::string& region)
        : adds_(adds), region_(region) {
        makeRoomFor(expected);
    }

    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[placeOf(hash)]); }

    // False when an added contact that is this one is kept already.
    bool insert(std::uint64_t hash, std::uint32_t position) {
        if (count_ + 1 + (count_ + 1) / 2 > slots_.size()) {
            makeRoomFor(count_ + 1);
        }
        const std::size_t at = slotFor(hash, textsAt(adds_, position));
        if (slots_[at] != FREE) {
            return false;
        }
        slots_[at] = (hash & TAG_BITS) | position;
        ++count_;
        return true;
    }

    // The first added contact kept that is the one of these texts, if there is one.
    bool find(std::uint64_t hash, const Texts& texts, std::uint32_t& position) const {
        const std::size_t at = slotFor(hash, texts);
        if (slots_[at] == FREE) {
            return false;
        }
        position = static_cast<std::uint32_t>(slots_[at]);
        return true;
    }

  private:
    std::size_t placeOf(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> 32) & (slots_.size() - 1);
    }

    // The slot that holds a contact that is the one of the texts, or else the free one
    // where it would go.
    std::size_t slotFor(std::uint64_t hash, const Texts& texts) const {
        const std::uint64_t tag = hash & TAG_BITS;
        std::size_t at = placeOf(hash);
        for (; slots_[at] != FREE; at = (at + 1) & (slots_.size() - 1)) {
            if ((slots_[at] & TAG_BITS) == tag &&
                sameContact(textsAt(adds_, static_cast<std::uint32_t>(slots_[at])), texts,
                            region_)) {
                break;
            }
        }
        return at;
    }

    // At most two slots in three taken: with the tag compared first, a look-up that walks
    // a few slots stays within a line of the processor's cache.
    void makeRoomFor(std::size_t count) {
        std::size_t size = slots_.empty() ? 16 : slots_.size();
        while (size < count + count / 2) {
            size *= 2;
        }
        if (size == slots_.size()) {
            return;
        }
        std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> old(size, FREE);
        old.swap(slots_);
        for (const std::uint64_t slot : old) {
            if (slot == FREE) {
                continue;
            }
            std::size_t at = placeOf(slot);
            while (slots_[at] != FREE) {
                at = (at + 1) & (slots_.size() - 1);
            }
            slots_[at] = slot;
        }
    }

    const ContactTable& adds_;
    const std::string& region_;
    // Large pages where the system gives them: every look-up lands in a random place.
    std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> slots_;
    std::size_t count_ = 0;
};

// How many threads share `count` contacts.
std::size_t threadsFor(std::size_t count, std::size_t threads) {
    return std::clamp<std::size_t>(count / FEWEST_A_THREAD, 1, std::max<std::size_t>(threads, 1));
}

}  // namespace

std::vector<std::uint32_t> contactsMetAlready(const ContactTable& book, const ContactTable& adds,
                                              std::size_t threads, const std::string& region) {
    const std::size_t count = adds.size();
    if (count == 0) {
        return {};
    }
    // Hashed and dealt out by share a stretch each, then each share's adds decided in their
    // order by a thread of its own: an add is met already when its share's table holds its
    // texts.
    const std::size_t shares = threadsFor(count, threads);
    struct Hashed {
        std::uint64_t hash;
        std::uint32_t position;
    };
    // [stretch][share]: the stretches' adds of each share, in their order.
    std::vector<std::vector<std::vector<Hashed>>> dealt(shares,
                                                        std::vector<std::vector<Hashed>>(shares));
    runSideBySide(shares, [&](std::size_t k) {
        const std::size_t from = count * k / shares;
        const std::size_t to = count * (k + 1) / shares;
        for (std::vector<Hashed>& share : dealt[k]) {
            share.reserve((to - from) / shares + (to - from) / shares / 8 + 16);
        }
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t hash = hashOf(textsAt(adds, i));
            dealt[k][shareOf(hash, shares)].push_back({hash, static_cast<std::uint32_t>(i)});
        }
    });
    std::vector<std::optional<ShareTable>> tables(shares);
    std::vector<std::vector<std::uint32_t>> met(shares);
    runSideBySide(shares, [&](std::size_t share) {
        ShareTable& table =
            tables[share].emplace(adds, count / shares + count / shares / 16 + 16, region);
        for (std::size_t k = 0; k < shares; ++k) {
            const std::vector<Hashed>& inOrder = dealt[k][share];
            for (std::size_t j = 0; j < inOrder.size(); ++j) {
                if (j + AHEAD < inOrder.size()) {
                    table.prefetch(inOrder[j + AHEAD].hash);
                }
                if (!table.insert(inOrder[j].hash, inOrder[j].position)) {
                    met[share].push_back(inOrder[j].position);
                }
            }
        }
    });
    decltype(dealt)().swap(dealt);
    // The book is only looked up, a stretch of it each: the tables are no longer changed.
    const std::size_t bookThreads = threadsFor(book.size(), threads);
    std::vector<std::vector<std::uint32_t>> inBook(book.empty() ? 0 : bookThreads);
    runSideBySide(inBook.size(), [&](std::size_t k) {
        const std::size_t from = book.size() * k / bookThreads;
        const std::size_t to = book.size() * (k + 1) / bookThreads;
        // A contact whose stored texts are not the book's own is made again when it is
        // looked up, which is rare; the others are read from the book.
        StoredTexts hashed;
        StoredTexts looked;
        std::uint64_t ahead[AHEAD];
        bool changed[AHEAD];
        const auto hashAhead = [&](std::size_t i) {
            ahead[i % AHEAD] = hashOf(hashed.of(book, i, changed[i % AHEAD]));
            tables[shareOf(ahead[i % AHEAD], shares)]->prefetch(ahead[i % AHEAD]);
        };
        for (std::size_t i = from; i < to && i < from + AHEAD; ++i) {
            hashAhead(i);
        }
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t hash = ahead[i % AHEAD];
            bool wasChanged = changed[i % AHEAD];
            if (i + AHEAD < to) {
                hashAhead(i + AHEAD);
            }
            const Texts texts = wasChanged ? looked.of(book, i, wasChanged) : textsAt(book, i);
            std::uint32_t position = 0;
            if (tables[shareOf(hash, shares)]->find(hash, texts, position)) {
                inBook[k].push_back(position);
            }
        }
    });
    std::vector<std::uint32_t> positions;
    for (const auto* found : {&met, &inBook}) {
        for (const std::vector<std::uint32_t>& some : *found) {
            positions.insert(positions.end(), some.begin(), some.end());
        }
    }
    // A contact the book holds twice finds the same add twice.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}
