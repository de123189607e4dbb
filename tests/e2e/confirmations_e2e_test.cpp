// The delete question: what it shows, which keys answer it, and the contacts file after
// each answer, byte for byte.
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

std::string fileWithout(const std::vector<Person>& people, std::size_t removed) {
    std::string file;
    for (std::size_t i = 0; i < people.size(); ++i) {
        if (i != removed) {
            file += contactLine(1001 + static_cast<long>(i), people[i].first, people[i].last,
                                people[i].mobile);
        }
    }
    return file;
}

std::vector<Person> peopleWithout(std::vector<Person> people, std::size_t removed) {
    people.erase(people.begin() + static_cast<std::ptrdiff_t>(removed));
    return people;
}

// The question is asked about the highlighted second row; then the answer keys.
struct DeleteAnswer {
    const char* name;
    std::string ask;     // the key that opens the question
    std::string answer;  // every key pressed on the question
    bool deletes;
};

void PrintTo(const DeleteAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

// Keys the question must drop: letters (capital S too), a digit, Backspace, Ctrl+Q,
// Ctrl+N, Ctrl+E, a blank, Up, Right and Del again.
const std::string IGNORED =
    std::string("xS0") + BACKSPACE + CTRL_Q + CTRL_N + CTRL_E + " " + "\x1b[A" + RIGHT_ARROW + DEL;

const DeleteAnswer DELETE_ANSWERS[] = {
    {"EnterAfterDelDeletes", DEL, ENTER, true},
    {"EnterAfterCapitalSDeletes", "S", ENTER, true},
    {"EscKeeps", DEL, ESC, false},
    {"DelAgainDeletesNothing", DEL, std::string(DEL) + ESC, false},
    {"OtherKeysAreDroppedThenEscKeeps", DEL, IGNORED + ESC, false},
    {"OtherKeysAreDroppedThenEnterDeletes", "S", IGNORED + ENTER, true},
};

class DeleteAnswerTest : public ContactBookTestWith<DeleteAnswer> {};

TEST_P(DeleteAnswerTest, FileAndScreenFollowTheAnswer) {
    const DeleteAnswer& answer = GetParam();
    const std::vector<Person> people = numberedPeople(3);
    const std::string before = contactsFileFor(people);
    dir.writeFile(CONTACTS_FILE, before);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DOWN_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    press(answer.ask);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[1])));
    press(answer.answer);
    if (answer.deletes) {
        // The selection keeps its row, which now holds the contact after the deleted one.
        EXPECT_TRUE(screenShows(*terminal, mainScreen({peopleWithout(people, 1), 0, 3, ""})));
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), fileWithout(people, 1));
    } else {
        EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), before);
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteAnswerTest, ::testing::ValuesIn(DELETE_ANSWERS),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContactBookTest, DelAfterRightAsksAboutTheFirstRowOfTheNewPage) {
    const std::vector<Person> people = numberedPeople(21);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DOWN_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    press(RIGHT_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 1, 2, ""})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[10])));
    press(ENTER);
    // The selection (the second contact) was never moved: its page is shown again.
    EXPECT_TRUE(screenShows(*terminal, mainScreen({peopleWithout(people, 10), 0, 3, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), fileWithout(people, 10));
}

TEST_F(ContactBookTest, EnterDeletesTheContactAskedAboutAndNotItsNamesake) {
    const std::vector<Person> people = {
        {"Ann", "Lee", "111"}, {"Ann", "Lee", "222"}, {"Bob", "Marsh", "333"}};
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DOWN_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, 3, ""})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[1])));
    press(ENTER);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({peopleWithout(people, 1), 0, 3, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), fileWithout(people, 1));
}

TEST_F(ContactBookTest, DeletingTheLastContactLeavesAnEmptyFileAndTheNotice) {
    const std::vector<Person> people = {{"Ann", "Lee", "111"}};
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[0])));
    press(ENTER);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), std::string());
    // With nothing listed, Del and S ask nothing; the letter after them is searched for.
    press(std::string(DEL) + "S" + "q");
    EXPECT_TRUE(screenShows(*terminal, mainScreen({{}, 0, FIRST_LIST_ROW, "q"})));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A resized window is cleared by the terminal or left half drawn; either way the question
// must be there again, and still answer the keys.
TEST_F(ContactBookTest, AResizeDrawsTheQuestionAgain) {
    const std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[0])));
    ASSERT_TRUE(terminal->waitForKeyMode());
    terminal->feedScreen("\x1b[2J\x1b[5;1Hleft over");
    ASSERT_EQ(terminal->rowText(4), "left over");
    terminal->resize(45, 120);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(people[0])));
    press(ESC);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));

    press(CTRL_Q);
    ASSERT_TRUE(screenShows(*terminal, exitConfirmation()));
    ASSERT_TRUE(terminal->waitForKeyMode());
    terminal->feedScreen("\x1b[2J");
    terminal->resize(40, 100);
    ASSERT_TRUE(screenShows(*terminal, exitConfirmation()));
    press(ESC);
    EXPECT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Two lines with one id, as a hand edit or two joined files leave them: the dialogs act on
// the contact shown, and the ids saved are unique.
TEST_F(ContactBookTest, RepeatedIdsDeleteAndEditTheContactShown) {
    const Person ann{"Ann", "A", "111"};
    const Person bob{"Bob", "B", "222"};
    const Person cid{"Cid", "C", "333"};
    dir.writeFile(CONTACTS_FILE, contactLine(5, "Ann", "A", "111") +
                                     contactLine(5, "Bob", "B", "222") +
                                     contactLine(5, "Cid", "C", "333"));
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{ann, bob, cid}, 0, FIRST_LIST_ROW, ""})));
    press(DOWN_ARROW);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{ann, bob, cid}, 0, 3, ""})));
    press(DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation(bob)));
    press(ENTER);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{ann, cid}, 0, 3, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE),
              contactLine(5, "Ann", "A", "111") + contactLine(1, "Cid", "C", "333"));

    // Cid is highlighted; the edit changes Cid, not Ann.
    press(std::string(CTRL_E) + "Cy . .\r");
    const Person cy{"Cy", "C", "333"};
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{ann, cy}, 0, 3, ""})));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE),
              contactLine(5, "Ann", "A", "111") + contactLine(1, "Cy", "C", "333"));
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
}  // namespace e2e
