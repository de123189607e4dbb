// The main screen's key rules: the search text, the selection and page moves, the target of
// Ctrl+E and Del, and the page clamp.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "console/console.h"
#include "search/search_filter.h"
#include "test_support.h"
#include "ui/list_view.h"

namespace {

std::vector<std::string> names(int count) {
    return numberedNames(count);
}

// The state at the start of a pass: `count` contacts shown, the page and selection given.
void startPass(int count, int page, int selected, const std::string& text = "") {
    // The reset comes first, since the assignments below replace the page, selection and text it
    // leaves. They are stored unchecked, so a case can start with a selection of -1 or past the
    // end. Nothing here rebuilds the shown list after the text is set.
    resetProgramState(contactsNamed(names(count)));
    currentPage = page;
    selectedIndex = selected;
    searchText = text;
}

// Lets a failed comparison show a name instead of a bare enum value. Without a default label, a
// compiler that warns about unhandled enumerators points here when an action is added.
const char* actionName(MainScreenAction action) {
    switch (action) {
        case MainScreenAction::None:
            return "None";
        case MainScreenAction::AddContact:
            return "AddContact";
        case MainScreenAction::EditContact:
            return "EditContact";
        case MainScreenAction::DeleteContact:
            return "DeleteContact";
        case MainScreenAction::ConfirmExit:
            return "ConfirmExit";
    }
    return "?";
}

// Typing has to work on an empty list too, so each key is tried with 0 and with 25 contacts. The
// text starts as "x" to show that a key appends: 'a' gives "xa".
TEST(MainScreenKeys, LettersAndDigitsExtendTheSearchText) {
    std::string typable;
    for (char c = 'a'; c <= 'z'; ++c) {
        typable.push_back(c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        typable.push_back(c);
    }
    for (int count : {0, 25}) {
        for (char c : typable) {
            SCOPED_TRACE(std::string(count == 0 ? "no contacts, " : "contacts, ") + c);
            // Selection 12, and page 1 when there are contacts, are not 0, so a key that reset
            // either of them would be noticed.
            startPass(count, count == 0 ? 0 : 1, 12, "x");
            EXPECT_EQ(applyMainScreenKey(c, count > 0), MainScreenAction::None);
            EXPECT_EQ(searchText, std::string("x") + c);
            EXPECT_EQ(currentPage, count == 0 ? 0 : 1);
            EXPECT_EQ(selectedIndex, 12);
        }
    }
    // No length limit.
    startPass(0, 0, 0);
    for (int i = 0; i < 300; ++i) {
        applyMainScreenKey('7', false);
    }
    EXPECT_EQ(searchText, std::string(300, '7'));
}

// One character goes for each key: "jo5" becomes "jo", then "j", then empty.
TEST(MainScreenKeys, BackspaceShortensTheSearchText) {
    for (bool hasContacts : {false, true}) {
        SCOPED_TRACE(hasContacts ? "contacts" : "no contacts");
        startPass(hasContacts ? 25 : 0, 0, 3, "jo5");
        EXPECT_EQ(applyMainScreenKey(KEY_BACKSPACE, hasContacts), MainScreenAction::None);
        EXPECT_EQ(searchText, "jo");
        applyMainScreenKey(KEY_BACKSPACE, hasContacts);
        applyMainScreenKey(KEY_BACKSPACE, hasContacts);
        EXPECT_EQ(searchText, "");
        // The text is already empty here. The key has to check for that, since removing the last
        // character of an empty std::string is undefined.
        EXPECT_EQ(applyMainScreenKey(KEY_BACKSPACE, hasContacts), MainScreenAction::None);
        EXPECT_EQ(searchText, "");
        EXPECT_EQ(selectedIndex, 3);
        EXPECT_EQ(currentPage, 0);
    }
}

// One key and the action it should return. hasContacts is the flag passed with the key and also
// chooses between 25 and 0 contacts.
struct ActionCase {
    int code;
    bool hasContacts;
    MainScreenAction action;
};

// Ctrl+N and Ctrl+Q need no row and act on an empty list as well; Ctrl+E and Del need one to act
// on and give None without it.
TEST(MainScreenKeys, KeysThatOpenDialogs) {
    const ActionCase cases[] = {
        {KEY_CTRL_N, true, MainScreenAction::AddContact},
        {KEY_CTRL_N, false, MainScreenAction::AddContact},
        {KEY_CTRL_Q, true, MainScreenAction::ConfirmExit},
        {KEY_CTRL_Q, false, MainScreenAction::ConfirmExit},
        {KEY_CTRL_E, true, MainScreenAction::EditContact},
        {KEY_CTRL_E, false, MainScreenAction::None},
        {KEY_DEL, true, MainScreenAction::DeleteContact},  // also capital S
        {KEY_DEL, false, MainScreenAction::None},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) +
                     (c.hasContacts ? ", contacts" : ", no contacts"));
        startPass(c.hasContacts ? 25 : 0, c.hasContacts ? 1 : 0, 12, "n1");
        EXPECT_STREQ(actionName(applyMainScreenKey(c.code, c.hasContacts)), actionName(c.action));
        // The key only reports which dialog is wanted; text, selection and page are left for the
        // caller as they were.
        EXPECT_EQ(searchText, "n1");
        EXPECT_EQ(selectedIndex, 12);
        EXPECT_EQ(currentPage, c.hasContacts ? 1 : 0);
    }
}

TEST(MainScreenKeys, EveryOtherCodeChangesNothing) {
    // The codes that have an effect, left out of the sweep below. The arrow and Del codes are the
    // same numbers as the capitals H, P, K, M and S, so those letters need no entry. A code that
    // is given an effect later has to be added here, or the sweep fails on it.
    std::set<int> active = {KEY_BACKSPACE, KEY_CTRL_E, KEY_CTRL_N, KEY_CTRL_Q, KEY_UP,
                            KEY_DOWN,      KEY_LEFT,   KEY_RIGHT,  KEY_DEL};
    for (int c = 'a'; c <= 'z'; ++c) {
        active.insert(c);
    }
    for (int c = '0'; c <= '9'; ++c) {
        active.insert(c);
    }
    // Among them: the prefixes 0 and 224, Enter, Esc, the blank, Ctrl+F, Ctrl+S, the capital
    // letters other than H, K, M, P and S, and the own codes of Home, End, PgUp, PgDn, Ins
    // and the function keys.
    for (bool hasContacts : {false, true}) {
        for (int code = 0; code <= 255; ++code) {
            if (active.count(code) != 0) {
                continue;
            }
            SCOPED_TRACE("code " + std::to_string(code) +
                         (hasContacts ? ", contacts" : ", no contacts"));
            // The text is not empty and the selection is not 0, so a code that typed, erased or
            // moved something would show.
            startPass(hasContacts ? 25 : 0, hasContacts ? 1 : 0, 12, "n1");
            EXPECT_EQ(applyMainScreenKey(code, hasContacts), MainScreenAction::None);
            EXPECT_EQ(searchText, "n1");
            EXPECT_EQ(selectedIndex, 12);
            EXPECT_EQ(currentPage, hasContacts ? 1 : 0);
        }
    }
}

TEST(MainScreenKeys, MovesNeedContactsInThePass) {
    // The pass found the table empty; the key acts on that, whatever the list holds now.
    for (int code :
         {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, int{'H'}, int{'P'}, int{'K'}, int{'M'}}) {
        SCOPED_TRACE("code " + std::to_string(code));
        // 25 contacts are shown while the flag passed says there are none. A handler that asked
        // visibleCount() instead of using its argument would move here and fail.
        startPass(25, 1, 12);
        EXPECT_EQ(applyMainScreenKey(code, false), MainScreenAction::None);
        EXPECT_EQ(selectedIndex, 12);
        EXPECT_EQ(currentPage, 1);
    }
}

// One move: the state before it, the key code, and the page and selection expected after it.
struct MoveCase {
    const char* what;
    int count;
    int page;
    int selected;
    int code;
    int expectedPage;
    int expectedSelected;
};

// Up and Down change the selection alone, Left and Right the page alone. The labels count pages
// from 1 but the page values count from 0: "page 2" of 25 contacts is page 1 with rows 10 to 19,
// so Up from 10 gives 19. A selection of 3 there counts as row 10, so Up gives 19 and Down gives
// 11.
TEST(MainScreenKeys, SelectionAndPageMoves) {
    const MoveCase cases[] = {
        // Up and Down within the page, wrapping at its ends.
        {"up", 5, 0, 2, KEY_UP, 0, 1},
        {"down", 5, 0, 2, KEY_DOWN, 0, 3},
        {"up from the first row", 5, 0, 0, KEY_UP, 0, 4},
        {"down from the last row", 5, 0, 4, KEY_DOWN, 0, 0},
        {"down from the last row of a full page", 10, 0, 9, KEY_DOWN, 0, 0},
        {"up from the first row of page 2", 25, 1, 10, KEY_UP, 1, 19},
        {"down from the last row of page 2", 25, 1, 19, KEY_DOWN, 1, 10},
        {"up on the short last page", 25, 2, 20, KEY_UP, 2, 24},
        {"down on the short last page", 25, 2, 24, KEY_DOWN, 2, 20},
        // The selection off the page: as if it stood on the first row.
        {"up, selection on another page", 25, 1, 3, KEY_UP, 1, 19},
        {"down, selection on another page", 25, 1, 3, KEY_DOWN, 1, 11},
        {"up, selection -1", 25, 0, -1, KEY_UP, 0, 9},
        {"down, selection -1", 25, 0, -1, KEY_DOWN, 0, 1},
        {"down, selection past the end", 25, 2, 30, KEY_DOWN, 2, 21},
        {"up, selection past the end", 5, 0, 5, KEY_UP, 0, 4},
        // A page of one row.
        {"down on a one-row page", 11, 1, 10, KEY_DOWN, 1, 10},
        {"up on a one-row page", 11, 1, 10, KEY_UP, 1, 10},
        {"down on a one-row page, selection off it", 11, 1, 0, KEY_DOWN, 1, 11},
        {"up on a one-row page, selection off it", 11, 1, 0, KEY_UP, 1, 10},
        {"down with one contact, selection off it", 1, 0, 5, KEY_DOWN, 0, 1},
        // Left and Right, wrapping; the selection stays.
        {"right", 25, 1, 3, KEY_RIGHT, 2, 3},
        {"left", 25, 1, 3, KEY_LEFT, 0, 3},
        {"right from the last page", 25, 2, 3, KEY_RIGHT, 0, 3},
        {"left from the first page", 25, 0, 3, KEY_LEFT, 2, 3},
        {"right with two pages", 11, 0, 3, KEY_RIGHT, 1, 3},
        {"right from the second of two", 11, 1, 3, KEY_RIGHT, 0, 3},
        {"left with two pages", 20, 0, 3, KEY_LEFT, 1, 3},
        {"right with one page", 10, 0, 3, KEY_RIGHT, 0, 3},
        {"left with one page", 10, 0, 3, KEY_LEFT, 0, 3},
        {"left with one contact", 1, 0, 0, KEY_LEFT, 0, 0},
        // The second codes as capital letters.
        {"H is up", 25, 1, 12, 'H', 1, 11},
        {"P is down", 25, 1, 12, 'P', 1, 13},
        {"K is left", 25, 1, 12, 'K', 0, 12},
        {"M is right", 25, 1, 12, 'M', 2, 12},
        // The prefixes only redraw.
        {"extended prefix", 25, 1, 12, EXTENDED_KEY_PREFIX, 1, 12},
        {"function prefix", 25, 1, 12, FUNCTION_KEY_PREFIX, 1, 12},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The text "n" shows that a move leaves the search alone, which matters most for the
        // capital letters: they have to move and not be typed.
        startPass(c.count, c.page, c.selected, "n");
        EXPECT_EQ(applyMainScreenKey(c.code, true), MainScreenAction::None);
        EXPECT_EQ(currentPage, c.expectedPage);
        EXPECT_EQ(selectedIndex, c.expectedSelected);
        EXPECT_EQ(searchText, "n");
    }
}

// Walks every page with a mix of both keys. The pattern is Up, Down, Down: on a page with rows 0
// to 9 the first three steps give 9, 0 and 1, which wraps at both ends, and each further three end
// one row lower.
TEST(MainScreenKeys, UpAndDownStayOnThePage) {
    for (int count : {1, 9, 10, 11, 25}) {
        // Rounds up: 9 and 10 contacts make 1 page, 11 make 2 and 25 make 3.
        const int pages = (count + 9) / 10;
        for (int page = 0; page < pages; ++page) {
            // -1 lies on no page, so the first key of each walk enters the page from outside.
            startPass(count, page, -1);
            // The bounds can be read once before the steps, because Up and Down must not change
            // the page; the first assertion in the loop holds them to that.
            const int first = firstIndexOnPage();
            const int last = lastIndexOnPage();
            for (int step = 0; step < 25; ++step) {
                const int code = (step % 3 == 0) ? KEY_UP : KEY_DOWN;
                applyMainScreenKey(code, true);
                SCOPED_TRACE(std::to_string(count) + " contacts, page " + std::to_string(page) +
                             ", step " + std::to_string(step));
                ASSERT_EQ(currentPage, page);
                // A page of one row is left out: with 11 contacts on page 1, Down from outside
                // gives 10 + 1 = 11, which is not on the page. The target checks below still hold
                // there, since the target falls back to row 10.
                if (last > first) {
                    ASSERT_TRUE(isSelectionOnPage());
                }
                ASSERT_GE(targetIndex(), first);
                ASSERT_LE(targetIndex(), last);
            }
        }
    }
}

struct TargetCase {
    const char* what;
    int count;
    int page;
    int selected;
    int target;
};

// The target is the selection while it lies on the page, and otherwise the page's first row. With
// 25 contacts, page 1 and selection 3 give 10; on page 2, which ends at row 24, selection 25 is
// just past the end and gives 20.
TEST(MainScreenKeys, TargetIsTheHighlightedRow) {
    const TargetCase cases[] = {
        {"selection on the page", 25, 1, 12, 12},
        {"selection on an earlier page", 25, 1, 3, 10},
        {"selection on a later page", 25, 0, 22, 0},
        {"selection -1", 25, 1, -1, 10},
        {"selection past the end", 25, 2, 25, 20},
        {"one-row page", 11, 1, 10, 10},
        {"one-row page, selection off it", 11, 1, 11, 10},
        {"short list", 5, 0, 4, 4},
        {"short list, selection past the end", 5, 0, 5, 0},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        startPass(c.count, c.page, c.selected);
        EXPECT_EQ(targetIndex(), c.target);
    }
}

// Turning the page leaves the selection at 3, so the target goes 3, 10, 20 and is 3 again once the
// first page is back.
TEST(MainScreenKeys, PageTurnMovesTheTargetToTheNewPage) {
    startPass(25, 0, 3);
    ASSERT_EQ(targetIndex(), 3);
    applyMainScreenKey(KEY_RIGHT, true);
    EXPECT_EQ(targetIndex(), 10);
    // Del only returns the action, so the target must be the same afterwards for the caller to
    // find the right row.
    EXPECT_EQ(applyMainScreenKey(KEY_DEL, true), MainScreenAction::DeleteContact);
    EXPECT_EQ(targetIndex(), 10);
    EXPECT_EQ(selectedIndex, 3);
    applyMainScreenKey(KEY_RIGHT, true);
    EXPECT_EQ(targetIndex(), 20);
    applyMainScreenKey(KEY_RIGHT, true);  // back round to the page of the selection
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(targetIndex(), 3);
}

// The prefix and the key's own code are taken by separate calls, and the prefix changes nothing.
// KEY_DOWN therefore moves from 12 to 13 just as it does without a prefix before it.
TEST(MainScreenKeys, ArrowKeyTakesTwoPasses) {
    startPass(25, 1, 12);
    EXPECT_EQ(applyMainScreenKey(EXTENDED_KEY_PREFIX, true), MainScreenAction::None);
    EXPECT_EQ(selectedIndex, 12);
    EXPECT_EQ(applyMainScreenKey(KEY_DOWN, true), MainScreenAction::None);
    EXPECT_EQ(selectedIndex, 13);
    EXPECT_EQ(applyMainScreenKey(EXTENDED_KEY_PREFIX, true), MainScreenAction::None);
    EXPECT_EQ(applyMainScreenKey(KEY_DEL, true), MainScreenAction::DeleteContact);
}

struct ClampCase {
    int count;
    int page;
    int clamped;
};

// The highest page is the rounded-up page count less one, and 0 for an empty list: 15 contacts
// allow page 1, 10 only page 0. A page already in range stays, as {25, 0, 0} shows.
TEST(MainScreenKeys, ClampLowersThePageOnly) {
    const ClampCase cases[] = {
        {25, 2, 2}, {25, 3, 2}, {25, 40, 2}, {15, 2, 1}, {11, 1, 1}, {10, 1, 0},
        {5, 2, 0},  {0, 0, 0},  {0, 1, 0},   {25, 0, 0}, {20, 2, 1},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " contacts, page " + std::to_string(c.page));
        startPass(c.count, c.page, 17);
        clampCurrentPage();
        EXPECT_EQ(currentPage, c.clamped);
        // Row 17 does not exist in the lists of 15 contacts or fewer, and the clamp still leaves
        // the selection alone.
        EXPECT_EQ(selectedIndex, 17);
    }
}

TEST(MainScreenKeys, SearchLeavingFewerPagesShowsTheLastPage) {
    // 12 contacts named "Anna..." and 13 others; on page 2 with the 23rd row selected.
    std::vector<std::string> list;
    // Numbers from 10 up all have two digits, so order by name and order of insertion agree:
    // Anna10 to Anna21 are rows 0 to 11, and the Bobs follow.
    for (int i = 0; i < 12; ++i) {
        list.push_back("Anna" + std::to_string(10 + i));
    }
    for (int i = 0; i < 13; ++i) {
        list.push_back("Bob" + std::to_string(10 + i));
    }
    resetProgramState(contactsNamed(list));
    currentPage = 2;
    selectedIndex = 22;
    for (char c : std::string("anna")) {
        applyMainScreenKey(c, true);
    }
    // The rebuild has to come before the clamp, which works from the number of shown contacts.
    // Clamped against the old 25, page 2 would stay and then lie beyond the 12 that are left.
    rebuildVisibleContacts(searchText);
    // ASSERT stops the test here if the filter gives another count, since the page and rows
    // expected below are worked out from 12.
    ASSERT_EQ(visibleCount(), 12);
    clampCurrentPage();
    EXPECT_EQ(currentPage, 1);
    EXPECT_EQ(selectedIndex, 22);
    // Row 22 is past the 12 rows shown, so the target is the first row of page 1: index 10, the
    // eleventh name, Anna20.
    EXPECT_FALSE(isSelectionOnPage());
    EXPECT_EQ(targetIndex(), 10);
    EXPECT_EQ(visibleContact(targetIndex()).firstName, "Anna20");
    // Backspace widens the list again; the page stays where the clamp put it.
    for (int i = 0; i < 4; ++i) {
        // Four keys for the four letters of "anna": the text is empty again, and the rebuild shows
        // all 25.
        applyMainScreenKey(KEY_BACKSPACE, true);
    }
    rebuildVisibleContacts(searchText);
    clampCurrentPage();
    EXPECT_EQ(visibleCount(), 25);
    EXPECT_EQ(currentPage, 1);
}

}  // namespace
