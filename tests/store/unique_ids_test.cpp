// The ids of a list just read, made unique: a contact keeps its line's id unless an earlier
// line gave the same one; those, and the lines without an id, get the smallest values no
// other contact has, in line order. A long list whose ids are all distinct (the file of
// every save) is told so by a check of its own: these lists are long enough for it, and
// each holds repeats that check must see wherever they stand, or none at all.
#include "store/unique_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/contact_table.h"

namespace {

constexpr std::int32_t LEAST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MOST = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t LONG_LIST = 100000;

ContactTable tableOf(const std::vector<std::int32_t>& ids) {
    ContactTable table;
    table.reserve(ids.size());
    for (const std::int32_t id : ids) {
        table.push_back(id, "A", "B", "1");
    }
    return table;
}

// What the ids become, found the plain way: the first of each id kept, the others given the
// smallest values that no kept id and no value given before has, in line order.
std::vector<std::int32_t> madeUniqueThePlainWay(std::vector<std::int32_t> ids,
                                                const std::vector<std::size_t>& withoutId) {
    std::set<std::int32_t> kept;
    std::vector<std::size_t> needing;
    std::set<std::size_t> missing(withoutId.begin(), withoutId.end());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (missing.count(i) != 0 || !kept.insert(ids[i]).second) {
            needing.push_back(i);
        }
    }
    std::int32_t candidate = 0;
    for (const std::size_t i : needing) {
        while (kept.count(candidate) != 0) {
            ++candidate;
        }
        ids[i] = candidate++;
    }
    return ids;
}

std::vector<std::int32_t> distinctIds(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::set<std::int32_t> seen;
    std::vector<std::int32_t> ids;
    while (ids.size() < count) {
        const auto id = static_cast<std::int32_t>(random());
        if (seen.insert(id).second) {
            ids.push_back(id);
        }
    }
    return ids;
}

void expectMadeUnique(const std::vector<std::int32_t>& ids,
                      const std::vector<std::size_t>& withoutId = {}) {
    ContactTable table = tableOf(ids);
    const std::vector<std::int32_t> expected = madeUniqueThePlainWay(ids, withoutId);
    std::vector<std::int32_t> given;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (expected[i] != ids[i] ||
            std::find(withoutId.begin(), withoutId.end(), i) != withoutId.end()) {
            given.push_back(expected[i]);
        }
    }
    std::sort(given.begin(), given.end());
    EXPECT_EQ(makeIdsUnique(table, withoutId), given);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(table.id(i), expected[i]) << "contact " << i;
    }
}

TEST(UniqueIds, LongListsKeepDistinctIdsAndRenumberEveryRepeat) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> ids;
        std::vector<std::size_t> withoutId;
    };
    std::vector<Case> cases;
    cases.push_back({"all distinct", distinctIds(LONG_LIST, 1), {}});
    {
        std::vector<std::int32_t> ids = distinctIds(LONG_LIST, 2);
        ids[0] = LEAST;
        ids[LONG_LIST - 1] = MOST;
        cases.push_back({"distinct, the least and the most id among them", ids, {}});
        ids[LONG_LIST / 2] = LEAST;
        cases.push_back({"the least id twice", ids, {}});
    }
    {
        std::vector<std::int32_t> ids = distinctIds(LONG_LIST, 3);
        ids[LONG_LIST - 1] = ids[0];
        cases.push_back({"the first id again at the end", ids, {}});
    }
    {
        std::vector<std::int32_t> ids = distinctIds(LONG_LIST, 4);
        ids[7] = 0;
        ids[70000] = 0;
        ids[99998] = 1;
        cases.push_back({"zero twice, so the repeat gets another small value", ids, {}});
    }
    {
        std::vector<std::int32_t> ids = distinctIds(LONG_LIST, 5);
        cases.push_back({"distinct, but some lines had no id", ids, {3, 50000}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMadeUnique(c.ids, c.withoutId);
    }
}

// One id repeated once, at places and with values drawn anew each time: wherever the two
// stand and whatever the value, the later one is renumbered.
TEST(UniqueIds, ARepeatAnywhereInALongListIsFound) {
    std::mt19937 random(6);
    const std::vector<std::int32_t> distinct = distinctIds(LONG_LIST, 7);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<std::int32_t> ids = distinct;
        const std::size_t first = random() % LONG_LIST;
        std::size_t second = random() % LONG_LIST;
        if (second == first) {
            second = (first + 1) % LONG_LIST;
        }
        ids[second] = ids[first];
        SCOPED_TRACE("id " + std::to_string(ids[first]) + " at " + std::to_string(first) + " and " +
                     std::to_string(second));
        expectMadeUnique(ids);
    }
}

}  // namespace
