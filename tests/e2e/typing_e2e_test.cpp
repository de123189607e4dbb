// Typing into the forms at a real terminal: keys typed ahead wait their turn, answers are
// edited on the screen before Enter hands them over, and keys typed right after a form
// reach the main screen.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

const std::string LEFT = "\x1b[D";
const std::string HOME = "\x1b[H";
const std::string END = "\x1b[F";
const std::string UP = "\x1b[A";
const std::string F1 = "\x1bOP";
const std::string CTRL_U = "\x15";
const std::string CTRL_V = "\x16";
const std::string CTRL_D = "\x04";
const std::string E_ACUTE = "\xc3\xa9";      // é
const std::string THAI_KO = "\xe0\xb8\x81";  // ก, whose first byte is 224

const std::vector<Person> THREE = numberedPeople(3);

// ---------------------------------------------------------------------------------------
// A form opened and answered by keys that arrive before it asks.

struct TypeAhead {
    std::string name;
    std::string keys;
    bool byteByByte;  // true: one write per byte; false: all in one write
    std::vector<Person> shown;
    int highlightRow;
    std::vector<ExpectedLine> file;
};

void PrintTo(const TypeAhead& typeAhead, std::ostream* out) {
    *out << typeAhead.name;
}

const Person ZED{"Zed", "Zu", "9"};

std::vector<TypeAhead> typeAheads() {
    const std::vector<Person> added = {THREE[0], THREE[1], THREE[2], ZED};
    const std::vector<ExpectedLine> addedLines = {
        {1001, THREE[0]}, {1002, THREE[1]}, {1003, THREE[2]}, {ANY_NEW_ID, ZED}};
    // Ctrl+E edits the highlighted first contact, which then sorts last.
    const std::vector<Person> edited = {THREE[1], THREE[2], ZED};
    const std::vector<ExpectedLine> editedLines = {{1002, THREE[1]}, {1003, THREE[2]}, {1001, ZED}};
    std::vector<TypeAhead> cases;
    for (bool byteByByte : {false, true}) {
        const std::string how = byteByByte ? "ByteByByte" : "InOneWrite";
        cases.push_back(
            {"Add" + how, std::string(CTRL_N) + "Zed Zu 9\r", byteByByte, added, 5, addedLines});
        cases.push_back(
            {"Edit" + how, std::string(CTRL_E) + "Zed Zu 9\r", byteByByte, edited, 4, editedLines});
    }
    return cases;
}

class TypeAheadTest : public ContactBookTestWith<TypeAhead> {};

TEST_P(TypeAheadTest, TheFormTakesTheLineTypedWithItsKey) {
    const TypeAhead& typeAhead = GetParam();
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    if (typeAhead.byteByByte) {
        for (char byte : typeAhead.keys) {
            ASSERT_NO_FATAL_FAILURE(press(std::string(1, byte)));
        }
    } else {
        ASSERT_NO_FATAL_FAILURE(press(typeAhead.keys));
    }
    ASSERT_TRUE(
        screenShows(*terminal, mainScreen({typeAhead.shown, 0, typeAhead.highlightRow, ""})));
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), typeAhead.file));
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(Typing, TypeAheadTest, ::testing::ValuesIn(typeAheads()),
                         [](const auto& test) { return test.param.name; });

TEST_F(ContactBookTest, KeysTypedRightAfterAFormReachTheMainScreen) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    press("0");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, "0"})));
    // The whole form, then Backspace and Ctrl+Q, in one write: the terminal's own line
    // editing and flow control must take none of them.
    press(std::string(CTRL_N) + "Ann Lee 555\r" + BACKSPACE + CTRL_Q);
    ASSERT_TRUE(screenShows(*terminal, exitConfirmation()));
    press(ESC);
    const Person ann{"Ann", "Lee", "555"};
    // Backspace emptied the search text, so Ann, who holds no "0", is listed.
    EXPECT_TRUE(
        screenShows(*terminal, mainScreen({{ann, THREE[0], THREE[1], THREE[2]}, 0, 2, ""})));
    EXPECT_TRUE(
        fileHolds(dir.readFile(CONTACTS_FILE),
                  {{ANY_NEW_ID, ann}, {1001, THREE[0]}, {1002, THREE[1]}, {1003, THREE[2]}}));
    ASSERT_NO_FATAL_FAILURE(quit());
}

// ---------------------------------------------------------------------------------------
// Correcting an answer before Enter.

TEST_F(ContactBookTest, AnswersAreCorrectedOnTheScreenAndStoredAsShown) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    press(CTRL_N);
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));

    // Ctrl+V, a function key and Up are no text; Left moves back over the "n".
    press("Jo" + CTRL_V + F1 + UP + "n" + LEFT);
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name : Jon"}, {0, 15})));
    press("h\r");
    ASSERT_TRUE(
        screenShows(*terminal, formScreen({"First Name : John", "", "Last Name :"}, {2, 12})));

    // Backspace takes the whole two-byte letter; Home and Del take the stray "x".
    press("xL" + E_ACUTE);
    ASSERT_TRUE(screenShows(
        *terminal, formScreen({"First Name : John", "", "Last Name : xL" + E_ACUTE}, {2, 15})));
    press(BACKSPACE + std::string("ee") + HOME + DEL);
    ASSERT_TRUE(
        screenShows(*terminal, formScreen({"First Name : John", "", "Last Name : Lee"}, {2, 12})));
    press(END + "\r");
    ASSERT_TRUE(screenShows(
        *terminal,
        formScreen({"First Name : John", "", "Last Name : Lee", "", "Mobile :"}, {4, 9})));

    // Esc and Ctrl+U clear what was typed; a letter led by the byte 224 is text.
    press("junk" + std::string(ESC) + "x" + CTRL_U + THAI_KO + "555");
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name : John", "", "Last Name : Lee", "",
                                                   "Mobile : " + THAI_KO + "555"},
                                                  {4, 13})));
    press(ENTER);
    const Person john{"John", "Lee", THAI_KO + "555"};
    ASSERT_TRUE(
        screenShows(*terminal, mainScreen({{THREE[0], THREE[1], THREE[2], john}, 0, 5, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE)->substr(contactsFileFor(THREE).size()).find('\x1b'),
              std::string::npos);
    EXPECT_TRUE(
        fileHolds(dir.readFile(CONTACTS_FILE),
                  {{1001, THREE[0]}, {1002, THREE[1]}, {1003, THREE[2]}, {ANY_NEW_ID, john}}));
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Letters a to z over and over, `count` of them.
std::string alphabetRun(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

// The add form open over three contacts in a terminal 80 columns wide.
class LongAnswerTest : public ContactBookTest {
  protected:
    void openAddFormAt80Columns() {
        writeContacts(THREE);
        TerminalOptions options;
        options.cols = 80;
        start(options);
        ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
        press(CTRL_N);
        ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));
    }

    // Ends the answer and gives the other two fields; the file then holds the new contact
    // with that first name whole.
    void finishWithFirstName(const std::string& name) {
        press("\rLee 5\r");
        const Person longOne{name, "Lee", "5"};
        ASSERT_TRUE(terminal->waitFor([&] {
            return fileHolds(
                dir.readFile(CONTACTS_FILE),
                {{1001, THREE[0]}, {1002, THREE[1]}, {1003, THREE[2]}, {ANY_NEW_ID, longOne}});
        })) << escapeBytes(dir.readFile(CONTACTS_FILE).value_or(""));
    }
};

TEST_F(LongAnswerTest, RunsOnToTheNextRows) {
    ASSERT_NO_FATAL_FAILURE(openAddFormAt80Columns());
    const std::string name = alphabetRun(150);
    press(name);
    // 67 columns are left after the prompt, then the rows are 80 wide.
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name : " + name.substr(0, 67),
                                                   name.substr(67, 80), name.substr(147)},
                                                  {2, 3})));
    ASSERT_NO_FATAL_FAILURE(finishWithFirstName(name));
}

TEST_F(LongAnswerTest, PastTheFreeRowsScrollsSidewaysAboveTheBanner) {
    ASSERT_NO_FATAL_FAILURE(openAddFormAt80Columns());
    const std::string name = alphabetRun(3000);
    press(name);
    // Rows 0 to 25 hold the first 67 + 25 * 80 letters; the last free row, 26, shows the
    // end of the answer and the cursor after it, and the banner below is left alone.
    const std::size_t onFullRows = 67 + 25 * 80;
    std::vector<std::string> rows = {"First Name : " + name.substr(0, 67)};
    for (std::size_t row = 1; row <= 25; ++row) {
        rows.push_back(name.substr(67 + (row - 1) * 80, 80));
    }
    rows.push_back(name.substr(name.size() - 79));
    ASSERT_TRUE(screenShows(*terminal, formScreen(rows, {26, 79})));
    // Back at the start, the last row shows where the rest of the answer begins.
    press(HOME);
    rows.back() = name.substr(onFullRows, 80);
    ASSERT_TRUE(screenShows(*terminal, formScreen(rows, {0, 13})));
    ASSERT_NO_FATAL_FAILURE(finishWithFirstName(name));
}

// ---------------------------------------------------------------------------------------
// Ending inside a form.

TEST_F(ContactBookTest, CtrlDOnAnEmptyAnswerEndsTheInputAndStoresNothing) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    // Ctrl+D with text on the line does nothing; on the empty line it ends the input.
    press(std::string(CTRL_N) + "Ann\r" + "Le" + CTRL_D + BACKSPACE + BACKSPACE + CTRL_D);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(THREE));
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

// The keys that end a program from the terminal, typed in a form.
struct EndingKey {
    const char* name;
    const char* key;
    int signal;
};

void PrintTo(const EndingKey& key, std::ostream* out) {
    *out << key.name;
}

class EndingKeyInAFormTest : public ContactBookTestWith<EndingKey> {};

TEST_P(EndingKeyInAFormTest, HandsTheTerminalBackAndStoresNothing) {
    writeContacts(THREE);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({THREE, 0, FIRST_LIST_ROW, ""})));
    press(std::string(CTRL_N) + "Ann");
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name : Ann"}, {0, 16})));
    press(GetParam().key);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    if (runningUnderWine()) {
        // A Windows console program ends with STATUS_CONTROL_C_EXIT, which wine gives its
        // parent as its low byte.
        EXPECT_EQ(*status, (ExitStatus{true, 0xC000013A & 0xFF, 0}));
    } else {
        EXPECT_FALSE(status->exited) << *status;
        EXPECT_EQ(status->signal, GetParam().signal);
    }
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(THREE));
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

INSTANTIATE_TEST_SUITE_P(Keys, EndingKeyInAFormTest,
                         ::testing::Values(EndingKey{"CtrlC", "\x03", SIGINT},
                                           EndingKey{"CtrlBackslash", "\x1c", SIGQUIT}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
