// Every way the program ends: the exit question, the end of standard input and signals.
// Each must hand the terminal back as it found it.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"

namespace e2e {
namespace {

TEST_F(ContactBookTest, EscOnTheExitQuestionKeepsSearchSelectionAndPage) {
    std::vector<Person> people = numberedPeople(21);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press("\x1b[C");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 1, 2, ""})));
    press("\x1b[B");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 1, 3, ""})));
    press("\x1b[B");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 1, 4, ""})));
    // Every mobile holds "07", so the text keeps the whole list in view.
    press("07");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 1, 4, "07"})));

    press(CTRL_Q);
    ScreenChecks question = exitConfirmation();
    question.push_back(cursorHidden());
    ASSERT_TRUE(screenShows(*terminal, question));
    // Keys other than Enter and Esc are dropped by the question.
    press("x\x7f\x11\x1b[B\x1b[C" + std::string("P"));
    press(ESC);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 1, 4, "07"})));
    // The main loop goes on as before.
    press("\x1b[B");
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 1, 5, "07"})));
}

TEST_F(ContactBookTest, EnterOnTheExitQuestionEndsWithStatusZeroAndHandsTheTerminalBack) {
    std::vector<Person> people = numberedPeople(3);
    const std::string file = contactsFileFor(people);
    dir.writeFile(CONTACTS_FILE, file);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    ASSERT_NO_FATAL_FAILURE(quit());
    if (runningUnderWine()) {
        // The Windows console has no screen of the user's to give back: what the question
        // drew stays.
        EXPECT_TRUE(screenShows(*terminal, exitConfirmation(), 0ms));
    }
    EXPECT_TRUE(terminalHandedBack(*terminal));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file) << "nothing changed, so nothing is written";
}

// ---------------------------------------------------------------------------------------
// Signals that end the program while it waits for a key.

struct EndingSignal {
    const char* name;
    int number;
};

void PrintTo(const EndingSignal& ending, std::ostream* out) {
    *out << ending.name;
}

class EndingSignalTest : public ContactBookTestWith<EndingSignal> {};

TEST_P(EndingSignalTest, TerminalIsHandedBackWithTheShellsScreen) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    // The key reader has the terminal out of line mode when the signal comes.
    ASSERT_TRUE(terminal->waitForKeyMode()) << terminal->screenDump();
    terminal->signal(GetParam().number);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running after " << GetParam().name << "\n"
                                    << terminal->screenDump();
    EXPECT_FALSE(status->isExit(0)) << "a signal is no confirmed exit: " << *status;
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

// Ctrl+C typed at the terminal, which the terminal turns into SIGINT.
TEST_F(ContactBookTest, CtrlCHandsTheShellsScreenBack) {
    writeContacts(numberedPeople(3));
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({numberedPeople(3), 0, FIRST_LIST_ROW, ""})));
    press("\x03");
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{false, 0, SIGINT}));
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

// The book is drawn on the alternate screen from the start, so the shell's screen is never
// drawn over; leaving switches back once.
TEST_F(ContactBookTest, TheBookIsDrawnOnTheAlternateScreen) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    EXPECT_TRUE(terminal->onAlternateScreen());
    EXPECT_EQ(terminal->alternateScreenEntries(), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_FALSE(terminal->onAlternateScreen());
    EXPECT_EQ(terminal->alternateScreenEntries(), 1);
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(EndingSignal{"SIGTERM", SIGTERM},
                                           EndingSignal{"SIGINT", SIGINT},
                                           EndingSignal{"SIGHUP", SIGHUP},
                                           EndingSignal{"SIGQUIT", SIGQUIT}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Standard input from a pipe.

TEST_F(ContactBookTest, KeysFromAPipeDriveTheScreenAndTheirEndEndsTheProgramWithStatusTwo) {
    std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    TerminalOptions options;
    options.inputFromPipe = true;
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    terminal->sendKeys("\x1b[B");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    terminal->sendKeys("P");
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 4, ""})));
    terminal->closeInput();
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running after its input ended\n"
                                    << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
    if (runningUnderWine()) {
        ScreenChecks kept = mainScreen({people, 0, 4, ""});
        kept.pop_back();                                 // the cursor is shown again
        EXPECT_TRUE(screenShows(*terminal, kept, 0ms));  // the Windows console keeps it
    }
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

// With no terminal at all, output is plain text: no escape sequence reaches the file.
struct RedirectedRun {
    const char* name;
    std::string input;
    int status;
    std::vector<std::string> shown;  // texts the output holds
};

void PrintTo(const RedirectedRun& run, std::ostream* out) {
    *out << run.name;
}

class RedirectedRunTest : public ContactBookTestWith<RedirectedRun> {};

TEST_P(RedirectedRunTest, OutputIsPlainText) {
    const RedirectedRun& run = GetParam();
    writeContacts(numberedPeople(3));
    PipedRun result = runPiped(PROGRAM, dir.path(), run.input);
    ASSERT_TRUE(result.status.has_value()) << "still running; output so far:\n"
                                           << escapeBytes(result.out);
    EXPECT_EQ(*result.status, (ExitStatus{true, run.status, 0}));
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "output holds an escape sequence:\n"
                                                          << escapeBytes(result.out);
    for (const std::string& text : run.shown) {
        EXPECT_NE(result.out.find(text), std::string::npos) << "output lacks \"" << text << "\":\n"
                                                            << escapeBytes(result.out);
    }
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Redirected, RedirectedRunTest,
    ::testing::Values(
        RedirectedRun{"ConfirmedExit",
                      "\x11\r",
                      0,
                      {"Zelvaro Project", "First01", "Last03", "are you sure want to exit?"}},
        RedirectedRun{"EndOfInput", "\x1b[BP", 2, {"Zelvaro Project", "First Name", "First02"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
