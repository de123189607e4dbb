#include "exchange/shared_ids.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

// Ids are sorted by their bits as an unsigned number with the sign bit flipped, which is
// the ids' own order; four passes of a byte each cover all 32.
constexpr unsigned DIGIT_BITS = 8;
constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
constexpr unsigned PASSES = 4;
// Below this a comparison sort is quicker than four passes over the counts.
constexpr std::size_t FEW_IDS = 1024;

std::size_t digitOf(std::int32_t id, unsigned pass) {
    const std::uint32_t key = static_cast<std::uint32_t>(id) ^ 0x80000000u;
    return (key >> (pass * DIGIT_BITS)) & (DIGITS - 1);
}

void sortIds(std::vector<std::int32_t>& ids) {
    if (ids.size() < FEW_IDS) {
        std::sort(ids.begin(), ids.end());
        return;
    }
    // Every pass's counts in one sweep over the ids.
    std::vector<std::array<std::size_t, DIGITS>> counts(PASSES);
    for (auto& count : counts) {
        count.fill(0);
    }
    for (const std::int32_t id : ids) {
        for (unsigned pass = 0; pass < PASSES; ++pass) {
            ++counts[pass][digitOf(id, pass)];
        }
    }
    std::vector<std::int32_t> sorted(ids.size());
    for (unsigned pass = 0; pass < PASSES; ++pass) {
        std::array<std::size_t, DIGITS>& next = counts[pass];
        // Where every id has the same digit the pass would leave the order as it is.
        if (std::find(next.begin(), next.end(), ids.size()) != next.end()) {
            continue;
        }
        std::size_t start = 0;
        for (std::size_t& count : next) {
            start += std::exchange(count, start);
        }
        for (const std::int32_t id : ids) {
            sorted[next[digitOf(id, pass)]++] = id;
        }
        ids.swap(sorted);
    }
}

}  // namespace

std::vector<std::int32_t> idsHeldMoreThanOnce(std::vector<std::int32_t> ids) {
    sortIds(ids);
    std::vector<std::int32_t> shared;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == ids[i - 1] && (shared.empty() || shared.back() != ids[i])) {
            shared.push_back(ids[i]);
        }
    }
    return shared;
}
