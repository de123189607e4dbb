// Ids for a batch of new contacts: none that the list holds, none twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "store/contact_list.h"
#include "store/unique_ids.h"

namespace {

ContactTable tableWithIds(const std::vector<std::int32_t>& ids) {
    ContactTable table;
    for (const std::int32_t id : ids) {
        table.push_back(Contact{id, "a", "b", "1"});
    }
    return table;
}

// A draw that hands out the values in turn, skipping those taken, as the real one redraws.
IdDraw drawFrom(std::vector<std::int32_t> values) {
    auto next = std::make_shared<std::size_t>(0);
    return [values, next](const std::function<bool(std::int32_t)>& taken) {
        for (;;) {
            const std::int32_t id = values.at((*next)++);
            if (!taken(id)) {
                return id;
            }
        }
    };
}

TEST(UnusedIds, OnlyTakenAndRepeatedIdsAreDrawnAgainPastEveryTakenValue) {
    const ContactTable table = tableWithIds({7, 0, 42, 1000000});
    // 7 and 0 are the list's, the second 5 repeats the first, and the last 99 repeats the
    // one drawn for 7.
    std::vector<std::int32_t> ids = {5, 7, 5, 0, 99};
    makeIdsUnused(table, ids, drawFrom({42, 5, 99, 8, 1000000, 9, 11}));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 99, 8, 9, 11}));
}

TEST(UnusedIds, AMillionDrawnAtOnceAreAllNewAndDistinct) {
    std::srand(1);
    std::vector<std::int32_t> held;
    for (std::int32_t i = 0; i < 100000; ++i) {
        held.push_back(i * 7);
    }
    contacts = tableWithIds(held);
    const std::vector<std::int32_t> drawn = drawUnusedContactIds(1000000);
    ASSERT_EQ(drawn.size(), 1000000u);
    std::set<std::int32_t> seen(held.begin(), held.end());
    std::vector<std::int32_t> clashes;
    for (const std::int32_t id : drawn) {
        if (!seen.insert(id).second) {
            clashes.push_back(id);
        }
    }
    EXPECT_TRUE(clashes.empty()) << clashes.size() << " held or drawn twice, first "
                                 << clashes.front();
    contacts = ContactTable();
}

}  // namespace
