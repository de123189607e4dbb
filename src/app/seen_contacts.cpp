#include "app/seen_contacts.h"

#include <cstring>

#include "exchange/ascii_text.h"

namespace {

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
    const std::uint64_t word = shortTextWord(std::string_view(at, left));
    hash = (hash ^ word ^ (static_cast<std::uint64_t>(text.size()) << 56)) * MULTIPLIER;
    return hash ^ (hash >> 32);
}

std::uint64_t hashOf(std::string_view first, std::string_view last, std::string_view mobile) {
    return mixed(mixed(mixed(0x243F6A8885A308D3ull, first), last), mobile);
}

}  // namespace

SeenContacts::SeenContacts(const ContactTable& book, const ContactTable& adds)
    : book_(book), adds_(adds) {}

SeenContacts::Texts SeenContacts::textsOf(std::uint32_t position) const {
    if (position < book_.size()) {
        return {book_.firstName(position), book_.lastName(position), book_.mobile(position)};
    }
    const std::size_t added = position - book_.size();
    return {adds_.firstName(added), adds_.lastName(added), adds_.mobile(added)};
}

std::size_t SeenContacts::placeOf(std::uint64_t tag) const {
    return static_cast<std::size_t>(tag >> 32) & (slots_.size() - 1);
}

// At most two slots in three taken: with the tag compared first, a look-up that walks a few
// slots stays within a line of the processor's cache, and the table stays small.
void SeenContacts::makeRoomFor(std::size_t count) {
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
        std::size_t at = placeOf(slot & TAG_BITS);
        while (slots_[at] != FREE) {
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = slot;
    }
}

bool SeenContacts::insertHashed(std::uint64_t hash, const Texts& texts, std::uint32_t position) {
    const std::uint64_t tag = hash & TAG_BITS;
    std::size_t at = placeOf(tag);
    for (; slots_[at] != FREE; at = (at + 1) & (slots_.size() - 1)) {
        if ((slots_[at] & TAG_BITS) == tag &&
            textsOf(static_cast<std::uint32_t>(slots_[at])) == texts) {
            return false;
        }
    }
    slots_[at] = tag | position;
    ++count_;
    return true;
}

void SeenContacts::insertBook() {
    bookMet_ = true;
    makeRoomFor(count_ + book_.size());
    // Hashed a few contacts ahead, and their slots asked for then, so that the memory's
    // answer is there by the time the slot is read.
    std::uint64_t hashes[AHEAD];
    const auto size = static_cast<std::uint32_t>(book_.size());
    const auto hashAt = [this](std::uint32_t position) {
        const Texts texts = textsOf(position);
        return hashOf(texts.first, texts.last, texts.mobile);
    };
    for (std::uint32_t i = 0; i < size && i < AHEAD; ++i) {
        hashes[i] = hashAt(i);
        __builtin_prefetch(&slots_[placeOf(hashes[i] & TAG_BITS)]);
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint64_t hash = hashes[i % AHEAD];
        if (i + AHEAD < size) {
            const std::uint64_t ahead = hashAt(i + AHEAD);
            hashes[i % AHEAD] = ahead;
            __builtin_prefetch(&slots_[placeOf(ahead & TAG_BITS)]);
        }
        insertHashed(hash, textsOf(i), i);
    }
}

void SeenContacts::expect(std::size_t more) {
    makeRoomFor(count_ + offeredCount_ + more + (bookMet_ ? 0 : book_.size()));
}

void SeenContacts::offerAdded(std::uint32_t position, std::string_view first, std::string_view last,
                              std::string_view mobile) {
    if (offeredCount_ == AHEAD) {
        decideOldest();
    }
    const std::size_t count = count_ + offeredCount_ + 1;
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
    const auto position = static_cast<std::uint32_t>(book_.size()) + oldest.position;
    if (!insertHashed(oldest.hash, textsOf(position), position)) {
        duplicates_.push_back(oldest.position);
    }
}

void SeenContacts::decideAll() {
    while (offeredCount_ > 0) {
        decideOldest();
    }
}
