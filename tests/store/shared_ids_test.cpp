// The ids that more than one contact holds: every one found, once, in the ids' own order
// (negative ones first), for short lists and for long ones: ids that differ in one byte
// alone, share every byte, or are the least and the most an id can be.
#include "store/unique_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t LEAST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MOST = std::numeric_limits<std::int32_t>::max();

// What the ids hold more than once, found the plain way.
std::vector<std::int32_t> sharedTheSlowWay(std::vector<std::int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::vector<std::int32_t> shared;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] == ids[i - 1] && (shared.empty() || shared.back() != ids[i])) {
            shared.push_back(ids[i]);
        }
    }
    return shared;
}

TEST(SharedIds, ShortLists) {
    struct Case {
        std::vector<std::int32_t> ids;
        std::vector<std::int32_t> shared;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{7}, {}},
        {{5, 9, 5}, {5}},
        {{5, 5, 5}, {5}},
        {{3, -3, 3, -3, 0}, {-3, 3}},
        {{MOST, LEAST, -1, 0, LEAST, -1, MOST}, {LEAST, -1, MOST}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsHeldMoreThanOnce(c.ids), c.shared) << ::testing::PrintToString(c.ids);
    }
}

TEST(SharedIds, LongListsAgreeWithAPlainSort) {
    std::mt19937 random(23);
    const auto randomIds = [&random](std::size_t count) {
        std::vector<std::int32_t> ids(count);
        for (std::int32_t& id : ids) {
            id = static_cast<std::int32_t>(random());
        }
        return ids;
    };
    struct Case {
        std::string what;
        std::vector<std::int32_t> ids;
    };
    std::vector<Case> cases;
    cases.push_back({"random, none shared", randomIds(5000)});
    {
        std::vector<std::int32_t> ids = randomIds(5000);
        ids[4000] = ids[17];
        ids[4999] = ids[0];
        ids[2500] = ids[0];
        ids.push_back(LEAST);
        ids.push_back(LEAST);
        ids.push_back(MOST);
        ids.push_back(MOST);
        cases.push_back({"random, a few shared, the extremes among them", ids});
    }
    for (unsigned byte = 0; byte < 4; ++byte) {
        std::vector<std::int32_t> ids;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            ids.push_back(static_cast<std::int32_t>(0x5A5A5A5Au ^ ((i % 256) << (8 * byte))));
        }
        cases.push_back({"only byte " + std::to_string(byte) + " differs", ids});
    }
    cases.push_back({"every id the same", std::vector<std::int32_t>(2000, -7)});
    {
        std::vector<std::int32_t> ids;
        for (std::int32_t i = 2500; i > -2500; --i) {
            ids.push_back(i * 65537);
        }
        cases.push_back({"falling, none shared", ids});
    }
    for (const Case& c : cases) {
        const std::vector<std::int32_t> expected = sharedTheSlowWay(c.ids);
        EXPECT_EQ(idsHeldMoreThanOnce(c.ids), expected) << c.what;
    }
}

}  // namespace
