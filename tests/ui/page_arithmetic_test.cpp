// Page arithmetic of the list view over the number of shown contacts and the page shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_filter.h"
#include "test_support.h"
#include "ui/list_view.h"

namespace {

std::vector<std::string> names(int count) {
    return numberedNames(count);
}

// ASSERT_EQ returns from the function it stands in, so this helper must return void. Page and
// selection are written straight into the globals, so values out of range reach the queries as
// given.
void showContacts(int count, int page, int selected) {
    resetProgramState(contactsNamed(names(count)));
    ASSERT_EQ(visibleCount(), count);
    currentPage = page;
    selectedIndex = selected;
}

// The expected size is the count capped at 10, and first is page times that size. Last is the
// smaller of first + size and count, less 1: 11 contacts on page 1 give 10 to min(20, 11) - 1 =
// 10. A page past the end, or an empty list, has first greater than last; 9 contacts on page 2
// give 18 and 8.
struct PageCase {
    int count;
    int page;
    int pageSize;
    int pageCount;
    int first;
    int last;
};

TEST(PageArithmetic, PagesOfTheShownContacts) {
    const PageCase cases[] = {
        {0, 0, 0, 1, 0, -1},  {0, 1, 0, 1, 0, -1},    {0, 2, 0, 1, 0, -1},
        {1, 0, 1, 1, 0, 0},   {1, 1, 1, 1, 1, 0},     {1, 2, 1, 1, 2, 0},
        {9, 0, 9, 1, 0, 8},   {9, 1, 9, 1, 9, 8},     {9, 2, 9, 1, 18, 8},
        {10, 0, 10, 1, 0, 9}, {10, 1, 10, 1, 10, 9},  {10, 2, 10, 1, 20, 9},
        {11, 0, 10, 2, 0, 9}, {11, 1, 10, 2, 10, 10}, {11, 2, 10, 2, 20, 10},
        {20, 0, 10, 2, 0, 9}, {20, 1, 10, 2, 10, 19}, {20, 2, 10, 2, 20, 19},
        {21, 0, 10, 3, 0, 9}, {21, 1, 10, 3, 10, 19}, {21, 2, 10, 3, 20, 20},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " contacts, page " + std::to_string(c.page));
        showContacts(c.count, c.page, 0);
        EXPECT_EQ(pageSize(), c.pageSize);
        EXPECT_EQ(pageCount(), c.pageCount);
        EXPECT_EQ(firstIndexOnPage(), c.first);
        EXPECT_EQ(lastIndexOnPage(), c.last);
    }
}

TEST(PageArithmetic, PageCountGrowsEveryTenContacts) {
    for (int count = 0; count <= 105; ++count) {
        SCOPED_TRACE(count);
        showContacts(count, 0, 0);
        // Adding 9 rounds the division up: 10 gives 1 and 11 gives 2. Zero would give 0, but an
        // empty list still counts as one page.
        EXPECT_EQ(pageCount(), count == 0 ? 1 : (count + 9) / 10);
    }
}

// The selected index counts through all shown contacts, not from the top of the page: with 11
// contacts, index 10 is on page 1 and index 9 is not.
struct SelectionCase {
    int count;
    int page;
    int selected;
    bool onPage;
};

TEST(PageArithmetic, SelectionOnPage) {
    const SelectionCase cases[] = {
        {0, 0, 0, false},   {0, 0, -1, false},  // nothing is shown
        {1, 0, 0, true},    {1, 0, -1, false},  {1, 0, 1, false},     {9, 0, 8, true},
        {9, 0, 9, false},   {10, 0, 0, true},   {10, 0, 9, true},     {10, 0, 10, false},
        {11, 0, 9, true},   {11, 0, 10, false}, {11, 0, -1, false},   {11, 1, 10, true},
        {11, 1, 9, false},  {11, 1, 11, false}, {20, 1, 10, true},    {20, 1, 19, true},
        {20, 1, 20, false}, {21, 1, 9, false},  {21, 1, 20, false},   {21, 2, 20, true},
        {21, 2, 21, false}, {21, 2, 19, false}, {21, 0, 1000, false},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " contacts, page " + std::to_string(c.page) +
                     ", selected " + std::to_string(c.selected));
        showContacts(c.count, c.page, c.selected);
        EXPECT_EQ(isSelectionOnPage(), c.onPage);
    }
}

TEST(PageArithmetic, QueriesFollowTheCurrentFilter) {
    resetProgramState(contactsNamed(names(25)));
    currentPage = 2;
    EXPECT_EQ(lastIndexOnPage(), 24);
    // The filter leaves the current page at 2, so first is still 2 * 10 = 20 while last falls to
    // 9, which makes the page empty.
    rebuildVisibleContacts("n10");  // N100 to N109
    ASSERT_EQ(visibleCount(), 10);
    EXPECT_EQ(pageCount(), 1);
    EXPECT_EQ(firstIndexOnPage(), 20);
    EXPECT_EQ(lastIndexOnPage(), 9);
}

}  // namespace
