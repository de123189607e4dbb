// The search line narrowing the table as it is typed, and the command menu following what
// the table shows.
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

// In file order, which the table keeps: not sorted, since nothing has been saved.
const Person ZOE{"Zoe", "Johnson", "0755000005"};
const Person JOHN{"John", "Smith", "0711000001"};
const Person SAM{"Sam", "Doe", "0777000007"};
const Person AMY{"Amy", "JONES", "0722000002"};
const Person MAJOR{"Major", "Tom", "0733000003"};
const Person JO12{"Jo12", "Jo", "0766000006"};  // first and last name both hold "jo"
const Person BOB{"Bob", "Marsh", "0744120004"};
const Person RAJ{"Raj", "Patel", "0788000008"};
const std::vector<Person> EVERYONE = {ZOE, JOHN, SAM, AMY, MAJOR, JO12, BOB, RAJ};

struct SearchStep {
    std::string keys;
    std::string search;         // the search text afterwards
    std::vector<Person> shown;  // the table afterwards
    int highlightRow;
};

const SearchStep SEARCH_STEPS[] = {
    {"j", "j", {ZOE, JOHN, AMY, MAJOR, JO12, RAJ}, 2},
    // Upper case in a field matches, and so does a match inside a word; a contact
    // matching in two fields is listed once.
    {"o", "jo", {ZOE, JOHN, AMY, MAJOR, JO12}, 2},
    {DOWN_ARROW, "jo", {ZOE, JOHN, AMY, MAJOR, JO12}, 3},
    {DOWN_ARROW, "jo", {ZOE, JOHN, AMY, MAJOR, JO12}, 4},
    // One match left: the selection (third row) is off the page, so the first row is
    // highlighted.
    {"n", "jon", {AMY}, 2},
    // Backspace widens again, from the whole list; the selection is back on its row.
    {BACKSPACE, "jo", {ZOE, JOHN, AMY, MAJOR, JO12}, 4},
    {BACKSPACE, "j", {ZOE, JOHN, AMY, MAJOR, JO12, RAJ}, 4},
    {BACKSPACE, "", EVERYONE, 4},
    // Digits are looked for in the names as well as in the mobile numbers.
    {"1", "1", {JOHN, JO12, BOB}, 4},
    {"2", "12", {JO12, BOB}, 2},
    {BACKSPACE + std::string(BACKSPACE) + "zz", "zz", {}, 2},
    {BACKSPACE, "z", {ZOE}, 2},
    {BACKSPACE, "", EVERYONE, 4},
};

TEST_F(ContactBookTest, TypingNarrowsTheTableAndBackspaceWidensIt) {
    writeContacts(EVERYONE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({EVERYONE, 0, FIRST_LIST_ROW, ""})));
    for (const SearchStep& step : SEARCH_STEPS) {
        SCOPED_TRACE("keys " + escapeBytes(step.keys) + ", search \"" + step.search + "\"");
        press(step.keys);
        ASSERT_TRUE(
            screenShows(*terminal, mainScreen({step.shown, 0, step.highlightRow, step.search})));
    }
}

// Rows whose long names push their mobiles past the 60 columns of the table (to columns 70
// and 61) are drawn over by a shorter row, or blanked, as the search changes: nothing of
// them is left.
TEST_F(ContactBookTest, ALongNamesTailIsGoneAfterASearch) {
    const Person amy{"Amy", "Lee", "0700"};
    const Person longName{"Hubertus-Ingen-Wittelsbach-Habsburg", "Von", "0701234567890123"};
    const Person kim{"Kim", "Wu", "0702"};
    const Person longTwo{"Wilhelina-Charlotte-Frederika", "Oz", "0703555555555"};
    const std::vector<Person> people = {amy, longName, kim, longTwo};
    writeContacts(people);
    TerminalOptions options;
    options.cols = 80;
    options.rows = 24;
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    // Kim's row over the first long name, blank rows over Kim's and the second long name.
    press("m");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{amy, kim}, 0, FIRST_LIST_ROW, "m"})));
    press(BACKSPACE);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("mz");  // the notice over rows that all held text
    EXPECT_TRUE(screenShows(*terminal, mainScreen({{}, 0, FIRST_LIST_ROW, "mz"})));
}

// 25 contacts First01 ... First25; "1" is held by 01, 10 to 19 and 21 (two pages), "12"
// by 12 alone.
TEST_F(ContactBookTest, SearchLeavingFewerPagesShowsTheLastAndDelAsksAboutItsFirstRow) {
    const std::vector<Person> people = numberedPeople(25);
    auto numbers = [&people](std::vector<int> wanted) {
        std::vector<Person> shown;
        for (int number : wanted) {
            shown.push_back(people[static_cast<std::size_t>(number - 1)]);
        }
        return shown;
    };
    const std::vector<Person> ones = numbers({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21});
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("\x1b[D");  // Left from the first page: the third
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 2, 2, ""})));
    press("1");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({ones, 1, 2, "1"})));
    press("2");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({numbers({12}), 0, 2, "12"})));
    // The page is only ever lowered: widening again stays on the first page.
    press(BACKSPACE);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({ones, 0, 2, "1"})));
    press(RIGHT_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({ones, 1, 2, "1"})));
    press(DOWN_ARROW);  // the selection, still on the first contact, comes to row 3
    ASSERT_TRUE(screenShows(*terminal, mainScreen({ones, 1, 3, "1"})));
    // One page left: the selection (the twelfth match) is off it, the first row is
    // highlighted and is the one Del asks about.
    press("2");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({numbers({12}), 0, 2, "12"})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[11])));
    press(ESC);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({numbers({12}), 0, 2, "12"})));
}

// A search that matches nothing: the notice, and a menu without Edit and Delete although
// contacts exist. Ctrl+E and Del then do nothing; Backspace brings everything back.
TEST_F(ContactBookTest, SearchMatchingNothingHidesEditAndDelete) {
    const std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("x");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{}, 0, FIRST_LIST_ROW, "x"})));
    // A form would leave key mode and a question would drop the letter.
    press(std::string(CTRL_E) + DEL + "S" + "y");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{}, 0, FIRST_LIST_ROW, "xy"})));
    press(std::string(BACKSPACE) + BACKSPACE);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
}

// The menu rows are blanked over half the window's width, whatever stood there, and the
// menu lines are written over them: 16 columns each, blanks included.
struct MenuWidth {
    int cols;
    int blanked;  // columns blanked on each menu row
};

void PrintTo(const MenuWidth& width, std::ostream* out) {
    *out << width.cols << " columns";
}

class MenuRowsTest : public ContactBookTestWith<MenuWidth> {};

TEST_P(MenuRowsTest, RowsAreBlankedOverHalfTheWidthAndTheMenuFollowsTheTable) {
    const MenuWidth width = GetParam();
    const std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    TerminalOptions options;
    options.cols = width.cols;
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));

    const std::string junk(static_cast<std::size_t>(width.cols), '#');
    const std::string kept(static_cast<std::size_t>(width.cols - width.blanked), '#');
    // Another program's output, which leaves the cursor where it found it (DECSC, DECRC):
    // the rest of a frame that has not all come in yet still goes where the program put it.
    auto scribble = [&] {
        std::string bytes =
            "\x1b"
            "7";
        for (int row = 18; row <= 21; ++row) {
            bytes += "\x1b[" + std::to_string(row + 1) + ";1H" + junk;
        }
        terminal->feedScreen(bytes +
                             "\x1b"
                             "8");
    };
    auto menuRows = [&](std::vector<std::string> lines) {
        ScreenChecks checks = {rowIs(17, dashes())};
        lines.resize(4);
        for (int i = 0; i < 4; ++i) {
            checks.push_back(rowIs(18 + i, padded(lines[static_cast<std::size_t>(i)],
                                                  static_cast<std::size_t>(width.blanked)) +
                                               kept));
        }
        return checks;
    };

    // Every mobile holds "07": the table keeps all three.
    scribble();
    press("0");
    ASSERT_TRUE(screenShows(*terminal, menuRows({"- Add    Ctrl+N ", "- Edit   Ctrl+E ",
                                                 "- Delete Del    ", "- Exit   Ctrl+Q "})));
    // Nothing matches: Edit and Delete go, and the old Delete and Exit lines with them.
    press("x");
    ASSERT_TRUE(screenShows(*terminal, menuRows({"- Add    Ctrl+N ", "- Exit   Ctrl+Q "})));
    scribble();
    press(BACKSPACE);
    EXPECT_TRUE(screenShows(*terminal, menuRows({"- Add    Ctrl+N ", "- Edit   Ctrl+E ",
                                                 "- Delete Del    ", "- Exit   Ctrl+Q "})));
}

INSTANTIATE_TEST_SUITE_P(Widths, MenuRowsTest,
                         ::testing::Values(MenuWidth{100, 50}, MenuWidth{81, 40}),
                         [](const auto& test) { return std::to_string(test.param.cols); });

}  // namespace
}  // namespace e2e
