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
constexpr std::size_t LONG_LIST = 70000;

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
        ids[LONG_LIST - 9] = 0;
        ids[LONG_LIST - 2] = 1;
        cases.push_back({"zero twice, so the repeat gets another small value", ids, {}});
    }
    {
        std::vector<std::int32_t> ids = distinctIds(LONG_LIST, 5);
        cases.push_back({"distinct, but some lines had no id", ids, {3, LONG_LIST / 2}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMadeUnique(c.ids, c.withoutId);
    }
}

// One id repeated once, at places and with values drawn anew each time: wherever the two
// stand and whatever the value (so in every group the check deals ids into, many times
// over), the later one is renumbered, to the smallest value no contact has.
TEST(UniqueIds, ARepeatAnywhereInALongListIsFound) {
    std::mt19937 random(6);
    const std::vector<std::int32_t> distinct = distinctIds(LONG_LIST, 7);
    const std::set<std::int32_t> held(distinct.begin(), distinct.end());
    std::int32_t smallestUnheld = 0;
    while (held.count(smallestUnheld) != 0) {
        ++smallestUnheld;
    }
    ContactTable table = tableOf(distinct);
    for (int trial = 0; trial < 1000; ++trial) {
        const std::size_t first = random() % LONG_LIST;
        std::size_t second = random() % LONG_LIST;
        if (second == first) {
            second = (first + 1) % LONG_LIST;
        }
        const std::size_t later = std::max(first, second);
        table.setId(second, distinct[first]);
        ASSERT_EQ(makeIdsUnique(table, {}), std::vector<std::int32_t>{smallestUnheld})
            << "id " << distinct[first] << " at " << first << " and " << second;
        for (std::size_t i = 0; i < LONG_LIST; ++i) {
            const std::size_t kept = i == second ? first : i;
            ASSERT_EQ(table.id(i), i == later ? smallestUnheld : distinct[kept]) << "contact " << i;
        }
        table.setId(first, distinct[first]);
        table.setId(second, distinct[second]);
    }
}

}  // namespace
