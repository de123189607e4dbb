// Where a form's answer goes on terminals of the smallest sizes and the usual one: a long
// answer runs on down to the row above the last and then scrolls sideways there, with the
// cursor in the cell after what was typed; rows a line no longer takes are blanked; refused
// answers never push the prompt off the screen; a paste is drawn once, not key by key; and
// input longer than one read, or typed after Ctrl+D ended it, is taken as it should be.
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

const std::string HOME_KEY = "\x1b[H";
const std::string END_KEY = "\x1b[F";
const std::string CTRL_D = "\x04";
const std::string PROMPT = "First Name : ";  // 13 columns

const std::vector<Person> THREE = numberedPeople(3);

// Letters a to z over and over, `count` of them.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

struct Size {
    int cols;
    int rows;
};

void PrintTo(const Size& size, std::ostream* out) {
    *out << size.cols << "x" << size.rows;
}

std::string sizeName(const ::testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
}

ScreenCheck nothingScrolled() {
    return [](const Terminal& terminal) -> std::string {
        return terminal.scrolledRows() == 0
                   ? ""
                   : std::to_string(terminal.scrolledRows()) + " rows scrolled off the screen";
    };
}

ScreenChecks with(ScreenChecks checks, const ScreenCheck& more) {
    checks.push_back(more);
    return checks;
}

// The add form open over three contacts at the size.
class FormRowsTest : public ContactBookTestWith<Size> {
  protected:
    void openAddForm() {
        writeContacts(THREE);
        TerminalOptions options;
        options.cols = GetParam().cols;
        options.rows = GetParam().rows;
        start(options);
        ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
        press(CTRL_N);
        ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));
    }

    // Enter, then the other two answers: the file holds the new contact with that first name.
    void finishWithFirstName(const std::string& name) {
        press("\rLee 5\r");
        const Person added{name, "Lee", "5"};
        ASSERT_TRUE(terminal->waitFor([&] {
            return fileHolds(
                dir.readFile(CONTACTS_FILE),
                {{1001, THREE[0]}, {1002, THREE[1]}, {1003, THREE[2]}, {ANY_NEW_ID, added}});
        })) << escapeBytes(dir.readFile(CONTACTS_FILE).value_or(""));
        EXPECT_EQ(terminal->scrolledRows(), 0);
    }
};

TEST_P(FormRowsTest, ALongAnswerStopsAboveTheLastRowAndKeepsTheCursorAfterItsEnd) {
    ASSERT_NO_FATAL_FAILURE(openAddForm());
    const int cols = GetParam().cols;
    const int lastFreeRow = GetParam().rows - 2;
    const std::string name = letters(3000);
    press(name);
    // The rows above the last free one are full; the last free one shows the end of the
    // answer with the cursor in the cell after it, the terminal's last row stays blank.
    const auto firstRow = static_cast<std::size_t>(cols) - PROMPT.size();
    std::vector<std::string> rows = {PROMPT + name.substr(0, firstRow)};
    for (int row = 1; row < lastFreeRow; ++row) {
        rows.push_back(name.substr(firstRow + static_cast<std::size_t>((row - 1) * cols),
                                   static_cast<std::size_t>(cols)));
    }
    const std::size_t onFullRows = firstRow + static_cast<std::size_t>((lastFreeRow - 1) * cols);
    rows.push_back(name.substr(name.size() - static_cast<std::size_t>(cols - 1)));
    ASSERT_TRUE(
        screenShows(*terminal, with(formScreen(rows, {lastFreeRow, cols - 1}), nothingScrolled())));
    // Home shows where the rest begins; End comes back to the cursor after the last letter.
    press(HOME_KEY);
    std::vector<std::string> atHome = rows;
    atHome.back() = name.substr(onFullRows, static_cast<std::size_t>(cols));
    ASSERT_TRUE(screenShows(*terminal, formScreen(atHome, {0, 13})));
    press(END_KEY);
    ASSERT_TRUE(screenShows(*terminal, formScreen(rows, {lastFreeRow, cols - 1})));
    // One more letter: the window moves on by one and the cursor stays after it.
    press("!");
    rows.back() = (name + "!").substr(name.size() + 1 - static_cast<std::size_t>(cols - 1));
    ASSERT_TRUE(screenShows(*terminal, formScreen(rows, {lastFreeRow, cols - 1})));
    ASSERT_NO_FATAL_FAILURE(finishWithFirstName(name + "!"));
}

TEST_P(FormRowsTest, AWrappedAnswerShortenedToOneRowBlanksTheRowItLeft) {
    ASSERT_NO_FATAL_FAILURE(openAddForm());
    const auto firstRow = static_cast<std::size_t>(GetParam().cols) - PROMPT.size();
    const std::string name = letters(firstRow + 30);
    press(name);
    ASSERT_TRUE(screenShows(
        *terminal,
        formScreen({PROMPT + name.substr(0, firstRow), name.substr(firstRow)}, {1, 30})));
    press(std::string(40, '\x7f'));  // Backspace
    const std::string shortened = name.substr(0, name.size() - 40);
    ASSERT_TRUE(screenShows(
        *terminal, formScreen({PROMPT + shortened}, {0, static_cast<int>(13 + shortened.size())})));
    ASSERT_NO_FATAL_FAILURE(finishWithFirstName(shortened));
}

TEST_P(FormRowsTest, AfterManyRefusedAnswersThePromptIsStillOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(openAddForm());
    const int lastRow = GetParam().rows - 1;
    std::string refused;
    for (int i = 0; i < 3 * GetParam().rows; ++i) {
        refused += "a|b\r";
    }
    press(refused);
    // The prompt asks again on the last row, over the refused answers, and nothing scrolls.
    ASSERT_TRUE(screenShows(*terminal, {rowIs(lastRow, "First Name :"), nothingScrolled(),
                                        [lastRow](const Terminal& t) -> std::string {
                                            const CursorPosition at = t.cursorPosition();
                                            return at.row == lastRow && at.col == 13
                                                       ? ""
                                                       : "the cursor is not after the prompt";
                                        }}));
    // An answer too long for that row scrolls sideways on it, the cursor after its end.
    const int cols = GetParam().cols;
    const std::string name = letters(200);
    press(name);
    const std::string window =
        PROMPT + name.substr(name.size() - static_cast<std::size_t>(cols - 13 - 1));
    ASSERT_TRUE(screenShows(*terminal, {rowIs(lastRow, window), nothingScrolled(),
                                        [lastRow, cols](const Terminal& t) -> std::string {
                                            const CursorPosition at = t.cursorPosition();
                                            return at.row == lastRow && at.col == cols - 1
                                                       ? ""
                                                       : "the cursor is not after the answer";
                                        }}));
    ASSERT_NO_FATAL_FAILURE(finishWithFirstName(name));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FormRowsTest, ::testing::Values(Size{80, 24}, Size{72, 22}),
                         sizeName);

// ---------------------------------------------------------------------------------------
// A paste is drawn once it is all in, not once a key.

TEST_F(ContactBookTest, APasteIntoAFormIsDrawnAboutOnce) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    press(CTRL_N);
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));
    const std::string pasted = letters(2000);
    const std::size_t before = terminal->transcript().size();
    press(pasted);
    // At 100 columns: 87 letters after the prompt, 19 full rows, and the last 13 on row 20.
    // A drawing after each key would show this last of all, so every drawing is counted.
    const std::string lastRow = pasted.substr(87 + 19 * 100);
    ASSERT_TRUE(terminal->waitFor([&] {
        const CursorPosition at = terminal->cursorPosition();
        return at.row == 20 && at.col == 13 && terminal->rowText(20) == lastRow;
    })) << terminal->screenDump();
    const std::size_t written = terminal->transcript().size() - before;
    // One drawing takes a little more than the line's 2,000 bytes; a paste that came in
    // two reads may be drawn twice, never three times.
    EXPECT_LT(written, 3 * pasted.size()) << written << " bytes written";
    press("\rLee 5\r");
    ASSERT_TRUE(terminal->waitFor([&] {
        return fileHolds(dir.readFile(CONTACTS_FILE), {{1001, THREE[0]},
                                                       {1002, THREE[1]},
                                                       {1003, THREE[2]},
                                                       {ANY_NEW_ID, {pasted, "Lee", "5"}}});
    }));
}

// ---------------------------------------------------------------------------------------
// A line longer than one read of the input, and the input after it.

const std::string LONG_NAME = letters(5000);
const Person LONG_ONE{LONG_NAME, "Lee", "5"};
const Person BOB{"Bob", "Ray", "6"};

std::vector<ExpectedLine> bothAdded() {
    return {{ANY_NEW_ID, BOB},
            {1001, THREE[0]},
            {1002, THREE[1]},
            {1003, THREE[2]},
            {ANY_NEW_ID, LONG_ONE}};
}

TEST_F(ContactBookTest, APipedLineLongerThanOneReadAndTheNextAreBothTaken) {
    writeContacts(THREE);
    const PipedRun run = runPiped(
        PROGRAM, dir.path(),
        std::string(CTRL_N) + LONG_NAME + " Lee 5\n" + CTRL_N + "Bob Ray 6\n" + CTRL_Q + "\r");
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, (ExitStatus{true, 0, 0}));
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), bothAdded()));
}

// The screen in a terminal, the input typed there or piped in.
class LongLineAtATerminalTest : public ContactBookTestWith<bool> {};

TEST_P(LongLineAtATerminalTest, ALineLongerThanOneReadAndTheInputAfterItAreAllTaken) {
    const bool piped = GetParam();
    writeContacts(THREE);
    TerminalOptions options;
    options.inputFromPipe = piped;
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    const char* lineEnd = piped ? "\n" : "\r";
    ASSERT_TRUE(terminal->sendKeys(std::string(CTRL_N) + LONG_NAME + " Lee 5" + lineEnd + CTRL_N +
                                   "Bob Ray 6" + lineEnd + CTRL_Q + ENTER));
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), bothAdded()))
        << escapeBytes(dir.readFile(CONTACTS_FILE).value_or("").substr(0, 200));
}

INSTANTIATE_TEST_SUITE_P(Input, LongLineAtATerminalTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Piped" : "Typed"; });

// ---------------------------------------------------------------------------------------
// Ctrl+D on an empty answer ends the input there: what was typed after it does nothing.

TEST_F(ContactBookTest, KeysTypedAfterCtrlDOnAnEmptyAnswerDoNothing) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    press(std::string(CTRL_N) + CTRL_D + "Ann Lee 555\r" + CTRL_Q + ENTER);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(THREE));
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

}  // namespace
}  // namespace e2e
