// The positions of contacts by id over a table that changes between the lookups: each case
// changes a small table after the positions were taken and asks for every id, which must
// give what a walk over the table gives.
#include "store/contact_positions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The plain answer that the lookups are held against: the lowest position with the id, or -1 when
// no contact has it.
int walkedPosition(const ContactTable& table, std::int32_t id) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table.id(i) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The ids are in neither rising nor falling order, while the first names are already in
// alphabetical order, so sorting this table as it stands would move nothing.
ContactTable fiveContacts() {
    return {{50, "Ann", "Lee", "1"},
            {10, "Bob", "Ray", "2"},
            {40, "Cy", "Dow", "3"},
            {20, "Di", "Fox", "4"},
            {30, "Ed", "Gay", "5"}};
}

struct ChangeCase {
    const char* name;
    std::function<void(ContactTable&)> change;
};

class ContactPositionsTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ContactPositionsTest, EveryIdGivesItsPositionInTheTableAsItIsNow) {
    ContactTable table = fiveContacts();
    // Made once, before the change, and used again after it, so positions taken from the old table
    // must not show in later answers.
    ContactPositions positions(table);
    // One lookup before the change, so that what the first pass saw is in use.
    EXPECT_EQ(positions.find(40), 2);
    GetParam().change(table);
    // 10 to 50 are the ids at the start, 60 and 70 come in only through some of the changes, and
    // -1 is in no table. An id the table lacks must give -1.
    for (const std::int32_t id : {10, 20, 30, 40, 50, 60, 70, -1}) {
        EXPECT_EQ(positions.find(id), walkedPosition(table, id)) << "id " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ContactPositionsTest,
    ::testing::Values(ChangeCase{"Unchanged", [](ContactTable&) {}},
                      ChangeCase{"FirstErased", [](ContactTable& table) { table.erase(0); }},
                      ChangeCase{"MiddleErased", [](ContactTable& table) { table.erase(2); }},
                      ChangeCase{"Added",
                                 [](ContactTable& table) {
                                     table.push_back({60, "Flo", "Hu", "6"});
                                 }},
                      ChangeCase{"ReplacedByAnotherId",
                                 [](ContactTable& table) {
                                     // The size stays five while id 10 gives way to 70 at position
                                     // 1, so the size alone does not tell of this change.
                                     table.replace(1, {70, "Gus", "Ito", "7"});
                                 }},
                      ChangeCase{"ErasedThenAdded",
                                 [](ContactTable& table) {
                                     // Five contacts again, but position 4 now holds 60, and 30
                                     // must no longer be found.
                                     table.erase(4);
                                     table.push_back({60, "Flo", "Hu", "6"});
                                 }},
                      ChangeCase{"RenamedThenSorted",
                                 [](ContactTable& table) {
                                     // Ann becomes Zed so that the sort has something to move: 50
                                     // goes from position 0 to 4 and the others move up one.
                                     table.replace(0, {50, "Zed", "Lee", "1"});
                                     table.sortByFirstName();
                                 }},
                      ChangeCase{"MovedLast", [](ContactTable& table) { table.move(0, 4); }},
                      ChangeCase{"Emptied", [](ContactTable& table) { table.clear(); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& named) {
        // GoogleTest makes this part of the test's name, so each case needs its own name, of
        // letters and digits without spaces.
        return std::string(named.param.name);
    });

// Id 5 is at positions 0 and 2, and the later contact must not take the place of the first.
TEST(ContactPositionsOfRepeatedIds, TheFirstContactWithTheIdIsFound) {
    const ContactTable table = {{5, "A", "A", "1"}, {7, "B", "B", "2"}, {5, "C", "C", "3"}};
    ContactPositions positions(table);
    EXPECT_EQ(positions.find(5), 0);
    EXPECT_EQ(positions.find(7), 1);
}

}  // namespace
