#include "store/unique_ids.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "system/large_memory.h"
#include "system/worker_threads.h"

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

// Whether no two contacts of `table` have the same id, as a file this program wrote always
// has: told with less memory than the set above and without its random reads over all of
// it. The ids are first dealt into groups by a hash of their own, each group's ids one after
// another in one array, so that each group is then checked in a small table that stays in
// the processor's cache; a few threads deal and check side by side.
class DistinctIdsCheck {
  public:
    // Below this many ids the set above is as quick.
    static constexpr std::size_t FEWEST_IDS = std::size_t{1} << 16;
    // Beyond a few threads the dealing waits on the memory, not on the processors.
    static constexpr std::size_t MOST_THREADS = 4;

    // The check, by `threads` threads side by side: each deals the ids of a slice of the
    // table, then checks a share of the groups.
    static bool holds(const ContactTable& table, std::size_t threads) {
        const std::size_t count = table.size();
        // About a thousand ids a group: its table of 2048 slots takes 8 KiB.
        const int groupBits = std::bit_width(count / 1024);
        const std::size_t groups = std::size_t{1} << groupBits;
        const auto slice = [count, threads](std::size_t part) {
            return std::pair{count * part / threads, count * (part + 1) / threads};
        };
        // Per slice, first how many of its ids each group gets, then where the next goes.
        std::vector<std::vector<std::uint32_t>> next(threads, std::vector<std::uint32_t>(groups));
        runSideBySide(threads, [&](std::size_t part) {
            const auto [from, to] = slice(part);
            for (std::size_t i = from; i < to; ++i) {
                ++next[part][groupOf(table.id(i), groupBits)];
            }
        });
        // The groups one after another, within a group the slices in turn.
        std::vector<std::uint32_t> groupStarts(groups + 1);
        std::uint32_t at = 0;
        std::size_t largest = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            groupStarts[g] = at;
            for (std::size_t part = 0; part < threads; ++part) {
                const std::uint32_t ids = next[part][g];
                next[part][g] = at;
                at += ids;
            }
            largest = std::max<std::size_t>(largest, at - groupStarts[g]);
        }
        groupStarts[groups] = at;
        ZeroedArray<std::int32_t> dealt(count);
        runSideBySide(threads, [&](std::size_t part) {
            const auto [from, to] = slice(part);
            std::vector<std::uint32_t>& place = next[part];
            for (std::size_t i = from; i < to; ++i) {
                const std::int32_t id = table.id(i);
                dealt[place[groupOf(id, groupBits)]++] = id;
            }
        });
        const std::size_t slots = std::bit_ceil(largest + largest / 2 + 1);
        std::atomic<bool> repeated{false};
        runSideBySide(threads, [&](std::size_t part) {
            std::vector<std::uint32_t> groupSlots(slots);
            for (std::size_t g = groups * part / threads; g < groups * (part + 1) / threads; ++g) {
                if (repeated.load(std::memory_order_relaxed)) {
                    return;
                }
                std::fill(groupSlots.begin(), groupSlots.end(), FREE);
                bool freeIdSeen = false;
                for (std::size_t i = groupStarts[g]; i < groupStarts[g + 1]; ++i) {
                    if (!insert(groupSlots, dealt[i], freeIdSeen)) {
                        repeated.store(true);
                        return;
                    }
                }
            }
        });
        return !repeated.load();
    }

  private:
    static constexpr std::uint32_t FREE = 0;

    static std::uint64_t mixed(std::int32_t id) {
        std::uint64_t bits = static_cast<std::uint32_t>(id);
        bits *= 0x9E3779B97F4A7C15ull;
        return bits ^ (bits >> 29);
    }
    // The group from the top bits of the mixed id, the slot from the bits below them.
    static std::size_t groupOf(std::int32_t id, int groupBits) {
        return groupBits == 0 ? 0 : static_cast<std::size_t>(mixed(id) >> (64 - groupBits));
    }

    // As the set above keeps an id: flipped, so that zero marks a free slot.
    static bool insert(std::vector<std::uint32_t>& slots, std::int32_t id, bool& freeIdSeen) {
        const std::uint32_t held = static_cast<std::uint32_t>(id) ^ 0x80000000u;
        if (held == FREE) {
            return !std::exchange(freeIdSeen, true);
        }
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(mixed(id)) & mask;; at = (at + 1) & mask) {
            if (slots[at] == held) {
                return false;
            }
            if (slots[at] == FREE) {
                slots[at] = held;
                return true;
            }
        }
    }
};

}  // namespace

std::vector<std::int32_t> makeIdsUnique(ContactTable& table,
                                        const std::vector<std::size_t>& withoutId) {
    // The common case, a file whose every line has an id of its own, changes nothing; any
    // other is made unique by the set, which finds the first of each id.
    if (withoutId.empty() && table.size() >= DistinctIdsCheck::FEWEST_IDS &&
        DistinctIdsCheck::holds(table,
                                std::min(processorsAvailable(), DistinctIdsCheck::MOST_THREADS))) {
        return {};
    }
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
