// Several programs on one contacts file: two copies of the contact book, and any other
// program that rewrites the file. Every change each of them confirmed is in the file.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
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
        launch.argv = programCommand(PROGRAM);
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        copies.push_back(std::make_unique<Copy>(Copy{std::make_unique<proc::Child>(launch), ""}));
        return *copies.back();
    }

    // Takes in what every copy has written, for up to `wait`.
    void drainOutputs(std::chrono::milliseconds wait) {
        std::vector<pollfd> fds;
        for (auto& copy : copies) {
            if (copy && copy->child->output() >= 0) {
                fds.push_back({copy->child->output(), POLLIN, 0});
            }
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        for (auto& copy : copies) {
            if (!copy) {
                continue;  // not started yet
            }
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

    // The file holds these people; two copies are started on it and show them.
    void startTwoCopiesOn(const std::vector<Person>& people) {
        writeContacts(people);
        for (int i = 0; i < 2; ++i) {
            Copy& copy = startCopy();
            ASSERT_TRUE(waitForOutput(copy, 0, people.back().first));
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
    ASSERT_NO_FATAL_FAILURE(startTwoCopiesOn(three));
    Copy& a = *copies[0];
    Copy& b = *copies[1];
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

// A copy edits a contact that another copy has deleted meanwhile: what was typed is kept.
// Deleting one that is already gone changes nothing.
TEST_F(SharedFileTest, AnEditOfAContactDeletedMeanwhileIsKept) {
    const std::vector<Person> three = numberedPeople(3);
    ASSERT_NO_FATAL_FAILURE(startTwoCopiesOn(three));
    Copy& a = *copies[0];
    Copy& b = *copies[1];
    const std::vector<ExpectedLine> lines = numberedLines(three);
    // B deletes the first contact, which both show highlighted.
    std::size_t before = b.output.size();
    ASSERT_TRUE(proc::writeAll(b.child->input(), "\x1b[3~"));
    ASSERT_TRUE(waitForOutput(b, before, "Deleting First01"));
    ASSERT_TRUE(typeAndWaitForFile(b, "\r", {lines[1], lines[2]}));
    // A still shows it, and edits it.
    const Person edited{"Edna", "Last01", "0700000001"};
    ASSERT_TRUE(typeAndWaitForFile(a,
                                   "\x05"
                                   "Edna . .\n",
                                   {{1001, edited}, lines[1], lines[2]}));
    // B deletes a contact A then deletes too: the second delete changes nothing.
    before = b.output.size();
    ASSERT_TRUE(proc::writeAll(b.child->input(), "\x1b[3~"));
    ASSERT_TRUE(waitForOutput(b, before, "Deleting First02"));
    ASSERT_TRUE(typeAndWaitForFile(b, "\r", {{1001, edited}, lines[2]}));
    before = a.output.size();
    ASSERT_TRUE(proc::writeAll(a.child->input(), "\x1b[B\x1b[3~"));
    ASSERT_TRUE(waitForOutput(a, before, "Deleting First02"));
    ASSERT_TRUE(proc::writeAll(a.child->input(), "\r"));
    ASSERT_NO_FATAL_FAILURE(quitAll());
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), {{1001, edited}, lines[2]}));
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

// Copies adding, editing and deleting in turns, many rounds, and killed (SIGKILL) at moments
// drawn from a logged seed: the file is whole after every kill, and at the end it holds
// every change that was seen in it, whichever copy made it.
class CopiesWithKillsTest : public SharedFileTest, public ::testing::WithParamInterface<int> {
  protected:
    std::set<std::string> namesInFile() {
        std::set<std::string> names;
        const auto lines = parseStoredContacts(dir.readFile(CONTACTS_FILE).value_or(""));
        EXPECT_TRUE(lines.has_value()) << "the file is not whole:\n"
                                       << escapeBytes(dir.readFile(CONTACTS_FILE).value_or(""));
        if (lines) {
            std::set<long long> ids;
            for (const StoredContact& line : *lines) {
                names.insert(line.first);
                EXPECT_TRUE(ids.insert(line.id).second) << "id " << line.id << " twice";
            }
        }
        return names;
    }

    // Starts copy `c` anew and waits until it shows the list it loaded.
    void restart(std::size_t c) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM);
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        copies[c] = std::make_unique<Copy>(Copy{std::make_unique<proc::Child>(launch), ""});
        ASSERT_TRUE(waitForOutput(*copies[c], 0, "Search For"));
    }
};

TEST_P(CopiesWithKillsTest, EveryChangeSeenInTheFileStays) {
    const std::size_t copyCount = static_cast<std::size_t>(GetParam());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    writeContacts(numberedPeople(3));
    copies.resize(copyCount);
    std::vector<std::set<std::string>> known(copyCount);  // what each copy's list holds
    for (std::size_t c = 0; c < copyCount; ++c) {
        ASSERT_NO_FATAL_FAILURE(restart(c));
        known[c] = namesInFile();
    }
    std::map<std::string, bool> mustBe;  // name -> present at the end
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        const std::size_t c = random() % copyCount;
        char name[16];
        std::snprintf(name, sizeof name, "k%03dc%zu", round, c);
        std::vector<std::string> ours;  // names this test made that copy c knows and exist
        const std::set<std::string> now = namesInFile();
        for (const std::string& n : known[c]) {
            if (n[0] != 'F' && now.count(n) != 0) {
                ours.push_back(n);
            }
        }
        std::string keys;
        std::string added;    // present once the change is made
        std::string removed;  // absent once the change is made
        const int kind = ours.empty() ? 0 : static_cast<int>(random() % 3);
        const std::string back(7, '\x7f');  // the search text of a name, taken off again
        if (kind == 0) {
            keys = "\x0e" + std::string(name) + " L 5\n";
            added = name;
        } else {
            const std::string target = ours[random() % ours.size()];
            removed = target;
            if (kind == 1) {
                keys = target + "\x1b[3~\r" + back;
            } else {
                added = "e" + std::string(name).substr(1);
                keys = target + "\x05" + added + " . .\n" + back;
            }
        }
        auto changeSeen = [&](const std::set<std::string>& names) {
            return (added.empty() || names.count(added) != 0) &&
                   (removed.empty() || names.count(removed) == 0);
        };
        Copy& copy = *copies[c];
        const std::size_t outputBefore = copy.output.size();
        ASSERT_TRUE(proc::writeAll(copy.child->input(), keys));
        const bool kill = random() % 4 == 0;
        const std::size_t killAfter = random() % 4000;  // bytes of output after the keys
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
        bool seen = false;
        while (!seen && proc::remainingUntil(deadline) > 0ms) {
            drainOutputs(5ms);
            if (kill && copy.output.size() >= outputBefore + killAfter) {
                break;
            }
            seen = changeSeen(namesInFile());
        }
        if (kill) {
            copy.child->kill(SIGKILL);
            copy.child->reap(true);
            ++kills;
            seen = changeSeen(namesInFile());  // it may have saved before the kill, or not
        } else {
            ASSERT_TRUE(seen) << "round " << round << ": the change of copy " << c
                              << " never reached the file";
        }
        if (seen) {
            if (!added.empty()) {
                mustBe[added] = true;
            }
            if (!removed.empty()) {
                mustBe[removed] = false;
            }
        }
        if (kill) {
            ASSERT_NO_FATAL_FAILURE(restart(c));
        } else {
            // After its save, the copy's list is the file as it was then.
            while (copy.output.find("Search For", outputBefore) == std::string::npos &&
                   proc::remainingUntil(deadline) > 0ms) {
                drainOutputs(5ms);
            }
        }
        known[c] = namesInFile();
    }
    ASSERT_NO_FATAL_FAILURE(quitAll());
    const std::set<std::string> final = namesInFile();
    for (const auto& [name, present] : mustBe) {
        EXPECT_EQ(final.count(name) != 0, present) << name;
    }
    RecordProperty("kills", kills);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiesWithKillsTest, ::testing::Values(2, 3));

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
