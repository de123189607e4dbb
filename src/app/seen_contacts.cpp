/*
 * Finds which added contacts repeat an earlier added one or a contact of the book, by their three
 * texts. Offered contacts are hashed and wait in a short ring while their slots are fetched, then
 * are decided in order: new ones enter an open-addressing table, repeats go to duplicates_. The
 * table keeps only a piece of the hash and a position, so texts are read back from adds_, which
 * must hold a contact by the time it is decided. The book is looked up last, against decided
 * contacts only, so decideAll comes first.
 */
#include "app/seen_contacts.h"

#include <algorithm>
#include <cstring>

#include "exchange/ascii_text.h"
#include "store/worker_threads.h"

namespace {

// A slot holds the hash's upper 32 bits as its tag and the position in adds_ below them. All ones
// means free, so a position must stay under UINT32_MAX.
constexpr std::uint64_t FREE = UINT64_MAX;
constexpr std::uint64_t TAG_BITS = 0xFFFFFFFF00000000ull;
constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;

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
    // A text of 19 bytes gives two whole words above and 3 bytes here. The length, modulo 256,
    // goes into the top byte, so where a text ends counts too.
    const std::uint64_t word = shortTextWord(std::string_view(at, left));
    hash = (hash ^ word ^ (static_cast<std::uint64_t>(text.size()) << 56)) * MULTIPLIER;
    // The fold leaves the upper half, the tag, unchanged; it brings high bits down for the next
    // text's multiplication, which carries only upwards.
    return hash ^ (hash >> 32);
}

std::uint64_t hashOf(std::string_view first, std::string_view last, std::string_view mobile) {
    return mixed(mixed(mixed(0x243F6A8885A308D3ull, first), last), mobile);
}

}  // namespace

SeenContacts::SeenContacts(const ContactTable& book, const ContactTable& adds)
    : book_(book), adds_(adds) {}

SeenContacts::Texts SeenContacts::addedTexts(std::uint32_t position) const {
    return {adds_.firstName(position), adds_.lastName(position), adds_.mobile(position)};
}

// The mask needs a power of two: an upper half of 0x12345678 in 16 slots gives place 8. Since the
// tag alone decides the place, growing the table reads no texts.
std::size_t SeenContacts::placeOf(std::uint64_t tag) const {
    return static_cast<std::size_t>(tag >> 32) & (slots_.size() - 1);
}

// At most two slots in three taken: with the tag compared first, a look-up that walks a few
// slots stays within a line of the processor's cache, and the table stays small.
void SeenContacts::makeRoomFor(std::size_t count) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    // 11 contacts fit in 16 slots (11 + 5), while 12 need 18 and so get 32.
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
        // The entries are already known to differ, so the first free slot will do.
        std::size_t at = placeOf(slot & TAG_BITS);
        while (slots_[at] != FREE) {
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = slot;
    }
}

// Gives the slot holding these texts, or the free one where they would go. The walk ends only
// because a slot is always free, so makeRoomFor must have run before.
std::size_t SeenContacts::slotFor(std::uint64_t tag, const Texts& texts) const {
    std::size_t at = placeOf(tag);
    for (; slots_[at] != FREE; at = (at + 1) & (slots_.size() - 1)) {
        // Different texts can share a tag, so only equal texts settle a match.
        if ((slots_[at] & TAG_BITS) == tag &&
            addedTexts(static_cast<std::uint32_t>(slots_[at])) == texts) {
            break;
        }
    }
    return at;
}

bool SeenContacts::insertHashed(std::uint64_t hash, const Texts& texts, std::uint32_t position) {
    const std::uint64_t tag = hash & TAG_BITS;
    const std::size_t at = slotFor(tag, texts);
    if (slots_[at] != FREE) {
        return false;
    }
    slots_[at] = tag | position;
    ++count_;
    return true;
}

bool SeenContacts::findHashed(std::uint64_t hash, const Texts& texts,
                              std::uint32_t& position) const {
    const std::size_t at = slotFor(hash & TAG_BITS, texts);
    if (slots_[at] == FREE) {
        return false;
    }
    position = static_cast<std::uint32_t>(slots_[at]);
    return true;
}

void SeenContacts::expect(std::size_t more) {
    // Contacts still waiting count as well, since each may take a slot.
    makeRoomFor(count_ + offeredCount_ + more);
}

void SeenContacts::offerAdded(std::uint32_t position, std::string_view first, std::string_view last,
                              std::string_view mobile) {
    if (offeredCount_ == AHEAD) {
        decideOldest();
    }
    const std::size_t count = count_ + offeredCount_ + 1;
    // Growing comes before the prefetch, as it moves the slots; counting the waiting ones means
    // decideOldest never has to grow the table.
    if (count + count / 2 > slots_.size()) {
        makeRoomFor(count_ + offeredCount_ + 1);
    }
    const std::uint64_t hash = hashOf(first, last, mobile);
    __builtin_prefetch(&slots_[placeOf(hash & TAG_BITS)]);
    offered_[(offeredStart_ + offeredCount_) % AHEAD] = {hash, position};
    ++offeredCount_;
}

void SeenContacts::decideOldest() {
    const Offered oldest = offered_[offeredStart_];
    offeredStart_ = (offeredStart_ + 1) % AHEAD;
    --offeredCount_;
    // The first of equal contacts keeps the slot, and later ones are listed as duplicates.
    if (!insertHashed(oldest.hash, addedTexts(oldest.position), oldest.position)) {
        duplicates_.push_back(oldest.position);
    }
}

void SeenContacts::decideAll() {
    while (offeredCount_ > 0) {
        decideOldest();
    }
}

std::vector<std::uint32_t> SeenContacts::bookContactsAdded(std::size_t from, std::size_t to) const {
    std::vector<std::uint32_t> found;
    // Hashed a few contacts ahead, and their slots asked for then, so that the memory's
    // answer is there by the time the slot is read.
    std::uint64_t hashes[AHEAD];
    const auto hashAt = [this](std::size_t position) {
        return hashOf(book_.firstName(position), book_.lastName(position), book_.mobile(position));
    };
    for (std::size_t i = from; i < to && i < from + AHEAD; ++i) {
        hashes[i % AHEAD] = hashAt(i);
        __builtin_prefetch(&slots_[placeOf(hashes[i % AHEAD] & TAG_BITS)]);
    }
    for (std::size_t i = from; i < to; ++i) {
        // Taken out before its entry is reused: i and i + AHEAD have the same remainder.
        const std::uint64_t hash = hashes[i % AHEAD];
        if (i + AHEAD < to) {
            const std::uint64_t ahead = hashAt(i + AHEAD);
            hashes[i % AHEAD] = ahead;
            __builtin_prefetch(&slots_[placeOf(ahead & TAG_BITS)]);
        }
        std::uint32_t position = 0;
        if (findHashed(hash, {book_.firstName(i), book_.lastName(i), book_.mobile(i)}, position)) {
            // This is the added contact's position, not the book's.
            found.push_back(position);
        }
    }
    return found;
}

void SeenContacts::findTheBooksContacts() {
    // With nothing decided the table may have no slots at all, and slotFor could not run.
    if (count_ == 0 || book_.empty()) {
        return;
    }
    // Only looked up, never written: a stretch of the book for each thread.
    constexpr std::size_t FEWEST_A_THREAD = std::size_t{1} << 16;
    // 200000 contacts give 3 threads if as many processors are available; fewer than 65536 give
    // one, and eight is the most.
    const std::size_t threads = std::clamp<std::size_t>(
        book_.size() / FEWEST_A_THREAD, 1, std::min<std::size_t>(processorsAvailable(), 8));
    std::vector<std::vector<std::uint32_t>> found(threads);
    {
        TaskThreads lookingUp(threads, [this, threads, &found](std::size_t k) {
            // Each thread writes its own list, so no lock is needed. The stretches meet without
            // gaps: 10 contacts over 3 threads split at 3 and 6.
            found[k] =
                bookContactsAdded(book_.size() * k / threads, book_.size() * (k + 1) / threads);
        });
        for (std::size_t k = 0; k < threads; ++k) {
            lookingUp.waitFor(k);
        }
    }
    // A contact the book holds twice finds the same added one twice.
    for (const std::vector<std::uint32_t>& positions : found) {
        duplicates_.insert(duplicates_.end(), positions.begin(), positions.end());
    }
    // Sorted first, because std::unique drops only neighbouring repeats.
    std::sort(duplicates_.begin(), duplicates_.end());
    duplicates_.erase(std::unique(duplicates_.begin(), duplicates_.end()), duplicates_.end());
}
