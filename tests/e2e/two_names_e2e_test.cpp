// One book under two names, "a/Contacts.txt" and its hard link "b/Contacts.txt", and one
// book two users share: runs of the program through either name, as either user, take turns
// as runs in one directory do, and each finds and finishes what a save of another that a
// kill cut off left, so nothing is lost and the book is never seen torn. Two imports of one
// file at once add it once; an export over a file with a second name is whole when killed.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"
#include "other_user.h"
#include "program_runs.h"
#include "required_tests.h"

namespace e2e {
namespace {

// What `list` prints of a contacts file, a line a contact without its line end, sorted;
// empty when the file is not whole.
std::vector<std::string> listedLinesOf(const std::string& book) {
    std::vector<std::string> lines;
    for (const StoredContact& contact :
         parseStoredContacts(book).value_or(std::vector<StoredContact>{})) {
        lines.push_back(contact.first + "\t" + contact.last + "\t" + contact.mobile);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> sortedLinesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// `count` new contacts whose first names start with `prefix`, as the lines `list` prints of
// them, and as a CSV file to import.
struct NewContacts {
    std::vector<std::string> listed;
    std::string csv;
};

NewContacts newContacts(const std::string& prefix, int count) {
    NewContacts made;
    made.csv = "First Name,Last Name,Mobile Phone\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(10000 + i);
        made.csv += prefix + n + ",Q" + n + ",9" + n + "\r\n";
        made.listed.push_back(prefix + n + "\tQ" + n + "\t9" + n);
    }
    return made;
}

std::vector<std::string> joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A book of `count` contacts, sorted as a save leaves it; the first names start with "N",
// after the "A" of the contacts the tests import, before their "Z".
std::string bookOf(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100000 + i);
        bytes += contactLine(i + 1, "N" + n, "L" + n, "555" + n);
    }
    return bytes;
}

// The counts of import's report for one file: "contactbook: NAME: N added, M already there".
struct Counts {
    int added = -1;
    int alreadyThere = -1;
};

Counts countsIn(const std::string& report) {
    static const std::regex counts(R"(: (\d+) added, (\d+) already there,)");
    std::smatch match;
    Counts found;
    if (std::regex_search(report, match, counts)) {
        found.added = std::stoi(match[1]);
        found.alreadyThere = std::stoi(match[2]);
    }
    return found;
}

// Where the program keeps the journals of every user's books.
constexpr const char* SHARED_JOURNALS = "/var/tmp/contactbook";

// The names of what lies in the shared directory of the journals of the file at `path`:
// its journal, and those set aside.
std::vector<std::string> journalsOf(const std::string& path) {
    std::vector<std::string> found;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return found;
    }
    const std::string name =
        "journal-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(SHARED_JOURNALS, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry == name || entry.starts_with(name + ".")) {
            found.push_back(entry);
        }
    }
    return found;
}

// Whether anything in `directory` is named like a journal or a temporary of a save.
std::vector<std::string> leftoversIn(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".journal") != std::string::npos ||
            name.find(".saving") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// Counts the writes into the file `name` of a directory, through inotify.
class WriteWatch {
  public:
    WriteWatch(const std::string& directory, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, directory.c_str(), IN_MODIFY);
        }
    }
    ~WriteWatch() { ::close(fd_); }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Waits up to `wait` for events; gives the count of writes so far.
    int writesAfter(std::chrono::milliseconds wait) {
        pollfd fd{fd_, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(wait.count()));
        alignas(inotify_event) char events[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                writes_ += event->len > 0 && name_ == event->name ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return writes_;
    }

  private:
    int fd_;
    std::string name_;
    int writes_ = 0;
};

class TwoNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every user may enter the directories; the book is root's, and its mode is the
        // test's to set.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        for (const char* directory : {"a", "b"}) {
            ASSERT_EQ(::mkdir(dir.file(directory).c_str(), 0755), 0);
        }
    }

    void TearDown() override {
        // Journals a failed test left of its files go with them, so that a later file given
        // the same inode does not meet them.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(dir.path(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            for (const std::string& journal : journalsOf(it->path().string())) {
                std::error_code notRemoved;
                std::filesystem::remove(std::filesystem::path(SHARED_JOURNALS) / journal,
                                        notRemoved);
            }
        }
    }

    std::string book() const { return dir.file("a/" + std::string(CONTACTS_FILE)); }

    // The book as "a/Contacts.txt" and "b/Contacts.txt", with that mode.
    void writeBook(const std::string& bytes, mode_t mode = 0644) {
        dir.writeFile("a/" + std::string(CONTACTS_FILE), bytes);
        ASSERT_EQ(::link(book().c_str(), dir.file("b/" + std::string(CONTACTS_FILE)).c_str()), 0);
        ASSERT_EQ(::chmod(book().c_str(), mode), 0);
    }

    proc::Launch launchIn(const std::string& directory, const std::vector<std::string>& arguments,
                          bool asOtherUser) const {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        launch.environment = programEnvironment(dir.file(directory));
        launch.workDir = dir.file(directory);
        launch.asOtherUser = asOtherUser;
        return launch;
    }

    // The program in `directory` ("a" or "b") with `arguments`, run to its end.
    proc::Run run(const std::string& directory, const std::vector<std::string>& arguments,
                  bool asOtherUser = false) const {
        return proc::runToEnd(launchIn(directory, arguments, asOtherUser), "", 60s);
    }

    // The program started in `directory`, its output dropped.
    std::unique_ptr<proc::Child> start(const std::string& directory,
                                       const std::vector<std::string>& arguments,
                                       bool asOtherUser = false) const {
        proc::Launch launch = launchIn(directory, arguments, asOtherUser);
        launch.in = proc::NULL_DEVICE;
        launch.out = proc::NULL_DEVICE;
        return std::make_unique<proc::Child>(launch);
    }

    // Imports run at once, `files[i]` in `directories[i]`: the reports, in that order.
    std::vector<std::string> importAtOnce(const std::vector<std::string>& directories,
                                          const std::vector<std::string>& files) {
        std::vector<std::unique_ptr<proc::Child>> children;
        for (std::size_t i = 0; i < files.size(); ++i) {
            proc::Launch launch = launchIn(directories[i], {"import", files[i]}, false);
            launch.in = proc::NULL_DEVICE;
            children.push_back(std::make_unique<proc::Child>(launch));
        }
        std::vector<std::string> reports(children.size());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (std::size_t i = 0; i < children.size(); ++i) {
            proc::Child& child = *children[i];
            while (child.error() >= 0 && proc::remainingUntil(deadline) > 0ms) {
                pollfd fd{child.error(), POLLIN, 0};
                ::poll(&fd, 1, 10);
                char buffer[4096];
                const ssize_t got = ::read(child.error(), buffer, sizeof buffer);
                if (got == 0) {
                    break;
                }
                if (got > 0) {
                    reports[i].append(buffer, static_cast<std::size_t>(got));
                }
            }
            const auto status = child.waitForExit(proc::remainingUntil(deadline));
            EXPECT_EQ(status, (ExitStatus{true, 0, 0})) << reports[i];
        }
        return reports;
    }

    TempDir dir;
};

// ---------------------------------------------------------------------------------------
// Runs through the two names take turns

TEST_F(TwoNamesTest, ImportsThroughBothNamesAtOnceLoseNothing) {
    std::string base = bookOf(50000);
    writeBook(base);
    std::vector<std::string> expected = listedLinesOf(base);
    constexpr int ROUNDS = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const NewContacts first = newContacts("A" + std::to_string(round) + "a", 2000);
        const NewContacts second = newContacts("A" + std::to_string(round) + "b", 2000);
        dir.writeFile("first.csv", first.csv);
        dir.writeFile("second.csv", second.csv);
        const std::vector<std::string> reports =
            importAtOnce({"a", "b"}, {dir.file("first.csv"), dir.file("second.csv")});
        for (const std::string& report : reports) {
            EXPECT_EQ(countsIn(report).added, 2000) << report;
        }
        expected = joined(joined(expected, first.listed), second.listed);
        const std::vector<std::string> now = listedLinesOf(dir.readFile("a/Contacts.txt").value());
        ASSERT_EQ(now.size(), expected.size()) << "contacts were lost";
        ASSERT_EQ(now, expected);
    }
}

// A full-screen copy adds through the second name while imports run through the first:
// every contact the copy confirmed, and every one imported, is in the book at the end.
TEST_F(TwoNamesTest, AFullScreenCopyThroughTheOtherNameLosesNoChange) {
    const std::string base = bookOf(20000);
    writeBook(base);
    constexpr int ADDS = 60;
    std::string keys;
    std::vector<std::string> expected = listedLinesOf(base);
    for (int i = 0; i < ADDS; ++i) {
        const std::string name = "Copy" + std::to_string(100 + i);
        keys += std::string(CTRL_N) + name + " C 5\n";
        expected.push_back(name + "\tC\t5");
    }
    keys += std::string(CTRL_Q) + ENTER;
    proc::Launch launch = launchIn("b", {}, false);
    launch.out = proc::NULL_DEVICE;
    proc::Child copy(launch);
    ASSERT_TRUE(proc::writeAll(copy.input(), keys));
    copy.closeInput();
    for (int round = 0; round < 6 && copy.running(); ++round) {
        const NewContacts imported = newContacts("A" + std::to_string(round), 300);
        dir.writeFile("more.csv", imported.csv);
        const proc::Run done = run("a", {"import", dir.file("more.csv")});
        ASSERT_EQ(done.status, (ExitStatus{true, 0, 0})) << done.err;
        expected = joined(expected, imported.listed);
    }
    EXPECT_EQ(copy.waitForExit(60s), (ExitStatus{true, 0, 0}));
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> now = listedLinesOf(dir.readFile("a/Contacts.txt").value());
    EXPECT_EQ(now.size(), expected.size()) << "changes were lost";
    EXPECT_EQ(now, expected);
}

// Two imports of one file at once, through one name or through the two: the file's contacts
// are added once, and the two reports add up to what was added.
struct SameFileCase {
    const char* name;
    const char* secondDirectory;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TwoImportsOfOneFile : public TwoNamesTest,
                            public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(TwoImportsOfOneFile, AddItOnce) {
    std::string base = bookOf(50000);
    writeBook(base);
    std::vector<std::string> expected = listedLinesOf(base);
    constexpr int ROUNDS = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const NewContacts imported = newContacts("A" + std::to_string(round), 2000);
        dir.writeFile("both.csv", imported.csv);
        const std::vector<std::string> reports = importAtOnce(
            {"a", GetParam().secondDirectory}, {dir.file("both.csv"), dir.file("both.csv")});
        const Counts first = countsIn(reports[0]);
        const Counts second = countsIn(reports[1]);
        EXPECT_EQ(first.added + second.added, 2000) << reports[0] << reports[1];
        EXPECT_EQ(first.alreadyThere + second.alreadyThere, 2000) << reports[0] << reports[1];
        expected = joined(expected, imported.listed);
        const std::vector<std::string> now = listedLinesOf(dir.readFile("a/Contacts.txt").value());
        ASSERT_EQ(now.size(), expected.size()) << "added twice, or lost";
        ASSERT_EQ(now, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TwoImportsOfOneFile,
                         ::testing::Values(SameFileCase{"ThroughOneName", "a"},
                                           SameFileCase{"ThroughTheTwoNames", "b"}),
                         [](const ::testing::TestParamInfo<SameFileCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// ---------------------------------------------------------------------------------------
// A save killed halfway, taken up through the other name

// Whose import through "a" is killed, and who reads and saves through "b" next; the book is
// root's, and every user may write it.
struct KilledCase {
    const char* name;
    bool killedAsOtherUser;
    bool nextAsOtherUser;
};

void PrintTo(const KilledCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledSaveThroughOneName : public TwoNamesTest,
                                 public ::testing::WithParamInterface<KilledCase> {
  protected:
    void SetUp() override {
        TwoNamesTest::SetUp();
        if ((GetParam().killedAsOtherUser || GetParam().nextAsOtherUser) &&
            !other_user::possible()) {
            SKIP_UNLESS_REQUIRED() << "another user to run as needs root";
        }
    }
};

TEST_P(KilledSaveThroughOneName, IsOldOrNewWholeThroughTheOther) {
    const KilledCase& c = GetParam();
    writeBook(bookOf(50000), 0666);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::chrono::microseconds wholeImport{0};
    constexpr int ROUNDS = 12;
    int leftOld = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        const std::string old = dir.readFile("a/Contacts.txt").value();
        const NewContacts imported = newContacts("A" + std::to_string(round), 2000);
        dir.writeFile("in.csv", imported.csv);
        ASSERT_EQ(::chmod(dir.file("in.csv").c_str(), 0644), 0);
        {
            // Killed in odd rounds after a random number of the writes into the book, in
            // even ones at a random moment of the whole import.
            WriteWatch watch(dir.file("a"), CONTACTS_FILE);
            const auto started = std::chrono::steady_clock::now();
            std::unique_ptr<proc::Child> import =
                start("a", {"import", dir.file("in.csv")}, c.killedAsOtherUser);
            if (round == 0) {
                ASSERT_EQ(import->waitForExit(60s), (ExitStatus{true, 0, 0}));
                wholeImport = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started);
            } else if (round % 2 == 1) {
                const int writes = std::uniform_int_distribution<int>(1, 30)(random);
                const auto deadline = std::chrono::steady_clock::now() + 60s;
                while (watch.writesAfter(1ms) < writes && import->running() &&
                       proc::remainingUntil(deadline) > 0ms) {
                }
                import->kill(SIGKILL);
            } else {
                const auto killAt =
                    started + std::chrono::microseconds(std::uniform_int_distribution<long long>(
                                  0, wholeImport.count() * 3 / 2)(random));
                while (std::chrono::steady_clock::now() < killAt) {
                    pollfd none{-1, 0, 0};
                    ::poll(&none, 0, 0);
                }
                import->kill(SIGKILL);
            }
            import->waitForExit(60s);
        }
        // Through the other name: the book as a whole, the old one or the new one.
        const std::vector<std::string> oldLines = listedLinesOf(old);
        const std::vector<std::string> newLines = joined(oldLines, imported.listed);
        const proc::Run listed = run("b", {"list"}, c.nextAsOtherUser);
        ASSERT_EQ(listed.status, (ExitStatus{true, 0, 0})) << listed.err;
        const std::vector<std::string> seen = sortedLinesOf(listed.out);
        ASSERT_TRUE(seen == oldLines || seen == newLines)
            << "list printed neither the old nor the new book: " << seen.size() << " contacts, "
            << listed.err;
        leftOld += seen == oldLines ? 1 : 0;
        // And a save through it keeps that book and adds its own.
        const NewContacts more = newContacts("Z" + std::to_string(round), 10);
        dir.writeFile("more.csv", more.csv);
        ASSERT_EQ(::chmod(dir.file("more.csv").c_str(), 0644), 0);
        const proc::Run saved = run("b", {"import", dir.file("more.csv")}, c.nextAsOtherUser);
        ASSERT_EQ(saved.status, (ExitStatus{true, 0, 0})) << saved.err;
        EXPECT_EQ(listedLinesOf(dir.readFile("a/Contacts.txt").value()), joined(seen, more.listed));
        EXPECT_EQ(journalsOf(book()), std::vector<std::string>{});
        EXPECT_EQ(leftoversIn(dir.file("a")), std::vector<std::string>{});
        EXPECT_EQ(leftoversIn(dir.file("b")), std::vector<std::string>{});
        ASSERT_EQ(dir.readFile("a/Contacts.txt"), dir.readFile("b/Contacts.txt"))
            << "the two names no longer name one file";
    }
    RecordProperty("rounds_left_old", leftOld);
}

INSTANTIATE_TEST_SUITE_P(Users, KilledSaveThroughOneName,
                         ::testing::Values(KilledCase{"BothByTheOwner", false, false},
                                           KilledCase{"NextByAnotherUser", false, true},
                                           KilledCase{"KilledAsAnotherUser", true, false}),
                         [](const ::testing::TestParamInfo<KilledCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A user who may read the book but not write it, meeting the journal of a save that a kill
// cut off halfway, cannot finish it: the command ends with status 1 and names the journal,
// and never prints the torn book. The owner's next command finishes it.
class TornBookForAReader : public TwoNamesTest {
  protected:
    void SetUp() override {
        TwoNamesTest::SetUp();
        if (!other_user::possible()) {
            SKIP_UNLESS_REQUIRED() << "another user to run as needs root";
        }
    }
};

TEST_F(TornBookForAReader, IsNeverPrinted) {
    const std::string old = bookOf(200000);
    writeBook(old, 0644);
    const NewContacts imported = newContacts("A", 2000);
    dir.writeFile("in.csv", imported.csv);
    const std::vector<std::string> newLines = joined(listedLinesOf(old), imported.listed);
    // The owner's import through "a", killed once it has begun to write the book: tried
    // again, the book put back, until the kill leaves it torn (neither old nor new).
    bool torn = false;
    for (int attempt = 0; attempt < 20 && !torn; ++attempt) {
        WriteWatch watch(dir.file("a"), CONTACTS_FILE);
        std::unique_ptr<proc::Child> import = start("a", {"import", dir.file("in.csv")});
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (watch.writesAfter(1ms) == 0 && import->running() &&
               proc::remainingUntil(deadline) > 0ms) {
        }
        import->kill(SIGKILL);
        import->waitForExit(60s);
        const std::string now = dir.readFile("a/Contacts.txt").value();
        torn = now != old && listedLinesOf(now) != newLines;
        if (!torn) {
            // Back to the old book, through its own inode, with no journal.
            for (const std::string& journal : journalsOf(book())) {
                std::filesystem::remove(std::filesystem::path(SHARED_JOURNALS) / journal);
            }
            ASSERT_EQ(::truncate(book().c_str(), 0), 0);
            std::FILE* file = std::fopen(book().c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            std::fwrite(old.data(), 1, old.size(), file);
            std::fclose(file);
        }
    }
    ASSERT_TRUE(torn) << "no kill left the book torn";
    const std::vector<std::string> journals = journalsOf(book());
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = std::string(SHARED_JOURNALS) + "/" + journals[0];

    for (const auto& [directory, command] :
         {std::pair<std::string, std::string>{"b", "list"}, {"a", "export"}}) {
        SCOPED_TRACE(command + " through " + directory);
        const proc::Run read = run(directory, {command}, true);
        EXPECT_EQ(read.status, (ExitStatus{true, 1, 0}));
        EXPECT_TRUE(read.out.empty())
            << "the torn book was printed: " << read.out.size() << " bytes";
        EXPECT_TRUE(read.err.starts_with("File could not be opened\ncontactbook: " + journal +
                                         ": only a user who may write the book can apply this "
                                         "journal;"))
            << read.err;
        EXPECT_EQ(journalsOf(book()), journals) << "the journal was touched";
    }
    const proc::Run owners = run("b", {"list"});
    ASSERT_EQ(owners.status, (ExitStatus{true, 0, 0})) << owners.err;
    EXPECT_EQ(sortedLinesOf(owners.out), newLines);
    EXPECT_EQ(journalsOf(book()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// An export over a file with a second name, killed at random moments

TEST_F(TwoNamesTest, AnExportOverAFileWithASecondNameIsWholeWhenKilled) {
    writeBook(bookOf(50000));
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    const std::string output = dir.file("out/all.vcf");
    const std::string secondName = dir.file("out/again.vcf");
    // The old output, and the new one, each made by an export that was not cut off.
    ASSERT_EQ(run("a", {"export", "--format", "csv", "--output", output}).status,
              (ExitStatus{true, 0, 0}));
    const std::string oldBytes = dir.readFile("out/all.vcf").value();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run("a", {"export", "--output", output}).status, (ExitStatus{true, 0, 0}));
    const auto wholeExport = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const std::string newBytes = dir.readFile("out/all.vcf").value();
    ASSERT_NE(oldBytes, newBytes);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    constexpr int ROUNDS = 20;
    int leftOld = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        std::filesystem::remove(output);
        std::filesystem::remove(secondName);
        dir.writeFile("out/all.vcf", oldBytes);
        ASSERT_EQ(::link(output.c_str(), secondName.c_str()), 0);
        {
            const auto begun = std::chrono::steady_clock::now();
            std::unique_ptr<proc::Child> exporting = start("a", {"export", "--output", output});
            const auto killAt =
                begun + std::chrono::microseconds(std::uniform_int_distribution<long long>(
                            0, wholeExport.count() * 3 / 2)(random));
            while (std::chrono::steady_clock::now() < killAt) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 0);
            }
            exporting->kill(SIGKILL);
            exporting->waitForExit(60s);
        }
        const std::string now = dir.readFile("out/all.vcf").value();
        ASSERT_TRUE(now == oldBytes || now == newBytes)
            << "the output is neither the old nor the new one: " << now.size() << " bytes";
        leftOld += now == oldBytes ? 1 : 0;
        // The next export leaves the new output, and nothing else behind.
        ASSERT_EQ(run("a", {"export", "--output", output}).status, (ExitStatus{true, 0, 0}));
        EXPECT_EQ(dir.readFile("out/all.vcf"), newBytes);
        EXPECT_EQ(journalsOf(output), std::vector<std::string>{});
        EXPECT_EQ(journalsOf(secondName), std::vector<std::string>{});
        EXPECT_EQ(leftoversIn(dir.file("out")), std::vector<std::string>{});
        // Replaced by a rename: the second name keeps the old file.
        EXPECT_EQ(dir.readFile("out/again.vcf"), oldBytes);
    }
    RecordProperty("rounds_left_old", leftOld);
}

}  // namespace
}  // namespace e2e
