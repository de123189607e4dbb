// Several programs on one contacts file: two copies of the contact book, and any other
// program that rewrites the file. Every change each of them confirmed is in the file.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

// A copy of the contact book driven through pipes, as a script runs it.
struct Copy {
    std::unique_ptr<proc::Child> child;
    std::string output;
};

class SharedFileTest : public ContactBookTest {
  protected:
    Copy& startCopy() {
        proc::Launch launch;
        launch.argv = {PROGRAM};
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        copies.push_back(std::make_unique<Copy>(Copy{std::make_unique<proc::Child>(launch), ""}));
        return *copies.back();
    }

    // Takes in what every copy has written, for up to `wait`.
    void drainOutputs(std::chrono::milliseconds wait) {
        std::vector<pollfd> fds;
        for (auto& copy : copies) {
            if (copy->child->output() >= 0) {
                fds.push_back({copy->child->output(), POLLIN, 0});
            }
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        for (auto& copy : copies) {
            char buffer[8192];
            for (;;) {
                const ssize_t got = ::read(copy->child->output(), buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                copy->output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }

    // Waits until the copy has drawn `text` (again) after `from` bytes of its output.
    ::testing::AssertionResult waitForOutput(Copy& copy, std::size_t from, std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
        while (copy.output.find(text, from) == std::string::npos) {
            if (proc::remainingUntil(deadline) == 0ms) {
                return ::testing::AssertionFailure() << "no \"" << text << "\" in the output";
            }
            drainOutputs(10ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Types at a copy, then waits for the file to hold what `expected` says.
    ::testing::AssertionResult typeAndWaitForFile(Copy& copy, std::string_view keys,
                                                  const std::vector<ExpectedLine>& expected) {
        if (!proc::writeAll(copy.child->input(), keys)) {
            return ::testing::AssertionFailure() << "cannot type " << escapeBytes(keys);
        }
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
        for (;;) {
            drainOutputs(10ms);
            ::testing::AssertionResult holds = fileHolds(dir.readFile(CONTACTS_FILE), expected);
            if (holds || proc::remainingUntil(deadline) == 0ms) {
                return holds;
            }
        }
    }

    void quitAll() {
        for (auto& copy : copies) {
            ASSERT_TRUE(proc::writeAll(copy->child->input(), "\x11\r"));
            copy->child->closeInput();
        }
        for (auto& copy : copies) {
            const auto status = copy->child->waitForExit(DEFAULT_TIMEOUT);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
        }
    }

    std::vector<std::unique_ptr<Copy>> copies;
};

const Person ANN{"Ann", "A", "1"};
const Person ANNA{"Anna", "A", "1"};
const Person BOB{"Bob", "B", "2"};
const Person ZED{"Zed", "Z", "7"};

TEST_F(SharedFileTest, TwoCopiesKeepEachOthersChanges) {
    const std::vector<Person> three = numberedPeople(3);
    writeContacts(three);
    Copy& a = startCopy();
    Copy& b = startCopy();
    ASSERT_TRUE(waitForOutput(a, 0, "First03"));
    ASSERT_TRUE(waitForOutput(b, 0, "First03"));
    const std::vector<ExpectedLine> base = numberedLines(three);
    auto with = [&base](std::vector<ExpectedLine> front) {
        std::vector<ExpectedLine> lines = front;
        lines.insert(lines.end(), base.begin(), base.end());
        return lines;
    };

    // Each adds while the other holds the list it loaded before.
    ASSERT_TRUE(typeAndWaitForFile(a,
                                   "\x0e"
                                   "Ann A 1\n",
                                   with({{ANY_NEW_ID, ANN}})));
    ASSERT_TRUE(typeAndWaitForFile(b,
                                   "\x0e"
                                   "Bob B 2\n",
                                   with({{ANY_NEW_ID, ANN}, {ANY_NEW_ID, BOB}})));
    // A edits the contact it added (its highlight) after B's save; B then deletes its own.
    ASSERT_TRUE(typeAndWaitForFile(a,
                                   "\x05"
                                   "Anna . .\n",
                                   with({{ANY_NEW_ID, ANNA}, {ANY_NEW_ID, BOB}})));
    const std::size_t before = b.output.size();
    ASSERT_TRUE(proc::writeAll(b.child->input(), "\x1b[3~"));
    ASSERT_TRUE(waitForOutput(b, before, "Deleting Bob B"));
    ASSERT_TRUE(typeAndWaitForFile(b, "\r", with({{ANY_NEW_ID, ANNA}})));
    ASSERT_NO_FATAL_FAILURE(quitAll());
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), with({{ANY_NEW_ID, ANNA}})));
}

// Three copies adding as fast as their input comes, all at once: every contact each of
// them added is in the file at the end, and the file is whole.
TEST_F(SharedFileTest, CopiesSavingAtOnceLoseNothing) {
    writeContacts(numberedPeople(3));
    constexpr int COPIES = 3;
    constexpr int ADDS = 40;
    std::vector<Copy*> started;
    for (int c = 0; c < COPIES; ++c) {
        started.push_back(&startCopy());
    }
    std::vector<std::string> scripts(COPIES);
    std::vector<std::string> added;
    for (int c = 0; c < COPIES; ++c) {
        for (int i = 0; i < ADDS; ++i) {
            const std::string name = "C" + std::to_string(c) + "n" + std::to_string(100 + i);
            scripts[static_cast<std::size_t>(c)] += "\x0e" + name + " L 5\n";
            added.push_back(name);
        }
    }
    for (int c = 0; c < COPIES; ++c) {
        ASSERT_TRUE(proc::writeAll(started[static_cast<std::size_t>(c)]->child->input(),
                                   scripts[static_cast<std::size_t>(c)]));
    }
    ASSERT_NO_FATAL_FAILURE(quitAll());
    const std::optional<std::vector<StoredContact>> lines =
        parseStoredContacts(dir.readFile(CONTACTS_FILE).value_or(""));
    ASSERT_TRUE(lines.has_value()) << "the file is not whole";
    std::vector<std::string> names;
    for (const StoredContact& line : *lines) {
        names.push_back(line.first);
    }
    for (const std::string& name : added) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is lost";
    }
    EXPECT_EQ(names.size(), added.size() + 3);
}

TEST_F(SharedFileTest, LinesAnotherProgramWroteSurviveTheNextSave) {
    const std::vector<Person> three = numberedPeople(3);
    writeContacts(three);
    Copy& a = startCopy();
    ASSERT_TRUE(waitForOutput(a, 0, "First03"));
    // Another program rewrites the file while the contact book runs.
    dir.writeFile(CONTACTS_FILE, contactsFileFor(three) + contactLine(77, "Zed", "Z", "7"));
    std::vector<ExpectedLine> expected = {{ANY_NEW_ID, ANN}};
    for (const ExpectedLine& line : numberedLines(three)) {
        expected.push_back(line);
    }
    expected.push_back({77, ZED});
    ASSERT_TRUE(typeAndWaitForFile(a,
                                   "\x0e"
                                   "Ann A 1\n",
                                   expected));
    ASSERT_NO_FATAL_FAILURE(quitAll());
}

}  // namespace
}  // namespace e2e
