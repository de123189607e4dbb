#include "store/unique_ids.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "system/large_memory.h"

namespace {

// The ids kept, in an open-addressing table of 32-bit slots: four bytes a slot, and about
// one and a half slots a contact, so the check costs little beside the list itself. A slot
// holds its id with the top bit flipped, so that the table starts as the zeros of fresh
// memory: zero is a free slot, and whether the id it stands for (the least 32-bit one) is
// kept is noted apart.
class IdSet {
  public:
    explicit IdSet(std::size_t count) : slots_(std::max<std::size_t>(16, count + count / 2)) {}

    // Asks the memory for the slot of an id that insert or contains will look at soon: with
    // a million ids the slots lie far apart, and waiting for each in turn is most of the
    // cost.
    void prefetch(std::int32_t id) const { __builtin_prefetch(slots_.data() + slotOf(id)); }

    // False when the id was in the set already.
    bool insert(std::int32_t id) {
        const std::uint32_t held = heldFor(id);
        if (held == FREE) {
            const bool fresh = !holdsFreeId_;
            holdsFreeId_ = true;
            return fresh;
        }
        for (std::size_t at = slotOf(id);; at = at + 1 == slots_.size() ? 0 : at + 1) {
            if (slots_[at] == held) {
                return false;
            }
            if (slots_[at] == FREE) {
                slots_[at] = held;
                return true;
            }
        }
    }

    bool contains(std::int32_t id) const {
        const std::uint32_t held = heldFor(id);
        if (held == FREE) {
            return holdsFreeId_;
        }
        for (std::size_t at = slotOf(id);; at = at + 1 == slots_.size() ? 0 : at + 1) {
            if (slots_[at] == held) {
                return true;
            }
            if (slots_[at] == FREE) {
                return false;
            }
        }
    }

  private:
    static constexpr std::uint32_t FREE = 0;

    static std::uint32_t heldFor(std::int32_t id) {
        return static_cast<std::uint32_t>(id) ^ 0x80000000u;
    }

    // The ids drawn by the add form are products, so the bits are mixed before the slot is
    // taken from the high half of a 64-bit product (no division).
    std::size_t slotOf(std::int32_t id) const {
        std::uint64_t mixed = static_cast<std::uint32_t>(id);
        mixed *= 0x9E3779B97F4A7C15ull;
        mixed ^= mixed >> 29;
        const auto high = static_cast<std::uint32_t>(mixed >> 32);
        return static_cast<std::size_t>((std::uint64_t{high} * slots_.size()) >> 32);
    }

    ZeroedArray<std::uint32_t> slots_;
    bool holdsFreeId_ = false;
};

}  // namespace

std::vector<std::int32_t> makeIdsUnique(ContactTable& table,
                                        const std::vector<std::size_t>& withoutId) {
    std::vector<std::size_t> needsId;  // in rising order
    IdSet kept(table.size() - withoutId.size());
    auto missing = withoutId.begin();
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i + AHEAD < table.size()) {
            kept.prefetch(table.id(i + AHEAD));
        }
        if (missing != withoutId.end() && *missing == i) {
            needsId.push_back(i);
            ++missing;
        } else if (!kept.insert(table.id(i))) {
            needsId.push_back(i);
        }
    }
    std::vector<std::int32_t> given;
    given.reserve(needsId.size());
    std::int32_t candidate = 0;
    for (const std::size_t position : needsId) {
        while (kept.contains(candidate)) {
            ++candidate;
        }
        given.push_back(candidate);
        table.setId(position, candidate++);
    }
    return given;
}

void makeIdsUnused(const ContactTable& table, std::vector<std::int32_t>& ids, const IdDraw& draw) {
    IdSet held(table.size() + ids.size());
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i + AHEAD < table.size()) {
            held.prefetch(table.id(i + AHEAD));
        }
        held.insert(table.id(i));
    }
    std::vector<std::size_t> clashing;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i + AHEAD < ids.size()) {
            held.prefetch(ids[i + AHEAD]);
        }
        if (!held.insert(ids[i])) {
            clashing.push_back(i);
        }
    }
    // Drawn once every id is in, so that a new one never takes a later contact's own.
    const auto taken = [&held](std::int32_t id) { return held.contains(id); };
    for (const std::size_t i : clashing) {
        ids[i] = draw(taken);
        held.insert(ids[i]);
    }
}

std::vector<std::int32_t> idsHeldMoreThanOnce(const std::vector<std::int32_t>& ids) {
    IdSet seen(ids.size());
    std::vector<std::int32_t> shared;
    constexpr std::size_t AHEAD = 16;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i + AHEAD < ids.size()) {
            seen.prefetch(ids[i + AHEAD]);
        }
        if (!seen.insert(ids[i])) {
            shared.push_back(ids[i]);
        }
    }
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    return shared;
}
