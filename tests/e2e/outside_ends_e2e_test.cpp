// What the world outside can do to the program: close its standard streams, quit it from
// the keyboard, limit the size of its files or its memory, stop reading its output. Each
// ends through the program's own exit path, or is waited out, never spun on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

proc::Launch programIn(const TempDir& dir) {
    proc::Launch launch;
    launch.argv = programCommand(PROGRAM);
    launch.environment = programEnvironment(dir.path());
    launch.workDir = dir.path();
    return launch;
}

// ---------------------------------------------------------------------------------------
// Closed standard streams

struct ClosedStreams {
    const char* name;
    int in;
    int out;
    std::string input;  // written when standard input is a pipe
    int status;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) {
    *out << c.name;
}

class ClosedStreamsTest : public ContactBookTestWith<ClosedStreams> {};

TEST_P(ClosedStreamsTest, EndAsDocumentedAtOnce) {
    const ClosedStreams& c = GetParam();
    writeContacts(numberedPeople(3));
    proc::Launch launch = programIn(dir);
    launch.in = c.in;
    launch.out = c.out;
    proc::Child child(launch);
    if (child.input() >= 0) {
        ASSERT_TRUE(proc::writeAll(child.input(), c.input));
        child.closeInput();
    }
    const auto status = child.waitForExit(DEFAULT_TIMEOUT);
    ASSERT_TRUE(status.has_value()) << "still running (blocked or spinning)";
    EXPECT_EQ(*status, (ExitStatus{true, c.status, 0}));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), contactsFileFor(numberedPeople(3)));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamsTest,
    ::testing::Values(ClosedStreams{"InputClosed", proc::CLOSED, proc::PIPE, "", 2},
                      ClosedStreams{"InputAndOutputClosed", proc::CLOSED, proc::CLOSED, "", 2},
                      ClosedStreams{"OutputClosed", proc::PIPE, proc::CLOSED, "\x11\r", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Limits

void limitTo(int resource, rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(resource, &limit);
}

// The address space a run is held to where memory is to run out. The program's libraries
// take some 50 MB of it before the book is read (libphonenumber brings ICU, whose data
// alone is 30 MB); the big book's bytes alone are more than all of it.
constexpr rlim_t MEMORY_LIMIT = rlim_t{100} << 20;

void limitMemory() {
    limitTo(RLIMIT_AS, MEMORY_LIMIT);
}

// A book of about 115 MB.
void writeBigBook(const TempDir& dir) {
    std::ofstream big(dir.file(CONTACTS_FILE), std::ios::binary);
    const std::string line = contactLine(1, std::string(100, 'n'), "Big", "0700");
    for (int i = 0; i < 1'000'000; ++i) {
        big << line;
    }
}

// The failure message of a save stopped by the file size limit: the second line names the
// save's temporary (its name ends with the number of the process) and the reason.
bool namesTheTemporaryAsTooLarge(const std::string& err, const TempDir& dir) {
    const std::string start =
        "File could not be opened\ncontactbook: " + dir.file(".Contacts.txt.saving.");
    const std::string end = ": File too large\n";
    if (err.size() < start.size() + end.size() || err.compare(0, start.size(), start) != 0 ||
        err.compare(err.size() - end.size(), end.size(), end) != 0) {
        return false;
    }
    const std::string number = err.substr(start.size(), err.size() - start.size() - end.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

// With the file size limited below what the save must write, the save fails as any failed
// save does: the message, status 1, the old file as it was and no temporary.
TEST_F(ContactBookTest, AFileSizeLimitMakesTheSaveFailCleanly) {
    writeContacts(numberedPeople(300));  // about 10 KB
    const std::string before = contactsFileFor(numberedPeople(300));
    proc::Launch launch = programIn(dir);
    launch.prepare = [] { limitTo(RLIMIT_FSIZE, 4096); };
    const proc::Run run = proc::runToEnd(launch,
                                         "\x0e"
                                         "Ann Lee 555\n\x11\r");
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, (ExitStatus{true, 1, 0}));
    EXPECT_TRUE(namesTheTemporaryAsTooLarge(run.err, dir)) << run.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), before);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE}) << "no temporary is left";
}

// The commands for scripts at the same limit: each write past it fails, and the command ends
// through its own failure path (status 1, its message ending in the system's "File too
// large"), never killed by the signal, and leaves nothing in the book's directory but what
// was there: no temporary, no journal (the state directory lies in it too, under HOME).
struct LimitedCommand {
    const char* name;
    std::vector<std::string> arguments;
    // What standard error starts with ("DIR/" stands for the book's directory); it ends
    // in ": File too large\n".
    std::string messageStart;
    bool bookLinked = false;    // Contacts.txt has a second name, so it is written in place
    bool outputLinked = false;  // out.vcf is there with a second name, copy.vcf
};

void PrintTo(const LimitedCommand& command, std::ostream* out) {
    *out << command.name;
}

// A book with two names is written in place under a journal, which lies in the directory
// every user's journals share, named by the book's device and inode.
const std::string SHARED_JOURNALS = "/var/tmp/contactbook/";

class FileSizeLimitTest : public ContactBookTestWith<LimitedCommand> {
  protected:
    // Every regular file under the book's directory, by its path there.
    std::vector<std::string> regularFilesIn() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir outside;  // standard output and error, out of the book's directory
};

TEST_P(FileSizeLimitTest, EndsWithStatusOneAndTheMessageAndLeavesNothing) {
    const LimitedCommand& command = GetParam();
    // About 24 KB, every contact found by each command: every output outgrows 4 KiB.
    std::string book;
    for (int i = 1; i <= 1000; ++i) {
        book += contactLine(i, "Ann" + std::to_string(i), "Lee", "555-0101");
    }
    dir.writeFile(CONTACTS_FILE, book);
    dir.writeFile("in.csv", "First Name,Last Name,Mobile Phone\r\nBob,Cox,555-0199\r\n");
    std::vector<std::string> expectedFiles = {CONTACTS_FILE, "in.csv"};
    if (command.bookLinked) {
        std::filesystem::create_hard_link(dir.file(CONTACTS_FILE), dir.file("second.txt"));
        expectedFiles.push_back("second.txt");
    }
    const std::string oldOutput = "the old output\n";
    if (command.outputLinked) {
        dir.writeFile("out.vcf", oldOutput);
        std::filesystem::create_hard_link(dir.file("out.vcf"), dir.file("copy.vcf"));
        expectedFiles.insert(expectedFiles.end(), {"copy.vcf", "out.vcf"});
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());

    proc::Launch launch = programIn(dir);
    launch.argv = programCommand(PROGRAM, command.arguments);
    launch.in = proc::NULL_DEVICE;
    const int out = ::open(outside.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(outside.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    launch.out = out;
    launch.err = err;
    launch.prepare = [] { limitTo(RLIMIT_FSIZE, 4096); };
    std::optional<ExitStatus> status;
    {
        proc::Child child(launch);
        ::close(out);
        ::close(err);
        status = child.waitForExit(60s);
    }
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0}));
    const std::string message = outside.readFile("err").value_or("");
    std::string start = command.messageStart;
    if (start.find("DIR/") != std::string::npos) {
        start.replace(start.find("DIR/"), 4, dir.path() + "/");
    }
    EXPECT_TRUE(message.starts_with(start) && message.ends_with(": File too large\n") &&
                std::count(message.begin(), message.end(), '\n') ==
                    std::count(start.begin(), start.end(), '\n') + 1)
        << message;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book);
    EXPECT_EQ(regularFilesIn(), expectedFiles) << "a temporary or a journal is left";
    if (command.bookLinked) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(CONTACTS_FILE).c_str(), &info), 0);
        const std::string journal = SHARED_JOURNALS + "journal-" + std::to_string(info.st_dev) +
                                    "-" + std::to_string(info.st_ino);
        EXPECT_FALSE(std::filesystem::exists(journal)) << journal << " is left";
    }
    if (command.outputLinked) {
        EXPECT_EQ(dir.readFile("out.vcf"), oldOutput);
    }
}

const std::string TO_STANDARD_OUTPUT = "contactbook: standard output could not be written: ";
const std::string SAVE_FAILED = "File could not be opened\ncontactbook: DIR/";
const std::string JOURNAL_FAILED = "File could not be opened\ncontactbook: " + SHARED_JOURNALS;

INSTANTIATE_TEST_SUITE_P(
    Commands, FileSizeLimitTest,
    ::testing::Values(
        LimitedCommand{"List", {"list"}, TO_STANDARD_OUTPUT},
        LimitedCommand{"Find", {"find", "ann"}, TO_STANDARD_OUTPUT},
        LimitedCommand{"Lookup", {"lookup", "5550101"}, TO_STANDARD_OUTPUT},
        LimitedCommand{"ExportToStandardOutput", {"export"}, TO_STANDARD_OUTPUT},
        LimitedCommand{"ExportToAFile", {"export", "--output", "out.vcf"}, "contactbook: out.vcf"},
        LimitedCommand{"ExportOverAFileWithTwoNames",
                       {"export", "--output", "out.vcf"},
                       "contactbook: out.vcf",
                       false,
                       true},
        LimitedCommand{"Import", {"import", "in.csv"}, SAVE_FAILED},
        LimitedCommand{"ImportIntoABookWithTwoNames", {"import", "in.csv"}, JOURNAL_FAILED, true}),
    [](const auto& test) { return std::string(test.param.name); });

#ifndef CONTACTBOOK_TESTS_SANITIZED
constexpr bool SANITIZED = false;
#else
constexpr bool SANITIZED = true;
#endif

// Out of memory: a one-line message, status 1, the file as it was.
TEST_F(ContactBookTest, RunningOutOfMemoryEndsWithAMessage) {
    if (SANITIZED) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    }
    writeBigBook(dir);
    const auto sizeBefore = dir.readFile(CONTACTS_FILE)->size();
    proc::Launch launch = programIn(dir);
    launch.prepare = limitMemory;
    const proc::Run run = proc::runToEnd(launch, "\x11\r", 60s);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, (ExitStatus{true, 1, 0}));
    EXPECT_EQ(run.err, "Out of memory\n");
    EXPECT_EQ(dir.readFile(CONTACTS_FILE)->size(), sizeBefore);
}

// Memory runs out once the add's file has taken the book's place: the change is kept, and
// the program says so and ends with status 3, never with the status of a lost change.
TEST_F(ContactBookTest, OutOfMemoryOnceTheFileIsInPlaceSaysTheChangeIsSaved) {
#ifndef MEMORY_AFTER_RENAME_PRELOAD
    GTEST_SKIP() << "the preloaded allocator is not built with the sanitizers";
#else
    writeContacts(numberedPeople(3000));
    proc::Launch launch = programIn(dir);
    launch.environment.push_back(std::string("LD_PRELOAD=") + MEMORY_AFTER_RENAME_PRELOAD);
    const proc::Run run = proc::runToEnd(launch,
                                         "\x0e"
                                         "Abe Cox 5550\n\x11\r");
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, (ExitStatus{true, 3, 0})) << run.err;
    EXPECT_EQ(run.err,
              "Out of memory\nThe last change is saved in " + dir.file(CONTACTS_FILE) + "\n");
    const std::string file = dir.readFile(CONTACTS_FILE).value_or("");
    const std::size_t at = file.find("|Abe|Cox|5550\r\n");
    EXPECT_NE(at, std::string::npos) << "the contact is not in the file";
    EXPECT_EQ(file.find("|Abe|Cox|5550\r\n", at + 1), std::string::npos) << "it is in twice";
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE});
#endif
}

// The same two limits in a terminal: the terminal is handed back as it was.
TEST_F(ContactBookTest, AtALimitTheTerminalIsHandedBack) {
    writeContacts(numberedPeople(300));
    const std::string before = contactsFileFor(numberedPeople(300));
    TerminalOptions options;
    options.stderrPath = dir.file("stderr.txt");
    options.inChild = [] { limitTo(RLIMIT_FSIZE, 4096); };
    start(options);
    ASSERT_TRUE(screenShows(*terminal, {rowIs(HEADER_ROW + 2, tableRow(numberedPeople(300)[0]))}));
    press(std::string(CTRL_N) + "Ann Lee 555\r");
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0}));
    EXPECT_TRUE(namesTheTemporaryAsTooLarge(dir.readFile("stderr.txt").value_or(""), dir))
        << dir.readFile("stderr.txt").value_or("");
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), before);
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

TEST_F(ContactBookTest, OutOfMemoryInATerminalHandsItBack) {
    if (SANITIZED) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    }
    writeBigBook(dir);
    TerminalOptions options;
    options.stderrPath = dir.file("stderr.txt");
    options.inChild = limitMemory;
    start(options);
    auto status = terminal->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0}));
    EXPECT_EQ(dir.readFile("stderr.txt"), "Out of memory\n");
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

// ---------------------------------------------------------------------------------------
// The message of a failure, on the terminal itself: written once the user's own screen is
// back, so it stays there under the shell's line.

struct FailureEnd {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::function<void()> inChild;
    std::string keys;  // typed once the book is shown; empty: it never is
    std::string message;
    bool limitsAddressSpace = false;  // more than the sanitizers can run in
};

void PrintTo(const FailureEnd& end, std::ostream* out) {
    *out << end.name;
}

class MessageAfterTheTerminalTest : public ContactBookTestWith<FailureEnd> {};

TEST_P(MessageAfterTheTerminalTest, IsOnTheUsersScreen) {
    const FailureEnd& end = GetParam();
    if (end.limitsAddressSpace && SANITIZED) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    }
    end.make(dir);
    TerminalOptions options;
    options.inChild = end.inChild;
    start(options);
    if (!end.keys.empty()) {
        ASSERT_TRUE(
            screenShows(*terminal, {rowIs(HEADER_ROW + 2, tableRow(numberedPeople(300)[0]))}));
        press(end.keys);
    }
    auto status = terminal->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0}));
    EXPECT_FALSE(terminal->onAlternateScreen());
    EXPECT_EQ(terminal->rowText(0), SHELL_LINE) << terminal->screenDump();
    EXPECT_TRUE(terminal->rowText(1).starts_with(end.message)) << terminal->screenDump();
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MessageAfterTheTerminalTest,
    ::testing::Values(FailureEnd{"ABookThatIsAFolder",
                                 [](const TempDir& dir) {
                                     std::filesystem::create_directory(dir.file(CONTACTS_FILE));
                                 },
                                 nullptr, "", "File could not be opened"},
                      FailureEnd{"AFailedSave",
                                 [](const TempDir& dir) {
                                     dir.writeFile(CONTACTS_FILE,
                                                   contactsFileFor(numberedPeople(300)));
                                 },
                                 [] { limitTo(RLIMIT_FSIZE, 4096); },
                                 std::string(CTRL_N) + "Ann Lee 555\r", "File could not be opened"},
                      FailureEnd{"OutOfMemory", writeBigBook, limitMemory, "", "Out of memory",
                                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// An output that takes nothing more for now

// The scheduler's state of a process ('R' running, 'S' sleeping, ...).
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST_F(ContactBookTest, AFullOutputIsWaitedForWithoutSpinning) {
    writeContacts(numberedPeople(30));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Another program made the pipe non-blocking; nobody reads it for now.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    proc::Launch launch = programIn(dir);
    launch.out = ends[1];
    proc::Child child(launch);
    ::close(ends[1]);
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    // Each key redraws the screen; together they write far more than the pipe holds.
    ASSERT_TRUE(proc::writeAll(child.input(), std::string(400, 'P')));
    const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
    bool waiting = false;
    int queued = 0;
    while (!waiting && proc::remainingUntil(deadline) > 0ms) {
        ::ioctl(ends[0], FIONREAD, &queued);
        // Well filled: how full a pipe gets depends on the sizes of the writes, since each of
        // its pages takes whole small writes only. The keys ask for far more output than
        // the pipe holds, so a sleeping program is waiting for room.
        waiting = queued > capacity / 2 && processState(child.pid()) == 'S';
        if (!waiting) {
            ::poll(nullptr, 0, 5);  // looked at again in a moment
        }
    }
    EXPECT_TRUE(waiting) << "the program did not sleep while its output was full (state "
                         << processState(child.pid()) << ", " << queued << " of " << capacity
                         << " bytes in the pipe)";
    // Once read, the output flows again and the program goes on to the end.
    ASSERT_TRUE(proc::writeAll(child.input(), "\x11\r"));
    child.closeInput();
    std::string drained;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        drained.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    const auto status = child.waitForExit(DEFAULT_TIMEOUT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_NE(drained.find("are you sure want to exit?"), std::string::npos);
}

}  // namespace
}  // namespace e2e
