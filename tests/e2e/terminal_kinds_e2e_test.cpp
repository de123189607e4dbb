// What the environment says about the output: colours refused (NO_COLOR), a terminal that
// cannot place the cursor (TERM=dumb), and an output that is no terminal, drawn for a width
// of 80 columns or COLUMNS.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

// Every SGR sequence ("ESC [ ... m") in the bytes, in order.
std::vector<std::string> sgrSequences(const std::string& bytes) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = bytes.find("\x1b[", at)) != std::string::npos) {
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
            ++end;
        }
        if (end < bytes.size() && bytes[end] == 'm') {
            found.push_back(bytes.substr(at, end + 1 - at));
        }
        at = end;
    }
    return found;
}

// The cells from firstCol to lastCol of the row are (not) in reverse video.
ScreenCheck cellsReversed(int row, int firstCol, int lastCol, bool reversed) {
    return [=](const Terminal& terminal) -> std::string {
        for (int col = firstCol; col <= lastCol; ++col) {
            if (terminal.cellAt(row, col).reverse != reversed) {
                return "row " + std::to_string(row) + " column " + std::to_string(col) +
                       (reversed ? " is not" : " is") + " in reverse video";
            }
        }
        return "";
    };
}

// ---------------------------------------------------------------------------------------
// NO_COLOR

TEST_F(ContactBookTest, NoColorSendsNoColourAndShowsTheHighlightsInReverseVideo) {
    const std::vector<Person> people = numberedPeople(12);
    writeContacts(people);
    TerminalOptions options;
    options.cols = 80;
    options.rows = 24;
    options.environment = {"NO_COLOR=1"};
    start(options);
    const std::vector<Person> firstPage(people.begin(), people.begin() + ROWS_PER_PAGE);
    ScreenChecks screen;
    for (int row = 0; row < ROWS_PER_PAGE; ++row) {
        screen.push_back(rowIs(FIRST_LIST_ROW + row, tableRow(firstPage[std::size_t(row)])));
    }
    press(DOWN_ARROW);
    screen.push_back(rowIs(PAGE_BAR_ROW, "| 1 | 2 |"));
    if (runningUnderWine()) {
        // Wine's console shows no reverse video (it drops the console's reverse-video
        // attribute), so all it shows is the console's own colours, everywhere.
        for (const int row : {FIRST_LIST_ROW, FIRST_LIST_ROW + 1, PAGE_BAR_ROW}) {
            screen.push_back(cellsColoured(row, 0, 79, DEFAULT_COLOR, DEFAULT_COLOR));
        }
        ASSERT_TRUE(screenShows(*terminal, screen));
        ASSERT_NO_FATAL_FAILURE(quit());
        return;
    }
    // The selected row's 60 columns and the current page's cell, and nothing else.
    screen.push_back(cellsReversed(FIRST_LIST_ROW, 0, 79, false));
    screen.push_back(cellsReversed(FIRST_LIST_ROW + 1, 0, 59, true));
    screen.push_back(cellsReversed(FIRST_LIST_ROW + 1, 60, 79, false));
    screen.push_back(cellsReversed(FIRST_LIST_ROW + 2, 0, 79, false));
    screen.push_back(cellsReversed(PAGE_BAR_ROW, 0, 0, false));
    screen.push_back(cellsReversed(PAGE_BAR_ROW, 1, 3, true));
    screen.push_back(cellsReversed(PAGE_BAR_ROW, 4, 79, false));
    screen.push_back(cellsReversed(SEARCH_TEXT_ROW, 0, 79, false));
    ASSERT_TRUE(screenShows(*terminal, screen));
    ASSERT_NO_FATAL_FAILURE(quit());
    for (const std::string& sgr : sgrSequences(terminal->transcript())) {
        EXPECT_TRUE(sgr == "\x1b[7m" || sgr == "\x1b[27m" || sgr == "\x1b[0m")
            << "a colour was sent: " << escapeBytes(sgr);
    }
    EXPECT_FALSE(terminal->onAlternateScreen());
    EXPECT_TRUE(sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()));
}

// An empty NO_COLOR asks for nothing: the colours are as always.
TEST_F(ContactBookTest, AnEmptyNoColorKeepsTheColours) {
    const std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    TerminalOptions options;
    options.environment = {"NO_COLOR="};
    start(options);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
}

// ---------------------------------------------------------------------------------------
// TERM=dumb

TEST_F(ContactBookTest, ADumbTerminalIsRefusedBeforeAnythingIsTouched) {
    TerminalOptions options;
    options.environment = {"TERM=dumb"};
    start(options);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 5, 0}));
    // One line, saying why; nothing else reached the terminal.
    EXPECT_EQ(terminal->transcript(),
              "contactbook: this terminal cannot place the cursor (TERM=dumb), so the contact "
              "book cannot be shown on it\r\n");
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{}) << "the book was created";
    EXPECT_TRUE(sameTerminalSettings(terminal->currentSettings(), terminal->settingsBeforeStart()));
}

// What draws no screen still works there.
TEST_F(ContactBookTest, ADumbTerminalStillAnswersTheArguments) {
    TerminalOptions options;
    options.environment = {"TERM=dumb"};
    options.arguments = {"--version"};
    start(options);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_TRUE(terminal->transcript().starts_with("contactbook ")) << terminal->transcript();
}

// ---------------------------------------------------------------------------------------
// An output that is no terminal

struct AssumedWidth {
    const char* name;
    std::vector<std::string> environment;
    int columns;
};

void PrintTo(const AssumedWidth& width, std::ostream* out) {
    *out << width.name;
}

class AssumedWidthTest : public ContactBookTestWith<AssumedWidth> {};

// The search line is cut where a terminal that wide cuts it.
TEST_P(AssumedWidthTest, CutsTheSearchLine) {
    const AssumedWidth& width = GetParam();
    writeContacts(numberedPeople(3));
    const std::string typed(300, 'q');
    PipedRun run =
        runPiped(PROGRAM, dir.path(), typed + "\x11\r", DEFAULT_TIMEOUT, width.environment);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, (ExitStatus{true, 0, 0}));
    const std::string prompt = "Search For : ";
    const std::size_t fits = static_cast<std::size_t>(width.columns) - prompt.size();
    EXPECT_NE(run.out.find(prompt + std::string(fits, 'q')), std::string::npos);
    EXPECT_EQ(run.out.find(prompt + std::string(fits + 1, 'q')), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Piped, AssumedWidthTest,
                         ::testing::Values(AssumedWidth{"Unset", {}, 80},
                                           AssumedWidth{"Columns100", {"COLUMNS=100"}, 100},
                                           AssumedWidth{"Columns72", {"COLUMNS=72"}, 72},
                                           AssumedWidth{"Columns71", {"COLUMNS=71"}, 80},
                                           AssumedWidth{"NotANumber", {"COLUMNS=wide"}, 80}),
                         [](const auto& test) { return std::string(test.param.name); });

// What a pass writes is bounded by the width, not by the length of the search text: a long
// piped input costs output in proportion to its length.
TEST_F(ContactBookTest, ALongPipedInputWritesInProportionToItsLength) {
    writeContacts(numberedPeople(30));
    // Under wine every pass costs the console calls of wine's server: a tenth as many
    // letters, held to the same bound per letter.
    const std::size_t LETTERS = runningUnderWine() ? 10'000 : 100'000;
    std::string typed;
    for (std::size_t i = 0; i < LETTERS; ++i) {
        typed += static_cast<char>('a' + i % 26);
    }
    PipedRun run = runPiped(PROGRAM, dir.path(), typed + "\x11\r", 120s);
    ASSERT_TRUE(run.status.has_value()) << "still running after two minutes";
    EXPECT_EQ(*run.status, (ExitStatus{true, 0, 0}));
    EXPECT_LE(run.out.size(), 4096 * LETTERS);
    EXPECT_NE(run.out.find("are you sure want to exit?"), std::string::npos);
}

}  // namespace
}  // namespace e2e
