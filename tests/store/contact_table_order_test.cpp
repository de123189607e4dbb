// The table's sort by first name against a plain stable sort of the same contacts: names
// that agree in their first eight bytes, differ only in length or after a zero byte, lie
// beyond 255 bytes or hold "|" (kept apart), and equal names whose order must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/contact_table.h"
#include "store_test_values.h"

using store_test::firstNameBefore;

namespace {

// The table made of `sortedFront` contacts already in order, then the rest as they come:
// sorting it must give what a stable sort of the whole list gives.
void expectSortedAsStableSort(std::vector<Contact> list, std::size_t sortedFront,
                              const std::string& what) {
    sortedFront = std::min(sortedFront, list.size());
    std::stable_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(sortedFront),
                     firstNameBefore);
    ContactTable table = ContactTable::fromList(list);
    std::vector<Contact> expected = list;
    std::stable_sort(expected.begin(), expected.end(), firstNameBefore);
    table.sortByFirstName();
    EXPECT_TRUE(table.knownSorted());
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(table.contactAt(i), expected[i])
            << what << ", " << sortedFront << " in order before the rest, at " << i;
    }
}

std::vector<Contact> namesThatAgreeLong() {
    const std::vector<std::string> names = {"Alexandra",
                                            "Alexandr",
                                            "Alexander",
                                            "Alexandra",
                                            "Alexandrb",
                                            "Alexandr",
                                            "Ab",
                                            std::string("Ab\0", 3),
                                            std::string("Ab\0a", 4),
                                            "A",
                                            "",
                                            "Zed",
                                            "\xC3\x84ngel",
                                            "zed",
                                            "Alexandra" + std::string(300, 'x'),
                                            "Alexandra" + std::string(300, 'w'),
                                            "Alex|andra",
                                            "Alex|and",
                                            "Abcdefgh",
                                            "Abcdefgh",
                                            "Abcdefghi",
                                            "Abcdefg",
                                            "Ab",
                                            "Alexandra"};
    std::vector<Contact> list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list.push_back({static_cast<std::int32_t>(i), names[i], "Last", std::to_string(i)});
    }
    return list;
}

TEST(ContactTableOrder, NamesThatAgreeInTheirFirstBytes) {
    std::vector<Contact> list = namesThatAgreeLong();
    std::mt19937 random(7);
    for (const std::size_t front : {std::size_t{0}, std::size_t{1}, list.size() / 2, list.size()}) {
        expectSortedAsStableSort(list, front, "as listed");
        std::shuffle(list.begin(), list.end(), random);
        expectSortedAsStableSort(list, front, "shuffled");
    }
}

// Many contacts over a small alphabet, so that names repeat, share prefixes across the
// eighth byte and fill the same first-two-byte piles; names kept apart among them.
TEST(ContactTableOrder, RandomNamesOverASmallAlphabet) {
    std::mt19937 random(20261226);
    const std::string alphabet = std::string("Aab\xC3", 4) + std::string(1, '\0');
    for (int round = 0; round < 20; ++round) {
        std::vector<Contact> list;
        const std::size_t count = 1 + random() % 3000;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name(random() % 12, 'A');
            for (char& c : name) {
                c = alphabet[random() % alphabet.size()];
            }
            if (random() % 50 == 0) {
                name += std::string(256, 'a');
            } else if (random() % 50 == 0) {
                name += "|";
            }
            list.push_back({static_cast<std::int32_t>(i), name, "L", "1"});
        }
        expectSortedAsStableSort(list, random() % (count + 1), "round " + std::to_string(round));
    }
}

// Large enough that the piles are sorted, and the tail merged with the front in order, by
// several threads, each a stretch of them: many piles of a few names each, and a few piles
// of many.
TEST(ContactTableOrder, LargeTablesSortedSideBySide) {
    std::mt19937 random(1226);
    for (const std::string& alphabet : {std::string("abcdefghijklmnopqrstuvwxyz"),
                                        std::string("Aab\xC3", 4) + std::string(1, '\0')}) {
        std::vector<Contact> list;
        for (std::size_t i = 0; i < 200000; ++i) {
            std::string name(1 + random() % 10, 'A');
            for (char& c : name) {
                c = alphabet[random() % alphabet.size()];
            }
            list.push_back({static_cast<std::int32_t>(i), name, "L", "1"});
        }
        // No front in order, a front and a longer tail, and a long front with a short
        // tail, so that the merge is cut in stretches that end in either.
        for (const std::size_t front : {std::size_t{0}, std::size_t{50000}, std::size_t{199000}}) {
            expectSortedAsStableSort(list, front,
                                     "over " + std::to_string(alphabet.size()) + " letters");
        }
    }
}

}  // namespace
