// The table's order by first name. Sorting compares names a million times or more, and most
// pairs differ within their first eight bytes: each name's first eight bytes are taken once,
// as a number that orders as the bytes do, and only names that agree there are compared
// whole.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "store/contact_table.h"
#include "system/worker_threads.h"

std::uint64_t ContactTable::firstNameKey(const Record& record) const {
    const std::string_view name = firstNameOf(record);
    return nameKey(name.data(), name.size());
}

bool ContactTable::firstNameBefore(const Record& a, std::uint64_t aKey, const Record& b,
                                   std::uint64_t bKey) const {
    if (aKey != bKey) {
        return aKey < bKey;
    }
    return firstNameOf(a) < firstNameOf(b);
}

// A name to be sorted: its key, its place among the names sorted and its length.
struct ContactTable::Keyed {
    std::uint64_t key;
    std::uint32_t index;
    std::uint32_t length;
};

namespace {

// A table this large has its piles sorted by several threads.
constexpr std::size_t PILES_SORTED_SIDE_BY_SIDE_FROM = std::size_t{1} << 17;
constexpr std::size_t MOST_SORTING_THREADS = 8;

}  // namespace

// Sorts the piles from `firstPile` up to `endPile` by key and place; names that agree in
// their keys are equal unless they are as long as a key, or their lengths differ (a zero
// byte in a name reads as the end): such runs, which never cross a pile, are sorted whole.
void ContactTable::sortPileStretch(Keyed* piled, const std::uint32_t* pileStarts,
                                   std::size_t firstPile, std::size_t endPile,
                                   const Record* records) const {
    const auto byKeyThenPlace = [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    };
    for (std::size_t pile = firstPile; pile < endPile; ++pile) {
        if (pileStarts[pile + 1] - pileStarts[pile] > 1) {
            std::sort(piled + pileStarts[pile], piled + pileStarts[pile + 1], byKeyThenPlace);
        }
    }
    const std::size_t end = pileStarts[endPile];
    for (std::size_t runStart = pileStarts[firstPile]; runStart < end;) {
        std::size_t runEnd = runStart + 1;
        bool whole = false;
        const std::uint32_t length = piled[runStart].length;
        while (runEnd < end && piled[runEnd].key == piled[runStart].key) {
            whole = whole || piled[runEnd].length != length || length >= sizeof(std::uint64_t);
            ++runEnd;
        }
        if (whole) {
            std::stable_sort(
                piled + runStart, piled + runEnd, [this, records](const Keyed& a, const Keyed& b) {
                    return firstNameOf(records[a.index]) < firstNameOf(records[b.index]);
                });
        }
        runStart = runEnd;
    }
}

void ContactTable::sortByFirstNameFrom(std::size_t start) {
    const std::size_t count = records_.size() - start;
    const Record* const records = records_.data() + start;
    // Dealt out by the first two bytes of the name, each pile then sorted by key and place
    // (stable among names that agree in their keys): the piles are small enough to be
    // sorted within the processor's cache.
    constexpr std::size_t PILES = std::size_t{1} << 16;
    std::vector<std::uint32_t> pileStarts(PILES + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        ++pileStarts[(firstNameKey(records[i]) >> 48) + 1];
    }
    for (std::size_t pile = 0; pile < PILES; ++pile) {
        pileStarts[pile + 1] += pileStarts[pile];
    }
    std::vector<Keyed, LargeBlockAllocator<Keyed>> piled(count);
    {
        std::vector<std::uint32_t> next(pileStarts.begin(), pileStarts.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t key = firstNameKey(records[i]);
            piled[next[key >> 48]++] = {key, static_cast<std::uint32_t>(i),
                                        static_cast<std::uint32_t>(firstNameOf(records[i]).size())};
        }
    }
    std::vector<Record, LargeBlockAllocator<Record>> sorted(count);
    // The piles do not need each other: a large table's are sorted by several threads, each
    // a stretch of piles of about as many names as the others'.
    const std::size_t threads =
        count < PILES_SORTED_SIDE_BY_SIDE_FROM
            ? 1
            : std::min({processorsAvailable(), MOST_SORTING_THREADS, count / (PILES / 8)});
    std::vector<std::size_t> stretchStarts{0};  // piles
    for (std::size_t pile = 0; pile < PILES && stretchStarts.size() < threads; ++pile) {
        if (pileStarts[pile + 1] >= count / threads * stretchStarts.size()) {
            stretchStarts.push_back(pile + 1);
        }
    }
    stretchStarts.push_back(PILES);
    const auto sortPiles = [&](std::size_t stretch) {
        sortPileStretch(piled.data(), pileStarts.data(), stretchStarts[stretch],
                        stretchStarts[stretch + 1], records);
        for (std::size_t i = pileStarts[stretchStarts[stretch]];
             i < pileStarts[stretchStarts[stretch + 1]]; ++i) {
            sorted[i] = records[piled[i].index];
        }
    };
    runSideBySide(stretchStarts.size() - 1, sortPiles);
    if (start == 0) {
        records_.assign(sorted.begin(), sorted.end());
        return;
    }
    const std::size_t total = records_.size();
    const std::size_t mergingThreads = total < PILES_SORTED_SIDE_BY_SIDE_FROM
                                           ? 1
                                           : std::min(processorsAvailable(), MOST_SORTING_THREADS);
    // Merged with the records before `start`, in order already, into a new block: on equal
    // names the sorted tail's go last. A large table's merge is cut into stretches of the
    // merged order, each merged by a thread of its own.
    const Record* const front = records_.data();
    const auto tailFirst = [&](std::size_t tail, std::size_t head) {
        return firstNameBefore(sorted[tail], piled[tail].key, front[head],
                               firstNameKey(front[head]));
    };
    // How many of the first `placed` merged records come from the front: the front's record
    // at a count below it goes before the tail's record it would stand against.
    const auto fromTheFront = [&](std::size_t placed) {
        std::size_t low = placed > count ? placed - count : 0;
        std::size_t high = std::min(placed, start);
        while (low < high) {
            const std::size_t taken = low + (high - low) / 2;
            if (!tailFirst(placed - taken - 1, taken)) {
                low = taken + 1;
            } else {
                high = taken;
            }
        }
        return low;
    };
    std::vector<Record, LargeBlockAllocator<Record>> merged(total);
    runSideBySide(mergingThreads, [&](std::size_t stretch) {
        const std::size_t end = total * (stretch + 1) / mergingThreads;
        std::size_t to = total * stretch / mergingThreads;
        std::size_t head = fromTheFront(to);
        std::size_t tail = to - head;
        for (; to < end; ++to) {
            if (tail < count && (head == start || tailFirst(tail, head))) {
                merged[to] = sorted[tail++];
            } else {
                merged[to] = front[head++];
            }
        }
    });
    records_.swap(merged);
}

bool ContactTable::sortByFirstName() {
    const auto less = [this](const Record& a, const Record& b) {
        return firstNameOf(a) < firstNameOf(b);
    };
    const auto sortedEnd = std::is_sorted_until(records_.begin(), records_.end(), less);
    const bool moves = sortedEnd != records_.end();
    if (moves) {
        sortByFirstNameFrom(static_cast<std::size_t>(sortedEnd - records_.begin()));
    }
    sorted_ = true;
    return moves;
}
