// The add and edit forms: typed in a real terminal, where each answer is a line in line
// mode with echo, and scripted through a pipe, where each line of input answers the form.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

template <typename T>
std::vector<T> inserted(std::vector<T> list, std::size_t at, T item) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return list;
}

template <typename T>
std::vector<T> erased(std::vector<T> list, std::size_t at) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    return list;
}

// ---------------------------------------------------------------------------------------
// Sessions in the terminal: keys on the main screen and lines at the forms, each followed
// by the picture the screen must come to.

struct Step {
    bool typed;         // true: a line typed at a form; false: keys on the main screen
    std::string input;  // the keys, or the line without its Enter
    ScreenChecks after;
};

Step keys(std::string input, ScreenChecks after) {
    return {false, std::move(input), std::move(after)};
}
Step line(std::string input, ScreenChecks after) {
    return {true, std::move(input), std::move(after)};
}

struct FormSession {
    std::string name;
    int contacts;  // numberedPeople(contacts) in the file at start
    std::vector<Step> steps;
    std::vector<ExpectedLine> file;  // the contacts file afterwards
};

void PrintTo(const FormSession& session, std::ostream* out) {
    *out << session.name;
}

const std::string EDIT_HINT = "(to prevent change field value tpye dot (.) instead of value.)";

const std::vector<Person> THREE = numberedPeople(3);
const std::vector<Person> FIFTEEN = numberedPeople(15);

const Person FIRST10A{"First10a", "Smith", "0799"};
const Person JOHN{"John", "Smith", "555"};
const Person ANN{"Ann", "Lee", "555"};
const Person ZED{"Zed", "Young", "777"};

std::vector<FormSession> formSessions() {
    std::vector<FormSession> sessions;

    // The eleventh contact of the sorted list stands first on the second page.
    sessions.push_back(
        {"AddAnsweredOneWordPerLineShowsTheContactOnItsPage",
         15,
         {
             keys(CTRL_N, formScreen({"First Name :"}, {0, 13})),
             line("First10a", formScreen({"First Name : First10a", "", "Last Name :"}, {2, 12})),
             line("Smith",
                  formScreen({"First Name : First10a", "", "Last Name : Smith", "", "Mobile :"},
                             {4, 9})),
             line("0799", mainScreen({inserted(FIFTEEN, 10, FIRST10A), 1, 2, ""})),
         },
         inserted(numberedLines(FIFTEEN), 10, ExpectedLine{ANY_NEW_ID, FIRST10A})});

    sessions.push_back(
        {"TwoWordsOnOneLineAnswerTwoPrompts",
         3,
         {
             keys(CTRL_N, formScreen({"First Name :"}, {0, 13})),
             line("John Smith",
                  formScreen({"First Name : John Smith", "", "Last Name :", "Mobile :"}, {3, 9})),
             line("555", mainScreen({inserted(THREE, 3, JOHN), 0, 5, ""})),
         },
         inserted(numberedLines(THREE), 3, ExpectedLine{ANY_NEW_ID, JOHN})});

    // An empty line answers nothing; an answer holding "|" is asked again on the next line
    // and the rest of its line is dropped.
    sessions.push_back(
        {"EmptyLinesWaitAndBarsAreAskedAgain",
         3,
         {
             keys(CTRL_N, formScreen({"First Name :"}, {0, 13})),
             line("", formScreen({"First Name :"}, {1, 0})),
             line("   ", formScreen({"First Name :", ""}, {2, 0})),
             line("Jo|hn Smith",
                  formScreen({"First Name :", "", "Jo|hn Smith", "", "First Name :"}, {4, 13})),
             line("Ann", formScreen({"First Name :", "", "Jo|hn Smith", "", "First Name : Ann", "",
                                     "Last Name :"},
                                    {6, 12})),
             line("Lee 5|55 6",
                  formScreen({"First Name :", "", "Jo|hn Smith", "", "First Name : Ann", "",
                              "Last Name : Lee 5|55 6", "", "Mobile :", "Mobile :"},
                             {9, 9})),
             line("555", mainScreen({inserted(THREE, 0, ANN), 0, 2, ""})),
         },
         inserted(numberedLines(THREE), 0, ExpectedLine{ANY_NEW_ID, ANN})});

    // Words left on the last line of one form answer the first prompts of the next.
    sessions.push_back(
        {"LeftoverWordsAnswerTheNextForm",
         3,
         {
             keys(CTRL_N, formScreen({"First Name :"}, {0, 13})),
             line("Ann Lee 555 Zed", mainScreen({inserted(THREE, 0, ANN), 0, 2, ""})),
             keys(CTRL_N, formScreen({"First Name :", "Last Name :"}, {1, 12})),
             line("Young 777", mainScreen({inserted(inserted(THREE, 0, ANN), 4, ZED), 0, 6, ""})),
         },
         inserted(inserted(numberedLines(THREE), 0, ExpectedLine{ANY_NEW_ID, ANN}), 4,
                  ExpectedLine{ANY_NEW_ID, ZED})});

    {
        const std::vector<std::string> head = {"editing 'First02 Last02'", EDIT_HINT, ""};
        auto below = [&head](std::vector<std::string> rows) {
            rows.insert(rows.begin(), head.begin(), head.end());
            return rows;
        };
        const Person edited{"First02", "Lee", "0700000002"};
        sessions.push_back(
            {"EditKeepsTheFieldsAnsweredWithADot",
             3,
             {
                 keys(DOWN_ARROW, mainScreen({THREE, 0, 3, ""})),
                 keys(CTRL_E, formScreen(below({"First Name :"}), {3, 13})),
                 line(".", formScreen(below({"First Name : .", "", "Last Name :"}), {5, 12})),
                 line("Lee",
                      formScreen(below({"First Name : .", "", "Last Name : Lee", "", "Mobile :"}),
                                 {7, 9})),
                 // A dot with blanks around it is still the word ".".
                 line(" . ", mainScreen({{THREE[0], edited, THREE[2]}, 0, 3, ""})),
             },
             {{1001, THREE[0]}, {1002, edited}, {1003, THREE[2]}}});
    }

    {
        const std::vector<std::string> head = {"editing 'First01 Last01'", EDIT_HINT, ""};
        const Person edited{"..", ".x", "0700000001"};
        sessions.push_back(
            {"EditTakesTwoDotsOrADotWithMoreAsNewValues",
             3,
             {
                 keys(CTRL_E, formScreen({head[0], head[1], head[2], "First Name :"}, {3, 13})),
                 line(".. .x", formScreen({head[0], head[1], head[2], "First Name : .. .x", "",
                                           "Last Name :", "Mobile :"},
                                          {6, 9})),
                 line(".", mainScreen({{edited, THREE[1], THREE[2]}, 0, 2, ""})),
             },
             {{1001, edited}, {1002, THREE[1]}, {1003, THREE[2]}}});
    }

    {
        // A new first name that sorts last moves the contact to the end of the list: the
        // fifth row of the second page.
        const Person edited{"Zed", "Last03", "0700000003"};
        sessions.push_back(
            {"EditMovesTheContactToTheNextPage",
             15,
             {
                 keys(DOWN_ARROW, mainScreen({FIFTEEN, 0, 3, ""})),
                 keys(DOWN_ARROW, mainScreen({FIFTEEN, 0, 4, ""})),
                 keys(CTRL_E,
                      formScreen({"editing 'First03 Last03'", EDIT_HINT, "", "First Name :"},
                                 {3, 13})),
                 line("Zed . .", mainScreen({inserted(erased(FIFTEEN, 2), 14, edited), 1, 6, ""})),
             },
             inserted(erased(numberedLines(FIFTEEN), 2), 14, ExpectedLine{1003, edited})});
    }

    {
        // After Right the first row of the new page is the one edited; its new name takes it
        // to the front of the list, on the first page.
        const Person edited{"Aaron", "Last11", "0700000011"};
        const std::vector<std::string> head = {"editing 'First11 Last11'", EDIT_HINT, ""};
        sessions.push_back(
            {"EditAfterRightMovesTheFirstRowOfThatPageToTheFirstPage",
             15,
             {
                 keys(RIGHT_ARROW, mainScreen({FIFTEEN, 1, 2, ""})),
                 keys(CTRL_E, formScreen({head[0], head[1], head[2], "First Name :"}, {3, 13})),
                 line("Aaron", formScreen({head[0], head[1], head[2], "First Name : Aaron", "",
                                           "Last Name :"},
                                          {5, 12})),
                 line(". .", mainScreen({inserted(erased(FIFTEEN, 10), 0, edited), 0, 2, ""})),
             },
             inserted(erased(numberedLines(FIFTEEN), 10), 0, ExpectedLine{1011, edited})});
    }
    return sessions;
}

class FormSessionTest : public ContactBookTestWith<FormSession> {};

TEST_P(FormSessionTest, ScreensAndFileFollowTheTyping) {
    const FormSession& session = GetParam();
    std::vector<Person> people = numberedPeople(session.contacts);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    for (std::size_t i = 0; i < session.steps.size(); ++i) {
        const Step& step = session.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + (step.typed ? "line " : "keys ") +
                     escapeBytes(step.input));
        if (step.typed) {
            ASSERT_TRUE(typeLine(*terminal, step.input));
        } else {
            ASSERT_NO_FATAL_FAILURE(press(step.input));
        }
        ASSERT_TRUE(screenShows(*terminal, step.after));
    }
    // The change was saved before the main screen came back.
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), session.file));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE})
        << "a save leaves nothing beside the contacts file";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), session.file));
}

INSTANTIATE_TEST_SUITE_P(Forms, FormSessionTest, ::testing::ValuesIn(formSessions()),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------
// Scripted through a pipe: the keys are the bytes between the lines, and each line answers
// the form that is open.

struct PipedForm {
    std::string name;
    std::string input;
    int status;
    std::vector<ExpectedLine> file;  // over numberedPeople(2)
};

void PrintTo(const PipedForm& form, std::ostream* out) {
    *out << form.name;
}

const std::vector<Person> TWO = numberedPeople(2);

std::vector<PipedForm> pipedForms() {
    const std::vector<ExpectedLine> before = numberedLines(TWO);
    const ExpectedLine ann{ANY_NEW_ID, ANN};
    return {
        {"AddThenConfirmedExit",
         "\x0e"
         "Ann Lee 555\n\x11\r",
         0, inserted(before, 0, ann)},
        {"EmptyAndBlankLinesAnswerNothing", "\x0e\n \t\nAnn\n\nLee\n555\n\x11\r", 0,
         inserted(before, 0, ann)},
        {"LeftoverWordsAnswerTheNextForm",
         "\x0e"
         "Ann Lee 555 Zed\n\x0e"
         "Young 777\n\x11\r",
         0, inserted(inserted(before, 0, ann), 3, ExpectedLine{ANY_NEW_ID, ZED})},
        {"AnswersHoldingABarAreAskedAgain",
         "\x0e"
         "Jo|hn Smith\nJohn Smith 5|55 6\n555\n\x11\r",
         0, inserted(before, 2, ExpectedLine{ANY_NEW_ID, JOHN})},
        {"EditKeepsDots",
         "\x05. Lee .\n\x11\r",
         0,
         {{1001, {"First01", "Lee", "0700000001"}}, before[1]}},
        {"InputEndsOnTheMainScreenAfterAnAdd",
         "\x0e"
         "Ann Lee 555\n",
         2, inserted(before, 0, ann)},
        {"InputEndsInTheAddFormWhichStoresNothing",
         "\x0e"
         "Ann Lee\n",
         2, before},
        {"InputEndsInTheEditFormWhichStoresNothing", "\x05.\nLee\n", 2, before},
        {"LinesEndedByCarriageReturnAndLineFeed",
         "\x0e"
         "Ann\r\nLee\r\n555\r\n\x11\r",
         0, inserted(before, 0, ann)},
        {"InputEndsAtTheExitQuestion", "\x11", 2, before},
        {"InputEndsAtTheExitQuestionAfterAnAdd",
         "\x0e"
         "Ann Lee 555\n\x11",
         2, inserted(before, 0, ann)},
        {"InputEndsAfterARefusedAnswer",
         "\x0e"
         "Ann Lee 5|5\n",
         2, before},
    };
}

class PipedFormTest : public ContactBookTestWith<PipedForm> {};

TEST_P(PipedFormTest, LinesAnswerTheFormsAndTheFileFollows) {
    const PipedForm& form = GetParam();
    writeContacts(TWO);
    PipedRun run = runPiped(PROGRAM, dir.path(), form.input);
    ASSERT_TRUE(run.status.has_value()) << "still running; output so far:\n"
                                        << escapeBytes(run.out);
    EXPECT_EQ(*run.status, (ExitStatus{true, form.status, 0}));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), form.file));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE});
}

INSTANTIATE_TEST_SUITE_P(Piped, PipedFormTest, ::testing::ValuesIn(pipedForms()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace e2e
