// The contact table's surface: what it gives out is a copy that cannot be mistaken for the
// contact kept, and lists go in and out only by name.
#include "store/contact_table.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// Each holds when the expression compiles for `Table`. std::vector<Contact> shows that the
// expressions themselves are sound: they compile where a reference is given out.
template <typename Table>
constexpr bool indexedFieldAssigns = requires(Table t) {
    t[0].firstName = "Bob";
};
template <typename Table>
constexpr bool contactAtFieldAssigns = requires(Table t) {
    t.contactAt(0).firstName = "Bob";
};
template <typename Table>
constexpr bool iteratedFieldAssigns = requires(Table t) {
    (*t.begin()).firstName = "Bob";
};
template <typename From, typename To>
constexpr bool convertsImplicitly = requires(From from, void (*take)(To)) {
    take(from);
};
template <typename From, typename To>
constexpr bool assignsImplicitly = requires(From from, To to) {
    to = from;
};

static_assert(indexedFieldAssigns<std::vector<Contact>>);
static_assert(iteratedFieldAssigns<std::vector<Contact>>);
static_assert(!indexedFieldAssigns<ContactTable>, "t[0] would change a copy");
static_assert(!contactAtFieldAssigns<ContactTable>, "contactAt gives a const copy");
static_assert(!iteratedFieldAssigns<ContactTable>, "an iterator gives a const copy");

static_assert(convertsImplicitly<std::vector<Contact>, std::vector<Contact>>);
static_assert(!convertsImplicitly<std::vector<Contact>, ContactTable>, "use fromList");
static_assert(!convertsImplicitly<ContactTable, std::vector<Contact>>, "use toList");
static_assert(!assignsImplicitly<std::vector<Contact>, ContactTable>, "use fromList");
static_assert(!assignsImplicitly<ContactTable, std::vector<Contact>>, "use toList");
static_assert(!std::is_constructible_v<ContactTable, std::vector<Contact>>);
static_assert(!std::is_constructible_v<std::vector<Contact>, ContactTable>);

// Contacts of every way the table keeps texts: one run, texts too long for it, a text
// holding "|", empty texts, and ids at both ends of their range.
std::vector<Contact> everyKind() {
    return {
        {1, "Ann", "Lee", "555-0101"},
        {-2147483647 - 1, std::string(300, 'x'), "Long", "1"},
        {2147483647, "Bar|ry", "O|Neil", "2|3"},
        {0, "", "", ""},
        {42, "Zed", std::string(256, 'y'), std::string(255, '9')},
    };
}

TEST(ContactTable, AListGoesInAndComesOutAsItWas) {
    const std::vector<Contact> list = everyKind();
    const ContactTable table = ContactTable::fromList(list);
    ASSERT_EQ(table.size(), list.size());
    EXPECT_EQ(table.toList(), list);
    EXPECT_TRUE(table == list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.contactAt(i), list[i]);
        EXPECT_EQ(table.id(i), list[i].id);
        EXPECT_EQ(table.firstName(i), list[i].firstName);
        EXPECT_EQ(table.lastName(i), list[i].lastName);
        EXPECT_EQ(table.mobile(i), list[i].mobile);
    }
    std::vector<Contact> iterated;
    for (const Contact& contact : table) {
        iterated.push_back(contact);
    }
    EXPECT_EQ(iterated, list);
}

TEST(ContactTable, ACopyTakenOutChangesNothingInTheTable) {
    const ContactTable table = ContactTable::fromList(everyKind());
    Contact taken = table.contactAt(0);
    taken.firstName = "Bob";
    EXPECT_EQ(table.firstName(0), "Ann");
    std::vector<Contact> list = table.toList();
    list[2].mobile = "changed";
    EXPECT_EQ(table.mobile(2), "2|3");
}

TEST(ContactTable, AnEmptyListGivesAnEmptyTable) {
    const ContactTable table = ContactTable::fromList({});
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.toList().empty());
    EXPECT_EQ(table.begin(), table.end());
}

}  // namespace

namespace {

// Appending copies every kind of contact with its id; erasing many at once keeps the rest in
// order, whichever places go.
TEST(ContactTable, AppendsATableAndErasesManyPlacesAtOnce) {
    ContactTable table = ContactTable::fromList({{7, "Bo", "Ek", "1"}});
    table.append(ContactTable::fromList(everyKind()));
    std::vector<Contact> expected = {{7, "Bo", "Ek", "1"}};
    for (const Contact& contact : everyKind()) {
        expected.push_back(contact);
    }
    EXPECT_EQ(table, expected);
    table.eraseEach({0, 2, 5});
    EXPECT_EQ(table, (std::vector<Contact>{expected[1], expected[3], expected[4]}));
    table.eraseEach({});
    EXPECT_EQ(table.size(), 3u);

    // Given up, into tables with and without texts of their own: the texts move or are
    // copied, and the contacts come out the same either way.
    ContactTable loaded;
    loaded.adoptLoadedBytes(LargeBytes::copyOf("7|Bo|Ek|1\r\n"));
    const std::string_view bytes = loaded.loadedBytes();
    loaded.appendLoaded(7, bytes.substr(2, 2), bytes.substr(5, 2), bytes.substr(8, 1));
    ContactTable given = ContactTable::fromList(everyKind());
    given.append(ContactTable::fromList({{9, "Cy", "Fu", "2"}}));
    loaded.append(std::move(given));
    EXPECT_TRUE(given.empty());
    std::vector<Contact> moved = {{7, "Bo", "Ek", "1"}};
    for (const Contact& contact : everyKind()) {
        moved.push_back(contact);
    }
    moved.push_back({9, "Cy", "Fu", "2"});
    EXPECT_EQ(loaded, moved);
    ContactTable copied = ContactTable::fromList({{7, "Bo", "Ek", "1"}});
    copied.append(ContactTable::fromList(std::vector<Contact>(moved.begin() + 1, moved.end())));
    EXPECT_EQ(copied, moved);
}

// A table given up comes after one that holds texts and long texts of its own, or has room
// kept for texts: the offsets and side-table places it brings are shifted past the ones
// already there, and one given up twice over comes out the same.
TEST(ContactTable, TablesGivenUpComeAfterTextsOfItsOwn) {
    struct Case {
        const char* name;
        std::vector<Contact> own;
        std::size_t roomKept;
    };
    const std::vector<Case> cases = {
        {"every kind", everyKind(), 0},
        {"short texts", {{7, "Bo", "Ek", "1"}, {8, "Di", "Ro", "22"}}, 0},
        {"room kept, nothing yet", {}, 4096},
        {"room kept, every kind", everyKind(), 1 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactTable table = ContactTable::fromList(c.own);
        table.reserveTexts(c.roomKept);
        std::vector<Contact> expected = c.own;
        for (int round = 0; round < 3; ++round) {
            std::vector<Contact> given = everyKind();
            given[1].firstName = std::string(300, static_cast<char>('a' + round));
            given[2].lastName += std::to_string(round);
            given.push_back({100 + round, "Cy" + std::to_string(round), "Fu", "2"});
            table.append(ContactTable::fromList(given));
            expected.insert(expected.end(), given.begin(), given.end());
        }
        ContactTable loadedOnly;
        loadedOnly.adoptLoadedBytes(LargeBytes::copyOf("5|Ed|Om|3\r\n"));
        const std::string_view bytes = loadedOnly.loadedBytes();
        loadedOnly.appendLoaded(5, bytes.substr(2, 2), bytes.substr(5, 2), bytes.substr(8, 1));
        table.append(std::move(loadedOnly));
        expected.push_back({5, "Ed", "Om", "3"});
        table.append(ContactTable());
        EXPECT_EQ(table, expected);
        table.push_back(6, "Fa", "Gu", "4");
        expected.push_back({6, "Fa", "Gu", "4"});
        EXPECT_EQ(table, expected);
    }
}

}  // namespace
