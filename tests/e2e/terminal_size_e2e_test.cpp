// The terminal the program is given: smaller than the full screen but large enough, too
// small, resized while a screen is shown. Nothing is ever drawn outside it, nothing scrolls
// it, and text at its right edge is cut cleanly.
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

const std::vector<Person> FIFTEEN = numberedPeople(15);

std::string tooSmallNotice(int cols, int rows) {
    return "Terminal too small: " + std::to_string(cols) + " x " + std::to_string(rows) +
           ". The contact book needs at least 72 x 22.";
}

// The notice's rows in `cols` columns: whole words, each row as many as fit.
std::vector<std::string> noticeRows(int cols, int rows) {
    std::vector<std::string> shown(1);
    std::string word;
    const std::string notice = tooSmallNotice(cols, rows) + " ";
    for (char c : notice) {
        if (c != ' ') {
            word += c;
            continue;
        }
        const std::string joined = shown.back().empty() ? word : shown.back() + " " + word;
        if (static_cast<int>(joined.size()) <= cols) {
            shown.back() = joined;
        } else {
            shown.push_back(word.substr(0, static_cast<std::size_t>(cols)));
        }
        word.clear();
    }
    return shown;
}

// The whole notice, wrapped at blanks to the terminal's width, on a screen that holds
// nothing else.
ScreenChecks noticeScreen(int cols, int rows) {
    const std::vector<std::string> shown = noticeRows(cols, rows);
    ScreenChecks checks;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        checks.push_back(rowIs(static_cast<int>(row), shown[row]));
    }
    checks.push_back(rowsBlank(static_cast<int>(shown.size()), rows - 1));
    checks.push_back(cursorHidden());
    return checks;
}

ScreenCheck nothingScrolled() {
    return [](const Terminal& terminal) -> std::string {
        return terminal.scrolledRows() == 0
                   ? ""
                   : std::to_string(terminal.scrolledRows()) + " rows scrolled off the screen";
    };
}

template <typename T>
std::vector<T> with(std::vector<T> checks, T more) {
    checks.push_back(std::move(more));
    return checks;
}

struct Size {
    int cols;
    int rows;
};

void PrintTo(const Size& size, std::ostream* out) {
    *out << size.cols << "x" << size.rows;
}

// The contact book over fifteen contacts in a terminal of this size.
class SizedTest : public ContactBookTestWith<Size> {
  protected:
    void startAt(Size size) {
        writeContacts(FIFTEEN);
        TerminalOptions options;
        options.cols = size.cols;
        options.rows = size.rows;
        start(options);
    }
};

std::string sizeName(const Size& size) {
    return std::to_string(size.cols) + "x" + std::to_string(size.rows);
}

// ---------------------------------------------------------------------------------------
// Large enough without the banner's rows: everything works, the banner is left out.

class LargeEnoughTest : public SizedTest {};

TEST_P(LargeEnoughTest, EveryScreenWorksAndNothingScrolls) {
    const Size size = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAt(size));
    ASSERT_TRUE(screenShows(*terminal,
                            with(mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, ""}), nothingScrolled())));
    press("\x1b[C");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 1, FIRST_LIST_ROW, ""})));

    // A form, with more empty lines than the terminal has rows.
    press(CTRL_N);
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));
    press(std::string(40, '\r'));
    ASSERT_TRUE(terminal->waitFor([&] { return terminal->cursorPosition().row == size.rows - 1; }))
        << terminal->screenDump();
    press("Ann Lee 555\r");
    const Person ann{"Ann", "Lee", "555"};
    std::vector<Person> withAnn = FIFTEEN;
    withAnn.insert(withAnn.begin(), ann);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({withAnn, 0, FIRST_LIST_ROW, ""})));

    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(ann)));
    press(ESC);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({withAnn, 0, FIRST_LIST_ROW, ""})));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(terminal->scrolledRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeEnoughTest,
                         ::testing::Values(Size{80, 24}, Size{120, 30}, Size{72, 22}),
                         [](const auto& test) { return sizeName(test.param); });

// ---------------------------------------------------------------------------------------
// Too small: the notice, keys dropped, Ctrl+Q leaves.

class TooSmallTest : public SizedTest {};

TEST_P(TooSmallTest, TheNoticeStandsAndOnlyCtrlQActs) {
    const Size size = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAt(size));
    ASSERT_TRUE(screenShows(*terminal, noticeScreen(size.cols, size.rows)));
    // Ctrl+N would open a form, which would take the Ctrl+Q below as a key of its line.
    press(std::string("a") + CTRL_N + "\x1b[B" + DEL + ENTER + ESC);
    press(CTRL_Q);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(FIFTEEN));
    if (runningUnderWine()) {
        EXPECT_TRUE(screenShows(*terminal, {rowIs(0, noticeRows(size.cols, size.rows)[0])}, 0ms));
    } else {
        // The shell's screen is back.
        EXPECT_FALSE(terminal->onAlternateScreen());
        EXPECT_EQ(terminal->rowText(0), SHELL_LINE);
        EXPECT_TRUE(screenShows(*terminal, {rowsBlank(1, size.rows - 1)}, 0ms));
    }
    EXPECT_EQ(terminal->scrolledRows(), 0);
    EXPECT_TRUE(sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()));
    EXPECT_TRUE(terminal->cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallTest,
                         ::testing::Values(Size{71, 36}, Size{60, 40}, Size{100, 21}, Size{30, 10},
                                           Size{60, 20}, Size{40, 20}),
                         [](const auto& test) { return sizeName(test.param); });

// The notice as the user reads it, row by row, down to a terminal too small for all of it:
// what fits is shown, a word wider than the terminal is cut, and nothing scrolls.
struct NoticeCase {
    Size size;
    std::vector<std::string> rows;
};

void PrintTo(const NoticeCase& notice, std::ostream* out) {
    PrintTo(notice.size, out);
}

class NoticeRowsTest : public ContactBookTestWith<NoticeCase> {};

TEST_P(NoticeRowsTest, WrapAtBlanksAndNothingScrolls) {
    const NoticeCase& notice = GetParam();
    writeContacts(FIFTEEN);
    TerminalOptions options;
    options.cols = notice.size.cols;
    options.rows = notice.size.rows;
    start(options);
    ScreenChecks checks;
    for (std::size_t row = 0; row < notice.rows.size(); ++row) {
        checks.push_back(rowIs(static_cast<int>(row), notice.rows[row]));
    }
    checks.push_back(rowsBlank(static_cast<int>(notice.rows.size()), notice.size.rows - 1));
    ASSERT_TRUE(screenShows(*terminal, checks));
    EXPECT_EQ(terminal->scrolledRows(), 0);
    press(CTRL_Q);
    EXPECT_TRUE(terminal->waitForExit().has_value()) << terminal->screenDump();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NoticeRowsTest,
    ::testing::Values(
        NoticeCase{{60, 20},
                   {"Terminal too small: 60 x 20. The contact book needs at least", "72 x 22."}},
        NoticeCase{{40, 20},
                   {"Terminal too small: 40 x 20. The contact", "book needs at least 72 x 22."}},
        NoticeCase{{8, 3}, {"Terminal", "too", "small: 8"}},
        NoticeCase{{5, 3}, {"Termi", "too", "small"}}),
    [](const auto& test) { return sizeName(test.param.size); });

// ---------------------------------------------------------------------------------------
// Resized while a screen is shown.

class ResizeTest : public ContactBookTest {
  protected:
    void startAt80x24() {
        writeContacts(FIFTEEN);
        TerminalOptions options;
        options.cols = 80;
        options.rows = 24;
        start(options);
        ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, ""})));
    }

    // The window is changed once the program reads keys, so the change is seen by a
    // screen that is fully drawn.
    void resizeTo(int cols, int rows) {
        ASSERT_TRUE(terminal->waitForKeyMode());
        terminal->resize(rows, cols);
    }
};

TEST_F(ResizeTest, TheMainScreenFollowsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startAt80x24());
    press("07");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, "07"})));
    resizeTo(80, 36);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, "07"})));
    ASSERT_EQ(terminal->rowText(BANNER_ROW + 2), "Zelvaro Project");
    resizeTo(80, 24);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, "07"})));
    // Too narrow: the notice; the keys typed then are not acted on.
    resizeTo(71, 24);
    ASSERT_TRUE(screenShows(*terminal, noticeScreen(71, 24)));
    ASSERT_TRUE(terminal->sendKeysUntilRead(std::string("\x7f\x7f") + "\x1b[B"));
    resizeTo(80, 24);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, "07"})));
    press("\x1b[B");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, 3, "07"})));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(terminal->scrolledRows(), 0);
}

TEST_F(ResizeTest, AFormIsDrawnAgainWithWhatWasTyped) {
    ASSERT_NO_FATAL_FAILURE(startAt80x24());
    press(CTRL_N);
    ASSERT_TRUE(screenShows(*terminal, formScreen({"First Name :"}, {0, 13})));
    press("Bob\rLe");
    const std::vector<std::string> typed = {"First Name : Bob", "", "Last Name : Le"};
    ASSERT_TRUE(screenShows(*terminal, formScreen(typed, {2, 14})));
    resizeTo(80, 36);
    ASSERT_TRUE(screenShows(*terminal, formScreen(typed, {2, 14})));
    ASSERT_EQ(terminal->rowText(BANNER_ROW + 2), "Zelvaro Project");
    resizeTo(60, 24);
    ASSERT_TRUE(screenShows(*terminal, noticeScreen(60, 24)));
    // Dropped while the notice stands.
    ASSERT_TRUE(terminal->sendKeysUntilRead("zz\x7f\x7f\x7f\r"));
    resizeTo(80, 24);
    ASSERT_TRUE(screenShows(*terminal, formScreen(typed, {2, 14})));
    press("e 5\r");
    const Person bob{"Bob", "Lee", "5"};
    std::vector<Person> withBob = FIFTEEN;
    withBob.insert(withBob.begin(), bob);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({withBob, 0, FIRST_LIST_ROW, ""})));
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), [&] {
        std::vector<ExpectedLine> lines = numberedLines(FIFTEEN);
        lines.insert(lines.begin(), ExpectedLine{ANY_NEW_ID, bob});
        return lines;
    }()));
    EXPECT_EQ(terminal->scrolledRows(), 0);
}

TEST_F(ResizeTest, AQuestionIsDrawnAgainAndIgnoresKeysUnderTheNotice) {
    ASSERT_NO_FATAL_FAILURE(startAt80x24());
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(FIFTEEN[0])));
    resizeTo(80, 36);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(FIFTEEN[0])));
    ASSERT_EQ(terminal->rowText(BANNER_ROW + 2), "Zelvaro Project");
    resizeTo(60, 24);
    ASSERT_TRUE(screenShows(*terminal, noticeScreen(60, 24)));
    // Not acted on: the question is not shown.
    ASSERT_TRUE(terminal->sendKeysUntilRead(ENTER));
    resizeTo(80, 24);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(FIFTEEN[0])));
    press(ESC);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({FIFTEEN, 0, FIRST_LIST_ROW, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(FIFTEEN));
    EXPECT_EQ(terminal->scrolledRows(), 0);
}

// ---------------------------------------------------------------------------------------
// The right edge.

TEST_F(ContactBookTest, APageBarPastTheEdgeIsCutCleanlyAndKeepsItsHighlight) {
    const std::vector<Person> people = numberedPeople(300);
    writeContacts(people);
    TerminalOptions options;
    options.cols = 80;
    options.rows = 24;
    start(options);
    std::string bar = "|";
    std::vector<int> cellStart;  // column of each page's cell
    for (int page = 1; page <= 30; ++page) {
        cellStart.push_back(static_cast<int>(bar.size()));
        bar += " " + std::to_string(page) + " |";
    }
    const std::string shown = bar.substr(0, 80);
    ASSERT_EQ(shown.substr(72), " 17 | 18");  // the edge cuts page 18's cell after "18"
    ASSERT_TRUE(screenShows(*terminal, {rowIs(PAGE_BAR_ROW, shown)}));
    // Page 18, whose cell the edge cuts: what is visible of it is highlighted.
    std::string rights;
    for (int i = 0; i < 17; ++i) {
        rights += "\x1b[C";
    }
    press(rights);
    ASSERT_TRUE(screenShows(
        *terminal,
        {
            rowIs(PAGE_BAR_ROW, shown),
            rowIs(FIRST_LIST_ROW, tableRow(people[170])),
            cellsColoured(PAGE_BAR_ROW, cellStart[17], 79, BLACK, BRIGHT_WHITE),
            cellsColoured(PAGE_BAR_ROW, cellStart[16], cellStart[17] - 2, BRIGHT_WHITE, BLACK),
        }));
    // A page past the edge: no visible cell is highlighted.
    press("\x1b[C");
    ASSERT_TRUE(screenShows(*terminal, {
                                           rowIs(PAGE_BAR_ROW, shown),
                                           rowIs(FIRST_LIST_ROW, tableRow(people[180])),
                                           cellsColoured(PAGE_BAR_ROW, 1, 79, BRIGHT_WHITE, BLACK),
                                       }));
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// However long a field is, a redraw sends the terminal only what fits on its rows.
TEST_F(ContactBookTest, AHugeNameSendsOnlyWhatFits) {
    const Person huge{std::string(2'000'000, 'n'), "Long", "0700000001"};
    const Person bob{"Bob", "Marsh", "0700000002"};
    writeContacts({huge, bob});
    start();
    ASSERT_TRUE(screenShows(*terminal, {rowIs(2, std::string(100, 'n')), rowIs(3, tableRow(bob)),
                                        cellsColoured(2, 0, 59, BLACK, BRIGHT_WHITE)}));
    press("\x1b[B");
    ASSERT_TRUE(screenShows(*terminal, {rowIs(2, std::string(100, 'n')),
                                        cellsColoured(3, 0, 59, BLACK, BRIGHT_WHITE)}));
    // Two screens of 40 rows by 100 columns, and the sequences that place and colour them.
    EXPECT_LT(terminal->transcript().size(), 20'000u);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// ---------------------------------------------------------------------------------------
// The two arguments the program answers.

struct Answered {
    const char* argument;
    std::vector<std::string> lines;  // texts the answer holds, the first one first
};

void PrintTo(const Answered& answered, std::ostream* out) {
    *out << answered.argument;
}

class ArgumentTest : public ContactBookTestWith<Answered> {};

TEST_P(ArgumentTest, IsAnsweredWithoutTouchingTheTerminalOrAFile) {
    const Answered& answered = GetParam();
    TerminalOptions options;
    options.arguments = {answered.argument};
    start(options);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    std::size_t at = 0;
    for (const std::string& line : answered.lines) {
        const std::size_t found = terminal->transcript().find(line, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in order in:\n"
                                            << terminal->transcript();
        at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(terminal->transcript().find('\x1b'), std::string::npos)
        << "the answer holds an escape sequence";
    EXPECT_FALSE(dir.readFile(CONTACTS_FILE).has_value()) << "no contacts file is created";
    EXPECT_TRUE(sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(Answered{"--version", {"contactbook 1.0.0"}},
                      Answered{"-V", {"contactbook 1.0.0"}},
                      Answered{"--help",
                               {"Usage: contactbook [-C DIR] [COMMAND [ARGS]]",
                                "Contacts.txt in the directory contactbook is started", "-C DIR",
                                "find TEXT", "contactbook find lee", "lookup [--region CC] NUMBER",
                                "contactbook lookup '+44 20 7946 0958'", "list",
                                "contactbook -C ~/phone list", "Ctrl+N", "Ctrl+Q", "Exit status",
                                "0   done", "1   a file", "2   the standard input", "3   the last",
                                "4   find or lookup matched nothing", "5   the terminal",
                                "64  a usage error"}},
                      Answered{"-h", {"Usage: contactbook", "find TEXT"}}),
    [](const auto& test) {
        const std::string name = test.param.argument;
        return name.size() == 2 ? "short_" + name.substr(1) : name.substr(2);
    });

// A mistyped command, typed in a terminal, ends with the usage: the book never takes the
// terminal over, and no file is made.
TEST_F(ContactBookTest, AWrongCommandLineNeverOpensTheBook) {
    writeContacts(FIFTEEN);
    const std::optional<std::string> before = dir.readFile(CONTACTS_FILE);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--verbose", "Contacts.txt", "--help"}, {"fnd", "an"}, {"-C"}}) {
        TerminalOptions options;
        options.arguments = arguments;
        start(options);
        auto status = terminal->waitForExit();
        ASSERT_TRUE(status.has_value()) << terminal->screenDump();
        EXPECT_EQ(*status, (ExitStatus{true, 64, 0})) << arguments.front();
        EXPECT_NE(terminal->transcript().find("Usage: contactbook"), std::string::npos);
        EXPECT_EQ(terminal->transcript().find('\x1b'), std::string::npos)
            << "the book drew: " << escapeBytes(terminal->transcript());
        EXPECT_TRUE(
            sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()));
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), before);
    }
}

// -C before no command: the full-screen book of that directory, created there when missing.
TEST_F(ContactBookTest, MinusCStartsTheBookOfThatDirectory) {
    writeContacts(FIFTEEN);
    const std::string other = dir.file("other");
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    TerminalOptions options;
    options.arguments = {"-C", "other"};
    start(options);
    ASSERT_TRUE(screenShows(*terminal, {rowIs(0, "No Contact Exists!")}));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(dir.readFile("other/Contacts.txt"), "");
}

}  // namespace
}  // namespace e2e
