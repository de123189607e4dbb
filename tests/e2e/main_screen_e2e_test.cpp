// The main screen in a real terminal: layout, highlight, page bar, the keys that move the
// selection and turn pages, and the search line.
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"

namespace e2e {
namespace {

TEST_F(ContactBookTest, EmptyFileShowsTheNoticeTheShortMenuAndTheBanner) {
    dir.writeFile(CONTACTS_FILE, "");
    start();
    EXPECT_TRUE(screenShows(*terminal, mainScreen({})));
}

// ---------------------------------------------------------------------------------------
// Keys that move the highlight and turn pages. Every step must change what the screen
// shows, so that waiting for its picture cannot pass before the program has acted on it.

struct KeyStep {
    std::string keys;
    int page;          // 0-based page shown afterwards
    int highlightRow;  // screen row of the highlight afterwards
};

struct KeyWalk {
    std::string name;
    int contacts;
    std::vector<KeyStep> steps;
};

const std::string UP = "\x1b[A";
const std::string DOWN = "\x1b[B";
const std::string RIGHT = "\x1b[C";
const std::string LEFT = "\x1b[D";

const KeyWalk KEY_WALKS[] = {
    {"UpAndDownWrapOnAFullPage",
     10,
     {
         {UP, 0, 11},
         {DOWN, 0, 2},
         {DOWN, 0, 3},
         {"\x1bOB", 0, 4},  // SS3 forms of the arrows
         {"\x1bOA", 0, 3},
         {"H", 0, 2},  // capital H and P act as Up and Down
         {"H", 0, 11},
         {"P", 0, 2},
         {"P", 0, 3},
         {"\x1b[1;5A", 0, 2},  // Ctrl+Up and Ctrl+Down act as Up and Down
         {"\x1b[1;5A", 0, 11},
         {"\x1b[1;5B", 0, 2},
     }},
    {"UpAndDownWrapOnAShortPage",
     4,
     {
         {UP, 0, 5},
         {DOWN, 0, 2},
         {"P", 0, 3},
         {"P", 0, 4},
         {"P", 0, 5},
         {"P", 0, 2},
     }},
    {"LeftAndRightDoNothingOnASinglePage",
     10,
     {
         {RIGHT + DOWN, 0, 3},
         {LEFT + DOWN, 0, 4},
         {"M" + DOWN, 0, 5},
         {"K" + UP, 0, 4},
     }},
    {"ElevenContactsTurnAndWrap",
     11,
     {
         {RIGHT, 1, 2},  // the second page holds the eleventh contact alone
         {RIGHT, 0, 2},  // past the last page: the first
         {LEFT, 1, 2},   // before the first page: the last
         {LEFT, 0, 2},
         {"M", 1, 2},  // capital M and K act as Right and Left
         {"K", 0, 2},
         {"\x1bOC", 1, 2},
         {"\x1bOD", 0, 2},
         {DOWN, 0, 3},
         {RIGHT, 1, 2},  // the selection is not on this page: its first row is highlighted
         {LEFT, 0, 3},   // back on the selection's page, the selection is highlighted again
     }},
    {"TwentyOneContactsTurnAndWrap",
     21,
     {
         {LEFT, 2, 2},         // before the first page: the third, holding the 21st contact alone
         {LEFT, 1, 2},         // the selection (first contact) is off this page
         {RIGHT, 2, 2},        // forward again
         {RIGHT, 0, 2},        // past the last page: the first
         {RIGHT, 1, 2},        // and on to the second
         {DOWN, 1, 3},         // off the selection's page Down goes to the page's second row
         {DOWN, 1, 4},         // now on the page, Down steps on
         {UP, 1, 3},           // and Up steps back
         {RIGHT, 2, 2},        // the selection is off the third page
         {LEFT, 1, 3},         // back on the second it is highlighted again
         {LEFT, 0, 2},         // the first page
         {RIGHT, 1, 3},        // the second page, selection highlighted
         {"K", 0, 2},          // capital K and M turn pages like Left and Right
         {"M", 1, 3},          // the second page again
         {"M", 2, 2},          // the third
         {"M", 0, 2},          // past the last page: the first
         {"M", 1, 3},          // the second
         {"\x1b[1;5D", 0, 2},  // Ctrl+Left and Ctrl+Right turn pages too
         {"\x1b[1;5C", 1, 3},
     }},
    {"UpOffTheSelectionsPageGoesToThePagesLastRow",
     21,
     {
         {RIGHT, 1, 2},
         {UP, 1, 11},
         {LEFT, 0, 2},
         {RIGHT, 1, 11},
     }},
};

void PrintTo(const KeyWalk& walk, std::ostream* out) {
    *out << walk.name;
}

class KeyWalkTest : public ContactBookTestWith<KeyWalk> {};

TEST_P(KeyWalkTest, HighlightAndPageFollowTheKeys) {
    const KeyWalk& walk = GetParam();
    std::vector<Person> people = numberedPeople(walk.contacts);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    KeyStep before{"", 0, FIRST_LIST_ROW};
    for (std::size_t i = 0; i < walk.steps.size(); ++i) {
        const KeyStep& step = walk.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": keys " + escapeBytes(step.keys));
        ASSERT_FALSE(step.page == before.page && step.highlightRow == before.highlightRow)
            << "this step would not change the screen";
        press(step.keys);
        ASSERT_TRUE(screenShows(*terminal, mainScreen({people, step.page, step.highlightRow, ""})));
        before = step;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWalkTest, ::testing::ValuesIn(KEY_WALKS),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------
// The search line grows with lower-case letters and digits and shrinks with Backspace.
// Over an empty list, so that the table does not depend on what the text matches.

struct SearchStep {
    std::string keys;
    std::string search;  // the search text afterwards
};

const SearchStep SEARCH_STEPS[] = {
    {"a", "a"},
    {"b", "ab"},
    {"1", "ab1"},
    {"\x7f", "ab"},  // Backspace as the terminal sends it
    {"z9", "abz9"},
    {"\x08", "abz"},                           // Backspace as Ctrl+H
    {"\x1b[1;5A" + std::string("c"), "abzc"},  // a modified arrow puts nothing in
    {"HPKMS" + std::string("d"), "abzcd"},     // capital letters never enter the text
    {"\x1b[3~\x1bOP\x1b[H\x1b[5~" + std::string("e"), "abzcde"},  // Del, F1, Home, PgUp
    {"\x05" + std::string("f"), "abzcdef"},                       // Ctrl+E acts only on a contact
    {"!- ." + std::string("g"), "abzcdefg"},
    {"\x7f\x7f\x7f\x7f\x7f\x7f\x7f", "a"},
    {"\x7f", ""},
    {"\x7f" + std::string("0"), "0"},  // Backspace on an empty text changes nothing
};

TEST_F(ContactBookTest, SearchLineGrowsAndShrinks) {
    dir.writeFile(CONTACTS_FILE, "");
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({})));
    for (const SearchStep& step : SEARCH_STEPS) {
        SCOPED_TRACE("keys " + escapeBytes(step.keys));
        press(step.keys);
        ASSERT_TRUE(screenShows(*terminal, mainScreen({{}, 0, FIRST_LIST_ROW, step.search})));
    }
}

// ---------------------------------------------------------------------------------------

TEST_F(ContactBookTest, LongFieldRunsOnWithoutWrappingOntoTheNextRow) {
    // 150 + 20 + 20 columns: 90 more than the window holds.
    const Person longOne{std::string(150, 'w'), "Long", "0700000001"};
    const Person next{"Bob", "Marsh", "0700000002"};
    writeContacts({longOne, next});
    start();
    // The row is cut at the edge: the last column shows the hundredth "w", which belongs
    // there, and nothing reaches row 3.
    EXPECT_TRUE(screenShows(*terminal, {
                                           rowIs(2, std::string(100, 'w')),
                                           rowIs(3, tableRow(next)),
                                           rowsBlank(4, 12),
                                           rowIs(PAGE_BAR_ROW, "| 1 |"),
                                           rowIs(SEARCH_RULE_ROW, dashes()),
                                           rowIs(SEARCH_TEXT_ROW, "Search For :"),
                                       }));
}

TEST_F(ContactBookTest, ResizeRedrawsTheMainScreenFromAClearedScreen) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("P");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    ASSERT_TRUE(terminal->waitForKeyMode());
    // Something else wrote on a row the main screen never draws on; a fresh entry clears it.
    terminal->feedScreen("\x1b[24;1Hleft over");
    ASSERT_EQ(terminal->rowText(23), "left over");
    terminal->resize(45, 120);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// ---------------------------------------------------------------------------------------
// Keys whose bytes come in two parts, and sequences cut short by another key.

struct SplitKey {
    std::string name;
    std::string first;
    std::string second;
    int highlightRow;  // after the key, on the first page of three contacts
    int rowAfterDown;  // after one more Down
};

void PrintTo(const SplitKey& key, std::ostream* out) {
    *out << key.name;
}

class SplitKeyTest : public ContactBookTestWith<SplitKey> {};

TEST_P(SplitKeyTest, BytesAFewMillisecondsApartAreStillOneKey) {
    const SplitKey& key = GetParam();
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    ASSERT_TRUE(terminal->sendKeysApart(key.first, key.second, 15ms));
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, key.highlightRow, ""})));
    // Nothing of the key is left over to act later.
    press(DOWN);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, key.rowAfterDown, ""})));
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitKeyTest,
                         ::testing::Values(SplitKey{"DownAfterEsc", "\x1b", "[B", 3, 4},
                                           SplitKey{"DownAfterTheBracket", "\x1b[", "B", 3, 4},
                                           SplitKey{"CtrlDownInTheModifier", "\x1b[1;", "5B", 3, 4},
                                           SplitKey{"UpAfterEsc", "\x1b", "OA", 4, 2}),
                         [](const auto& test) { return test.param.name; });

TEST_F(ContactBookTest, DelInTwoPartsAsksOnce) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    ASSERT_TRUE(terminal->sendKeysApart("\x1b[3", "~", 15ms));
    ASSERT_TRUE(screenShows(*terminal, {rowIs(10, "               Deleting First01 Last01")}));
    press(ENTER);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({{people[1], people[2]}, 0, 2, ""})));
}

TEST_F(ContactBookTest, ASequenceCutShortLosesNoKey) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    // Backspace right after "ESC [" still shortens the search text.
    press("07");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, "07"})));
    press("\x1b[\x7f");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, "0"})));
    // Esc right after "ESC [" still declines the exit.
    press(CTRL_Q);
    ASSERT_TRUE(screenShows(*terminal, exitConfirmation()));
    press("\x1b[\x1b");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, "0"})));
    // Enter right after "ESC [" still confirms a delete.
    press("\x1b[3~");
    ASSERT_TRUE(screenShows(*terminal, {rowIs(10, "               Deleting First01 Last01")}));
    press("\x1b[\r");
    EXPECT_TRUE(screenShows(*terminal, mainScreen({{people[1], people[2]}, 0, 2, "0"})));
}

// An escape sequence far too long to be a key is dropped whole, at once, and the key after
// it acts.
TEST_F(ContactBookTest, AHugeEscapeSequenceIsDroppedAndTheNextKeyActs) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("\x1b[" + std::string(200'000, '1') + "B" + DOWN);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""}), 5s));
    press(DOWN);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, 4, ""})));
}

// ---------------------------------------------------------------------------------------
// Stopped with Ctrl+Z and continued with fg from a shell.

TEST_F(ContactBookTest, AfterCtrlZAndFgTheKeysWorkAsBefore) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    TerminalOptions options;
    options.asJobOfAShell = true;
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DOWN);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));

    press("\x1a");  // Ctrl+Z: the terminal stops the program
    ASSERT_TRUE(terminal->waitFor([&] { return terminal->screenHolds("[job stopped]"); }))
        << terminal->screenDump();
    // While it is stopped, the shell has the terminal as it was before the program.
    EXPECT_TRUE(sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()))
        << describeTerminalSettings(terminal->currentSettings());
    EXPECT_TRUE(terminal->cursorVisible());
    // ... and its own screen: the alternate screen is left.
    EXPECT_FALSE(terminal->onAlternateScreen());
    EXPECT_EQ(terminal->rowText(0), SHELL_LINE) << terminal->screenDump();
    EXPECT_FALSE(terminal->screenHolds("Zelvaro Project")) << terminal->screenDump();

    terminal->typeInLineMode("fg\r");
    // Back in the foreground: single keys without echo, the screen drawn afresh on the
    // alternate screen again.
    ASSERT_TRUE(terminal->waitForKeyMode()) << terminal->screenDump();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    EXPECT_TRUE(terminal->onAlternateScreen());
    EXPECT_EQ(terminal->alternateScreenEntries(), 2);
    press(DOWN);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, 4, ""})));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

}  // namespace
}  // namespace e2e
