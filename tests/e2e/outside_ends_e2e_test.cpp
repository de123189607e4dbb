// What the world outside can do to the program: close its standard streams, quit it from
// the keyboard, limit the size of its files or its memory, stop reading its output. Each
// ends through the program's own exit path, or is waited out, never spun on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    {
        std::ofstream big(dir.file(CONTACTS_FILE), std::ios::binary);
        const std::string line = contactLine(1, std::string(100, 'n'), "Big", "0700");
        for (int i = 0; i < 400'000; ++i) {  // about 45 MB
            big << line;
        }
    }
    const auto sizeBefore = dir.readFile(CONTACTS_FILE)->size();
    proc::Launch launch = programIn(dir);
    launch.prepare = [] { limitTo(RLIMIT_AS, rlim_t{40} << 20); };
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
    {
        std::ofstream big(dir.file(CONTACTS_FILE), std::ios::binary);
        const std::string line = contactLine(1, std::string(100, 'n'), "Big", "0700");
        for (int i = 0; i < 400'000; ++i) {
            big << line;
        }
    }
    TerminalOptions options;
    options.stderrPath = dir.file("stderr.txt");
    options.inChild = [] { limitTo(RLIMIT_AS, rlim_t{40} << 20); };
    start(options);
    auto status = terminal->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0}));
    EXPECT_EQ(dir.readFile("stderr.txt"), "Out of memory\n");
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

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
        // Full but for the slack of its last page, which the next write does not fit in.
        waiting = queued > capacity - 4096 && processState(child.pid()) == 'S';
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
