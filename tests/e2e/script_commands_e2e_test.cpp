// The commands for scripts, run as a script runs them: the real program with pipes (or
// files) for its standard streams and no terminal at all.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "program_runs.h"

namespace e2e {
namespace {

// Unsorted, as a file written by hand may be: the commands keep its order.
const char* const BOOK =
    "11|Zoe|Lee|555-0101\r\n"
    "12|Mary Ann|van der Berg|020 7946 0958\r\n"
    "13|ANNA|Smith|+1 555 0101\r\n"
    "14|Zo\xc3\xab|M\xc3\xbcller|0555 0101\r\n"
    "15|Bob|Box|call me\r\n";

// A book of some 3 MB, larger than the windows find and lookup read it in: one contact of
// its own at the start, then contacts that all share a last name and a number.
std::string largeBook() {
    std::string book = "1|Unique|Person|999 0001\r\n";
    for (int n = 2; book.size() < (std::size_t{3} << 20); ++n) {
        book += contactLine(n, "Name" + std::to_string(n), "Common", "555 0000");
    }
    return book;
}

// Gives a test a directory of its own and a way to run the program there to its end, with the
// output, messages and exit status captured. A test writes a book into the directory, or leaves it
// out, calls run() and compares what came back byte for byte. The statuses expected below are 0
// for an answer, 4 for a search without a match, 1 for a failure and 64 for a wrong command line.
class ScriptCommandTest : public ::testing::Test {
  protected:
    // `term` takes the place of the terminal type every run gets; "" leaves TERM out.
    proc::Run run(const std::vector<std::string>& arguments, const char* term = nullptr) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        launch.environment = programEnvironment(dir.path());
        if (term != nullptr) {
            // The old entry goes first, so that the environment does not end up with two TERM
            // entries; which of two a program would see is not defined.
            std::erase_if(launch.environment,
                          [](const std::string& entry) { return entry.starts_with("TERM="); });
            if (*term != '\0') {
                launch.environment.push_back(std::string("TERM=") + term);
            }
        }
        launch.workDir = dir.path();
        // The empty string is what the program gets as its input. A run that has not ended after
        // 30 seconds leaves `status` empty, which is why the tests assert it before reading it.
        return proc::runToEnd(launch, "", 30s);
    }

    // What is in the working directory, the Windows lock file included.
    std::vector<std::string> everythingIn(const std::string& path) const {
        std::vector<std::string> names;
        // The order of the entries is unspecified and subdirectories are not entered, which is
        // enough for callers that ask whether there is anything at all.
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // GoogleTest builds a new fixture object for each test and each parameter, so no book or stray
    // file carries over from one to the next.
    TempDir dir;
};

// One command line with the exit status and the exact standard output it must give over BOOK.
struct Printed {
    std::vector<std::string> arguments;
    int status;
    std::string out;
};

// GoogleTest finds this by its name and argument types and uses it to describe the parameter. The
// quotes keep {"find", "y a"} apart from {"find", "y", "a"}.
void PrintTo(const Printed& printed, std::ostream* out) {
    for (const std::string& argument : printed.arguments) {
        *out << "'" << argument << "' ";
    }
}

// WithParamInterface adds GetParam() without a second ::testing::Test base, which
// ScriptCommandTest already brings.
class PrintedTest : public ScriptCommandTest, public ::testing::WithParamInterface<Printed> {};

TEST_P(PrintedTest, AreTheFoundContactsAsBytesWithTheirStatus) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    const proc::Run done = run(GetParam().arguments);
    ASSERT_TRUE(done.status.has_value()) << "did not end";
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, GetParam().status, 0})) << done.err;
    // Both sides are escaped so that a failure shows tabs, line ends and UTF-8 bytes in readable
    // form.
    EXPECT_EQ(escapeBytes(done.out), escapeBytes(GetParam().out));
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK) << "the book is not changed";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PrintedTest,
    ::testing::Values(Printed{{"list"},
                              0,
                              "Zoe\tLee\t555-0101\nMary Ann\tvan der Berg\t020 7946 0958\n"
                              "ANNA\tSmith\t+1 555 0101\nZo\xc3\xab\tM\xc3\xbcller\t0555 0101\n"
                              "Bob\tBox\tcall me\n"},
                      Printed{{"find", "AN"},
                              0,
                              "Mary Ann\tvan der Berg\t020 7946 0958\nANNA\tSmith\t+1 555 0101\n"},
                      Printed{{"find", "y a"}, 0, "Mary Ann\tvan der Berg\t020 7946 0958\n"},
                      Printed{{"find", "\xc3\xbc"}, 0, "Zo\xc3\xab\tM\xc3\xbcller\t0555 0101\n"},
                      Printed{{"find", "\xc3\x9c"}, 0, "Zo\xc3\xab\tM\xc3\xbcller\t0555 0101\n"},
                      Printed{{"find", "--", "-0101"}, 0, "Zoe\tLee\t555-0101\n"},
                      Printed{{"find", "nobody"}, 4, ""},
                      Printed{{"lookup", "--region", "ZZ", "5550101"}, 0, "Zoe\tLee\t555-0101\n"},
                      Printed{{"lookup", "--region", "GB", "+44 20 7946 0958"},
                              0,
                              "Mary Ann\tvan der Berg\t020 7946 0958\n"},
                      Printed{{"lookup", "--region=gb", "0044 20 7946 0958"},
                              0,
                              "Mary Ann\tvan der Berg\t020 7946 0958\n"},
                      Printed{{"lookup", "--region", "ZZ", "+44 20 7946 0958"}, 4, ""},
                      Printed{{"lookup", "--region", "US", "001 555 0101"}, 4, ""},
                      Printed{{"lookup", "--region", "US", "555 0101"},
                              0,
                              "Zoe\tLee\t555-0101\nANNA\tSmith\t+1 555 0101\n"},
                      Printed{{"lookup", "--region", "ZZ", "555 0199"}, 4, ""}));

// find folds case and compatibility forms in every script, keeps accents, and compares
// bytes that are not UTF-8 as they are.
const char* const BOOK_OF_SCRIPTS =
    "21|Jürgen|MÜLLER|0170 1234567\r\n"
    "22|Anna|Müller|555 0101\r\n"
    "23|Élodie|Dupont|555 0102\r\n"
    "24|Elodie|Martin|555 0103\r\n"
    "25|Ayşe|İSTANBUL|555 0104\r\n"
    "26|Νίκος|ΠΑΣ|555 0105\r\n"
    "27|Иван|Петров|555 0106\r\n"
    "28|ＡＮＮ|東京|555 0107\r\n"
    "29|J\xfcrgen|M\xdcLLER|555 0108\r\n";  // Latin-1, not UTF-8

struct FoundLines {
    std::vector<std::string> arguments;
    std::vector<std::string> ids;  // of the contacts printed, in the book's order
};

void PrintTo(const FoundLines& found, std::ostream* out) {
    for (const std::string& argument : found.arguments) {
        *out << "'" << escapeBytes(argument) << "' ";
    }
}

// The line find prints for the contact of `id` in BOOK_OF_SCRIPTS: its line of the file
// without the id, with tabs for the bars and a line feed for the CR LF.
std::string printedLineOf(const std::string& id) {
    const std::string book = BOOK_OF_SCRIPTS;
    const std::size_t start = book.find(id + "|") + id.size() + 1;
    std::string line = book.substr(start, book.find("\r\n", start) - start);
    std::replace(line.begin(), line.end(), '|', '\t');
    return line + "\n";
}

class FoldedFindTest : public ScriptCommandTest,
                       public ::testing::WithParamInterface<FoundLines> {};

TEST_P(FoldedFindTest, PrintsTheContactsThatHoldTheTextFolded) {
    dir.writeFile(CONTACTS_FILE, BOOK_OF_SCRIPTS);
    const proc::Run done = run(GetParam().arguments);
    ASSERT_TRUE(done.status.has_value()) << "did not end";
    std::string expected;
    for (const std::string& id : GetParam().ids) {
        expected += printedLineOf(id);
    }
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, expected.empty() ? 4 : 0, 0})) << done.err;
    EXPECT_EQ(escapeBytes(done.out), escapeBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FoldedFindTest,
    ::testing::Values(FoundLines{{"find", "müller"}, {"21", "22"}},
                      FoundLines{{"find", "elodie"}, {"24"}},  // not Élodie
                      FoundLines{{"find", "éLODIE"}, {"23"}},
                      FoundLines{{"find", "istanbul"}, {}},  // not İSTANBUL
                      FoundLines{{"find", "İstanbul"}, {"25"}},
                      FoundLines{{"find", "ς"}, {"26"}},  // the final sigma finds both
                      FoundLines{{"find", "ПЕТР"}, {"27"}},
                      FoundLines{{"find", "ann"}, {"22", "28"}},  // the fullwidth ＡＮＮ too
                      FoundLines{{"find", "東"}, {"28"}},
                      FoundLines{{"find", "ller"}, {"21", "22", "29"}}));  // beside Latin-1 bytes

// A text that is not UTF-8 reaches the POSIX program as its bytes; the Windows program
// takes its arguments as UTF-16, which cannot hold them.
TEST_F(ScriptCommandTest, FindComparesBytesThatAreNotUtf8AsTheyAre) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "a Windows program's arguments are UTF-16, which holds no such bytes";
    }
    dir.writeFile(CONTACTS_FILE, BOOK_OF_SCRIPTS);
    const proc::Run latin1 = run({"find", "j\xfcRGEN"});
    ASSERT_TRUE(latin1.status.has_value());
    EXPECT_EQ(*latin1.status, (proc::ExitStatus{true, 0, 0}));
    EXPECT_EQ(escapeBytes(latin1.out), escapeBytes(printedLineOf("29")));
    const proc::Run capital = run({"find", "m\xfcller"});  // its capital \xdc is no letter
    ASSERT_TRUE(capital.status.has_value());
    EXPECT_EQ(*capital.status, (proc::ExitStatus{true, 4, 0}));
}

// The commands over an empty book: list prints nothing and ends well, find and lookup find
// nothing.
const std::vector<std::pair<std::vector<std::string>, int>> ANSWERS_OF_AN_EMPTY_BOOK = {
    {{"list"}, 0}, {{"find", "a"}, 4}, {{"lookup", "555"}, 4}};

TEST_F(ScriptCommandTest, AnEmptyBookListsNothingWithStatusZeroAndFindsNothingWithFour) {
    dir.writeFile(CONTACTS_FILE, "");
    for (const auto& [arguments, status] : ANSWERS_OF_AN_EMPTY_BOOK) {
        const proc::Run done = run(arguments);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, status, 0})) << arguments.front();
        EXPECT_EQ(done.out, "");
    }
}

// No book is written first, so the directory starts empty and whatever is in it afterwards was
// made by the command.
TEST_F(ScriptCommandTest, WithoutABookTheyReadAnEmptyOneAndCreateNoFile) {
    for (const auto& [arguments, status] : ANSWERS_OF_AN_EMPTY_BOOK) {
        const proc::Run done = run(arguments);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, status, 0})) << arguments.front();
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err, "");
        // Not the book, and on Windows not the lock file beside it either.
        EXPECT_TRUE(everythingIn(dir.path()).empty()) << arguments.front();
    }
}

// A caller-ID script must never take an unreadable book for an unknown caller.
TEST_F(ScriptCommandTest, ABookThatCannotBeReadIsStatusOneNeverFour) {
    // A directory under the book's name makes reading fail even for root, whom permission bits
    // would not stop.
    ASSERT_EQ(::mkdir(dir.file(CONTACTS_FILE).c_str(), 0700), 0);
    // Taken for an empty book, this one would give 0 for list and 4 for the other two, so a
    // swallowed error shows up in the status.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"list"}, {"find", "zz"}, {"lookup", "999"}}) {
        const proc::Run done = run(arguments);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << arguments.front();
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err,
                  expectedFailureMessage(dir.file(CONTACTS_FILE), "Is a directory", done.err));
    }
}

TEST_F(ScriptCommandTest, MinusCReadsTheBookOfThatDirectory) {
    // The literal is split because a hex escape takes in as many hex digits as follow it: the "c"
    // of "cher" would become part of \xbc.
    const std::string other =
        "b\xc3\xbc"
        "cher dir";
    ASSERT_EQ(::mkdir(dir.file(other).c_str(), 0700), 0);
    dir.writeFile(other + "/" + CONTACTS_FILE, "1|Ann|Lee|555\r\n");
    // The working directory has a Lee of its own, so reading the wrong book would print Zoe's line
    // instead of Ann's.
    dir.writeFile(CONTACTS_FILE, BOOK);
    // The same directory, once relative to the working directory and once by its full path.
    for (const std::string& where : {other, dir.file(other)}) {
        const proc::Run done = run({"-C", where, "find", "lee"});
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
        EXPECT_EQ(done.out, "Ann\tLee\t555\n") << where;
    }
    // Each -C from where the one before left it.
    const proc::Run twice = run({"-C", dir.path(), "-C", other, "list"});
    EXPECT_EQ(twice.out, "Ann\tLee\t555\n");
}

TEST_F(ScriptCommandTest, ADirectoryThatCannotBeEnteredIsNamedWithWhyAndStatusOne) {
    // Two different reasons to fail: one name does not exist, the other exists but is no
    // directory.
    dir.writeFile("plain file", "");
    for (const std::string& where : {std::string("no such dir"), std::string("plain file")}) {
        // The empty list stands for no command at all, which would otherwise start the full-screen
        // book.
        for (const std::vector<std::string>& after :
             std::vector<std::vector<std::string>>{{"list"}, {}}) {
            std::vector<std::string> arguments = {"-C", where};
            arguments.insert(arguments.end(), after.begin(), after.end());
            const proc::Run done = run(arguments);
            ASSERT_TRUE(done.status.has_value());
            EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << where;
            EXPECT_NE(done.err.find(where + ": "), std::string::npos) << done.err;
            EXPECT_EQ(done.out, "");
        }
    }
    EXPECT_FALSE(dir.readFile(CONTACTS_FILE).has_value()) << "no book made elsewhere";
}

TEST_F(ScriptCommandTest, AStandardOutputThatCannotTakeTheLinesIsStatusOneWithAMessage) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    struct Output {
        const char* what;
        int fd;
    };
    // Writes to /dev/full fail with "no space left". O_CLOEXEC keeps this extra descriptor from
    // being inherited by the programs started below.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // With standard output closed, descriptor 1 is free, and the system hands out the lowest free
    // number: a file the program opens could become descriptor 1 and receive the printed lines.
    for (const Output output : {Output{"/dev/full", full}, Output{"closed", proc::CLOSED}}) {
        // Each command finds something in BOOK, so there are lines to write and the failure cannot
        // pass unnoticed as an empty answer.
        for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                 {"list"}, {"find", "an"}, {"lookup", "5550101"}}) {
            proc::Launch launch;
            launch.argv = programCommand(PROGRAM, arguments);
            launch.environment = programEnvironment(dir.path());
            launch.workDir = dir.path();
            launch.in = proc::NULL_DEVICE;
            launch.out = output.fd;
            launch.err = proc::PIPE;
            proc::Child child(launch);
            const auto status = child.waitForExit(30s);
            ASSERT_TRUE(status.has_value()) << output.what;
            EXPECT_EQ(*status, (proc::ExitStatus{true, 1, 0}))
                << output.what << " " << arguments[0];
        }
        // Never written into the book through the descriptor it left free.
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK) << output.what;
    }
    ::close(full);
}

// Whether the answer fits the C library's buffer of standard output, and so fails only at
// the last flush, or is larger than it and fails in a write on the way, the command ends
// with status 1 and says so.
TEST_F(ScriptCommandTest, TheMessageOfAFullStandardOutputSaysSo) {
    for (const bool large : {false, true}) {
        dir.writeFile(CONTACTS_FILE, large ? largeBook() : std::string(BOOK));
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"list"},
                                                   {"find", "e"},
                                                   {"lookup", large ? "5550000" : "5550101"},
                                                   {"export"},
                                                   {"export", "--format", "csv"}}) {
            std::string shell;
            for (const std::string& word : programCommand(PROGRAM, arguments)) {
                shell += "'" + word + "' ";
            }
            proc::Launch launch;
            launch.argv = {"/bin/sh", "-c", shell + "> /dev/full; echo \"status $?\" >&2"};
            launch.environment = programEnvironment(dir.path());
            launch.workDir = dir.path();
            const proc::Run done = proc::runToEnd(launch, "", 60s);
            const std::string how = arguments.back() + (large ? ", large book" : "");
            EXPECT_NE(done.err.find("standard output could not be written"), std::string::npos)
                << how << ": " << done.err;
            EXPECT_NE(done.err.find("status 1"), std::string::npos) << how << ": " << done.err;
        }
    }
}

// find and lookup read a book larger than one window a window at a time: a match in the
// first window alone is found, and ends with status 0, though the later windows find none.
TEST_F(ScriptCommandTest, AMatchInTheFirstWindowOfALargeBookIsFoundWithStatusZero) {
    dir.writeFile(CONTACTS_FILE, largeBook());
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"find", "uniq"}, {"lookup", "9990001"}}) {
        const proc::Run done = run(arguments);
        ASSERT_TRUE(done.status.has_value()) << arguments[0];
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << arguments[0] << done.err;
        EXPECT_EQ(done.out, "Unique\tPerson\t999 0001\n") << arguments[0];
    }
}

// find and lookup keep what they found beyond 8 MiB in a temporary file until the book is
// read: the output is the same bytes in the same order, and the file is gone at once.
class ManyMatchesTest : public ScriptCommandTest {
  protected:
    // 300,000 contacts of some 60 bytes a line, half of them with one mobile.
    void SetUp() override {
        std::string book;
        for (int i = 0; i < 300'000; ++i) {
            const std::string first = "Given" + std::to_string(i);
            const std::string last = "Family" + std::string(34, 'y');
            const std::string mobile = i % 2 == 0 ? "555 0101" : "555 0202";
            book += contactLine(i + 1, first, last, mobile);
            const std::string line = first + "\t" + last + "\t" + mobile + "\n";
            everyLine += line;
            if (i % 2 == 0) {
                evenLines += line;
            }
        }
        dir.writeFile(CONTACTS_FILE, book);
    }

    proc::Run runWithTemporaryIn(const std::vector<std::string>& arguments,
                                 const std::string& directory) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        std::vector<std::string> settings = {"TMPDIR=" + directory};
        if (runningUnderWine()) {
            // The Windows program keeps its temporary in the folder wine's registry names,
            // whatever TMPDIR says, so under wine only the output is checked; wine's own home
            // stays where every other run keeps it (scripts/wine-run), out of `directory`.
            const char* wineHome = std::getenv("CONTACTBOOK_WINE_HOME");
            const char* tmp = std::getenv("TMPDIR");
            settings = {"CONTACTBOOK_WINE_HOME=" +
                        (wineHome != nullptr
                             ? std::string(wineHome)
                             : std::string(tmp != nullptr ? tmp : "/tmp") + "/contactbook-wine-" +
                                   std::to_string(::geteuid()))};
        }
        launch.environment = withVariables(programEnvironment(dir.path()), settings);
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 60s);
    }

    std::string everyLine;
    std::string evenLines;
    TempDir temporaries;
};

TEST_F(ManyMatchesTest, PrintTheSameBytesInTheBooksOrderAndLeaveNoTemporary) {
    ASSERT_GT(evenLines.size(), std::size_t{8} << 20);
    struct Asked {
        std::vector<std::string> arguments;
        const std::string& out;
    };
    for (const Asked& asked :
         {Asked{{"find", "family"}, everyLine}, Asked{{"lookup", "5550101"}, evenLines}}) {
        const proc::Run done = runWithTemporaryIn(asked.arguments, temporaries.path());
        ASSERT_TRUE(done.status.has_value()) << asked.arguments[0];
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(done.out.size(), asked.out.size()) << asked.arguments[0];
        EXPECT_TRUE(done.out == asked.out) << asked.arguments[0] << ": other bytes";
        EXPECT_EQ(everythingIn(temporaries.path()), std::vector<std::string>{});
    }
}

// Where no temporary file can be made, output beyond 8 MiB ends with the reason and status
// 1, printing nothing; less than that never needs one.
TEST_F(ManyMatchesTest, WithoutATemporaryFileEndWithTheReasonAndPrintNothing) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "the Windows program takes its temporary folder from Windows";
    }
    const std::string nowhere = temporaries.file("missing");
    const proc::Run many = runWithTemporaryIn({"find", "family"}, nowhere);
    ASSERT_TRUE(many.status.has_value());
    EXPECT_EQ(*many.status, (proc::ExitStatus{true, 1, 0}));
    EXPECT_EQ(many.err, "contactbook: the output could not be kept in a temporary file in " +
                            nowhere + ": No such file or directory\n");
    EXPECT_EQ(many.out, "");
    const proc::Run few = runWithTemporaryIn({"find", "given123456"}, nowhere);
    ASSERT_TRUE(few.status.has_value());
    EXPECT_EQ(*few.status, (proc::ExitStatus{true, 0, 0})) << few.err;
    EXPECT_EQ(few.out, "Given123456\tFamily" + std::string(34, 'y') + "\t555 0101\n");
}

TEST_F(ScriptCommandTest, WorkWithADumbTerminalTypeAndNoTerminalAtAll) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    for (const char* term : {"dumb", ""}) {
        const proc::Run done = run({"find", "lee"}, term);
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << term << done.err;
        EXPECT_EQ(done.out, "Zoe\tLee\t555-0101\n") << term;
        EXPECT_EQ(done.out.find('\x1b'), std::string::npos);
    }
}

#ifndef STORE_PROBE_PATH
#error "STORE_PROBE_PATH must be defined by the build"
#endif

// True while a lock request of the process waits behind another one's lock (the kernel
// lists a waiting request with "->").
bool waitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string shown = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(shown) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Appends what the child writes to its standard output within a few milliseconds.
void takeOutput(const proc::Child& child, std::string& into) {
    pollfd ready{child.output(), POLLIN, 0};
    ::poll(&ready, 1, 5);
    char buffer[8192];
    for (ssize_t got; (got = ::read(child.output(), buffer, sizeof buffer)) > 0;) {
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

// While another program holds the book's exclusive lock, as a save writing the book in
// place does, the commands that read it wait: what they print is the book as it is once
// the lock is released, never the half-written one of meanwhile.
TEST_F(ScriptCommandTest, TheyWaitWhileAnotherProgramHoldsTheExclusiveLock) {
    const std::string halfWritten = std::string(BOOK).substr(0, 30);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list"}, {"find", "AN"}, {"lookup", "+1 555 0101"}, {"export"}}) {
        dir.writeFile(CONTACTS_FILE, BOOK);
        const proc::Run whole = run(arguments);
        ASSERT_TRUE(whole.status.has_value());
        ASSERT_EQ(*whole.status, (proc::ExitStatus{true, 0, 0})) << whole.err;

        proc::Launch holding;
        holding.argv = {STORE_PROBE_PATH, "hold"};
        holding.workDir = dir.path();
        proc::Child holder(holding);
        std::string held;
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
        while (held.find("locked\n") == std::string::npos && proc::remainingUntil(deadline) > 0ms &&
               holder.running()) {
            takeOutput(holder, held);
        }
        ASSERT_EQ(held, "locked\n") << "the probe did not take the lock";
        dir.writeFile(CONTACTS_FILE, halfWritten);

        proc::Launch reading;
        reading.argv = programCommand(PROGRAM, arguments);
        reading.environment = programEnvironment(dir.path());
        reading.workDir = dir.path();
        reading.in = proc::NULL_DEVICE;
        proc::Child command(reading);
        std::string out;
        while (!waitsForALock(command.pid()) && command.running() &&
               proc::remainingUntil(deadline) > 0ms) {
            takeOutput(command, out);
        }
        const bool waited = waitsForALock(command.pid());
        // The holder's save is done: the whole book, and the lock released.
        dir.writeFile(CONTACTS_FILE, BOOK);
        holder.closeInput();
        ASSERT_TRUE(holder.waitForExit(DEFAULT_TIMEOUT).has_value());
        while (command.running() && proc::remainingUntil(deadline) > 0ms) {
            takeOutput(command, out);
        }
        takeOutput(command, out);
        ASSERT_TRUE(command.status().has_value()) << arguments[0] << " did not end";
        EXPECT_TRUE(waited) << arguments[0] << " never waited for the lock";
        EXPECT_EQ(*command.status(), (proc::ExitStatus{true, 0, 0})) << arguments[0];
        EXPECT_EQ(escapeBytes(out), escapeBytes(whole.out)) << arguments[0];
    }
}

// However the command line is wrong, the book never starts: nothing is drawn, no file is
// made, and the short usage goes to standard error.
class UsageErrorTest : public ScriptCommandTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageErrorTest, IsStatus64WithTheUsageAndTouchesNoBook) {
    const proc::Run done = run(GetParam());
    ASSERT_TRUE(done.status.has_value()) << "still running: the full-screen book started?";
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 64, 0}));
    EXPECT_EQ(done.out, "");
    // rfind with position 0 can match at the start alone, so the message has to begin with the
    // program's name.
    EXPECT_EQ(done.err.rfind("contactbook: ", 0), 0u) << done.err;
    EXPECT_NE(done.err.find("Usage: contactbook [-C DIR] [COMMAND [ARGS]]"), std::string::npos)
        << done.err;
    EXPECT_TRUE(everythingIn(dir.path()).empty());
}

// Among the cases: a file name is not a command, "-i" is refused as a search text unless "--"
// comes before it, a lookup needs digits, and a valid -C does not excuse the unknown command after
// it.
INSTANTIATE_TEST_SUITE_P(
    Wrong, UsageErrorTest,
    ::testing::Values(
        std::vector<std::string>{"fnd", "an"}, std::vector<std::string>{"Contacts.txt"},
        std::vector<std::string>{"--verbose"}, std::vector<std::string>{"-C"},
        std::vector<std::string>{"find"}, std::vector<std::string>{"find", "a", "b"},
        std::vector<std::string>{"find", "-i", "a"}, std::vector<std::string>{"lookup", "abc"},
        std::vector<std::string>{"lookup"}, std::vector<std::string>{"list", "x"},
        std::vector<std::string>{"--help", "list"}, std::vector<std::string>{"-C", ".", "lst"}));

}  // namespace
}  // namespace e2e
