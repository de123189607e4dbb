// Ids for a batch of new contacts: none that the list holds, none twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/unique_ids.h"
#include "system/worker_threads.h"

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

// A new id is the product of two draws of 0 to 32767 apiece: 200,000 of them lie in that
// range, average 16383.5 squared (within 3%, fifteen times their standard error), are odd
// a quarter of the time (both draws odd; within 2,000 of 50,000, ten times it), and reach
// past 10^9 now and then (each one in 400 does).
TEST(ContactIds, AnIdIsTheProductOfTwoDrawsOfFifteenBits) {
    constexpr int DRAWS = 200000;
    double sum = 0;
    int odd = 0;
    std::int32_t largest = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const std::int32_t id = drawNewContactId([](std::int32_t) { return false; });
        ASSERT_GE(id, 0);
        ASSERT_LE(id, 32767 * 32767);
        sum += id;
        odd += id % 2;
        largest = std::max(largest, id);
    }
    EXPECT_NEAR(sum / DRAWS / (16383.5 * 16383.5), 1.0, 0.03);
    EXPECT_NEAR(odd, DRAWS / 4, 2000);
    EXPECT_GT(largest, 1000000000);
}

TEST(UnusedIds, OnlyTakenAndRepeatedIdsAreDrawnAgainPastEveryTakenValue) {
    const ContactTable table = tableWithIds({7, 0, 42, 1000000});
    // 7 and 0 are the list's and the second 5 repeats the first; the last 99 is its own and
    // stays: an id is drawn again only once every id is in, so a draw (99 here) never takes
    // the id a later entry brings.
    std::vector<std::int32_t> ids = {5, 7, 5, 0, 99};
    makeIdsUnused(table, ids, drawFrom({42, 5, 99, 8, 1000000, 9, 11}));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 8, 9, 11, 99}));
}

TEST(UnusedIds, AMillionDrawnAtOnceAreAllNewAndDistinct) {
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

    // Drawn ahead, then more: the first ones stay, and the rest are new to them too.
    const std::vector<std::int32_t> ahead = drawUnusedContactIds(5000);
    EXPECT_EQ(drawUnusedContactIds(3000, ahead),
              std::vector<std::int32_t>(ahead.begin(), ahead.begin() + 3000));
    // A million more after the first: products of two draws repeat often enough that a good
    // many of them clash with one of the first million and are drawn again.
    const std::vector<std::int32_t> twice = drawUnusedContactIds(2000000, drawn);
    ASSERT_EQ(twice.size(), 2000000u);
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), twice.begin()));
    clashes.clear();
    for (std::size_t i = drawn.size(); i < twice.size(); ++i) {
        if (!seen.insert(twice[i]).second) {
            clashes.push_back(twice[i]);
        }
    }
    EXPECT_TRUE(clashes.empty()) << clashes.size() << " held or drawn twice";
    contacts = ContactTable();
}

// Ids drawn ahead while an import reads its files, a batch a file, then taken for what the
// files gave: as many as asked, fewer or more than were drawn ahead, none that the list
// holds and none twice.
TEST(UnusedIds, IdsDrawnAheadAreAsManyAsTakenAllNewAndDistinct) {
    std::vector<std::int32_t> held;
    for (std::int32_t i = 0; i < 100000; ++i) {
        held.push_back(i * 7);
    }
    contacts = tableWithIds(held);
    for (const std::size_t taken : {0, 15000, 20000, 30000}) {
        IdsDrawnAhead ids;
        ids.drawMore(10000);
        ids.drawMore(10000);
        const std::vector<std::int32_t> drawn = ids.take(taken);
        ASSERT_EQ(drawn.size(), taken);
        std::set<std::int32_t> seen(held.begin(), held.end());
        std::size_t clashes = 0;
        for (const std::int32_t id : drawn) {
            clashes += seen.insert(id).second ? 0 : 1;
        }
        EXPECT_EQ(clashes, 0u) << "held or drawn twice, of " << taken << " taken";
    }
    contacts = ContactTable();
}

// Contacts that bring ids of their own (an import of this program's export) keep them
// where neither the book nor a contact before them has them; the others get drawn ones, which
// must miss the kept ids too. A million brought ids fill the lowest values, where hundreds
// of the draws land, so a drawn id that clashes with a kept one is certain to come up.
TEST(UnusedIds, BroughtIdsAreKeptWhereUnheldAndDrawnOnesMissThem) {
    const std::set<std::int32_t> held = {3, 10, 999999, 2000000000};
    contacts = tableWithIds(std::vector<std::int32_t>(held.begin(), held.end()));
    constexpr std::int32_t BROUGHT = 1000000;
    std::vector<std::int32_t> brought;
    std::vector<bool> keeps;  // whether the contact at that place keeps the id it brings
    for (std::int32_t id = 0; id < BROUGHT; ++id) {
        brought.push_back(id);
        keeps.push_back(!held.contains(id));
        if (id % 10 == 0) {
            brought.push_back(NO_ID_BROUGHT);
            keeps.push_back(false);
        }
    }
    for (const std::int32_t id : {5, 2000000000, NO_ID_BROUGHT}) {  // 5 was brought before
        brought.push_back(id);
        keeps.push_back(false);
    }

    IdsDrawnAhead ids;
    ids.drawMore(50000);
    const std::vector<std::int32_t> given = ids.takeFor(brought);
    ASSERT_EQ(given.size(), brought.size());
    std::set<std::int32_t> seen = held;
    std::size_t clashes = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        clashes += seen.insert(given[i]).second ? 0 : 1;
        if (keeps[i]) {
            EXPECT_EQ(given[i], brought[i]) << "at " << i;
        } else {
            EXPECT_GE(given[i], 0) << "at " << i;
            EXPECT_LE(given[i], 32767 * 32767) << "at " << i;
        }
    }
    EXPECT_EQ(clashes, 0u) << "held, or given twice";
    contacts = ContactTable();
}

}  // namespace
