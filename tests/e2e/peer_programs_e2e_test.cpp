// Other projects' programs read what export writes and write what import reads: Python's
// vobject parses every card, and abook converts the export into its own book and back into
// its vCard, which import reads back to the same contacts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "program_runs.h"
#include "required_tests.h"

#ifndef VOBJECT_READS_SCRIPT
#error "VOBJECT_READS_SCRIPT must be defined by the build"
#endif

namespace e2e {
namespace {

// UTF-8 names, blanks inside them, characters vCard escapes, a missing last name and a
// missing mobile, and a name long enough to be folded.
const std::string BOOK =
    "3|Ann|Lee|555-0101\r\n"
    "4|Mary Ann|Smith, Jr.|+44 20 7946 0958\r\n"
    "5|Zo\xc3\xab\xf0\x9f\x9a\x80|\xe6\x9d\x8e\xe9\x9b\xb7|0049 170 1\r\n"
    "6|Bob|-|07700 900123\r\n"
    "7|Semi;colon|Back\\slash|-\r\n"
    "8|" +
    std::string(40, 'n') + "\xc3\xa9" + std::string(40, 'm') + "|Long|1\r\n";

// What each contact must be found as, "given TAB family TAB number" (no number for "-").
const std::vector<std::string> EXPECTED = {
    "Ann\tLee\t555-0101",
    "Mary Ann\tSmith, Jr.\t+44 20 7946 0958",
    "Zo\xc3\xab\xf0\x9f\x9a\x80\t\xe6\x9d\x8e\xe9\x9b\xb7\t0049 170 1",
    "Bob\t\t07700 900123",
    "Semi;colon\tBack\\slash",
    std::string(40, 'n') + "\xc3\xa9" + std::string(40, 'm') + "\tLong\t1",
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Debian's python3-vobject is a module of the system's Python, which need not be the first
// python3 in PATH (pyenv's, say).
constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

// Whether `program` is there, as a path or found in PATH, where the runs below look for it.
bool installed(const std::string& program) {
    return program.find('/') != std::string::npos ? ::access(program.c_str(), X_OK) == 0
                                                  : !proc::findInPath(program).empty();
}

class PeerProgramTest : public ::testing::Test {
  protected:
    proc::Run runProgram(const std::vector<std::string>& argv) {
        proc::Launch launch;
        launch.argv = argv;
        launch.environment = programEnvironment(dir.path());
        // abook keeps its settings under HOME: a scratch one, never the user's.
        std::erase_if(launch.environment,
                      [](const std::string& entry) { return entry.starts_with("HOME="); });
        launch.environment.push_back("HOME=" + dir.file("home"));
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 60s);
    }
    proc::Run runBook(const std::vector<std::string>& arguments) {
        return runProgram(programCommand(PROGRAM, arguments));
    }

    TempDir dir;
};

TEST_F(PeerProgramTest, VobjectParsesEveryCardOfBothVersionsWithTheSameNamesAndNumbers) {
    if (!installed(SYSTEM_PYTHON) || *runProgram({SYSTEM_PYTHON, "-c", "import vobject"}).status !=
                                         (proc::ExitStatus{true, 0, 0})) {
        SKIP_UNLESS_REQUIRED() << "Python's vobject is not installed (Debian python3-vobject)";
    }
    dir.writeFile(CONTACTS_FILE, BOOK);
    for (const char* format : {"vcard", "vcard4"}) {
        const proc::Run exported = runBook({"export", "--format", format, "--output", "out.vcf"});
        ASSERT_EQ(*exported.status, (proc::ExitStatus{true, 0, 0})) << exported.err;
        const proc::Run parsed =
            runProgram({SYSTEM_PYTHON, VOBJECT_READS_SCRIPT, dir.file("out.vcf")});
        ASSERT_EQ(*parsed.status, (proc::ExitStatus{true, 0, 0})) << format << parsed.err;
        const std::vector<std::string> cards = linesOf(parsed.out);
        ASSERT_EQ(cards.size(), EXPECTED.size()) << parsed.out;
        std::vector<std::string> uids;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            // given, family, full name, the numbers, the UID
            std::vector<std::string> fields;
            std::istringstream in(cards[i]);
            for (std::string field; std::getline(in, field, '\t');) {
                fields.push_back(field);
            }
            ASSERT_GE(fields.size(), 4u) << cards[i];
            std::string found = fields[0] + "\t" + fields[1];
            for (std::size_t f = 3; f + 1 < fields.size(); ++f) {
                found += "\t" + fields[f];
            }
            EXPECT_EQ(found, EXPECTED[i]) << format;
            const std::string full = fields[1].empty() ? fields[0] : fields[0] + " " + fields[1];
            EXPECT_EQ(fields[2], full) << format;
            uids.push_back(fields.back());
        }
        std::sort(uids.begin(), uids.end());
        EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end()) << "a UID twice";
    }
}

// abook keeps a full name and makes N from it by the last blank, so the contacts here have
// one-word last names; it writes a 2.1 form without a VERSION line.
TEST_F(PeerProgramTest, AbookConvertsTheExportAndItsVcardImportsBackToTheSameContacts) {
    if (!installed("abook")) {
        SKIP_UNLESS_REQUIRED() << "abook is not installed (Debian abook)";
    }
    const std::string book =
        "3|Ann|Lee|555-0101\r\n"
        "4|Mary Ann|Smith|+44 20 7946 0958\r\n"
        "5|Zo\xc3\xab|M\xc3\xbcller|0049 170 1\r\n"
        "6|Bob|Box|-\r\n";
    dir.writeFile(CONTACTS_FILE, book);
    ASSERT_EQ(::mkdir(dir.file("home").c_str(), 0700), 0);
    ASSERT_EQ(*runBook({"export", "--output", "ours.vcf"}).status, (proc::ExitStatus{true, 0, 0}));
    for (const std::vector<std::string>& convert : std::vector<std::vector<std::string>>{
             {"abook", "--convert", "--informat", "vcard", "--infile", "ours.vcf", "--outformat",
              "abook", "--outfile", "book.abook"},
             {"abook", "--convert", "--informat", "abook", "--infile", "book.abook", "--outformat",
              "vcard", "--outfile", "theirs.vcf"}}) {
        const proc::Run done = runProgram(convert);
        ASSERT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    }
    const std::string theirs = dir.readFile("theirs.vcf").value_or("");
    EXPECT_EQ(theirs.find("VERSION"), std::string::npos) << "abook's vCard changed its form";
    ASSERT_NE(theirs.find("M\xc3\xbcller"), std::string::npos) << theirs;
    const proc::Run list = runBook({"list"});
    ::unlink(dir.file(CONTACTS_FILE).c_str());
    const proc::Run imported = runBook({"import", "theirs.vcf"});
    ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
    EXPECT_NE(imported.err.find("theirs.vcf: 4 added, 0 already there, 0 unusable"),
              std::string::npos)
        << imported.err;
    std::vector<std::string> before = linesOf(list.out);
    std::vector<std::string> after = linesOf(runBook({"list"}).out);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    // And into the book it came from, nothing is added.
    dir.writeFile(CONTACTS_FILE, book);
    const proc::Run again = runBook({"import", "theirs.vcf"});
    EXPECT_NE(again.err.find("theirs.vcf: 0 added, 4 already there"), std::string::npos)
        << again.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book);
}

// abook drops a card whose FN is empty: a contact without a name is exported with its
// number as FN, so abook keeps it.
TEST_F(PeerProgramTest, AbookKeepsAContactWithoutAName) {
    if (!installed("abook")) {
        SKIP_UNLESS_REQUIRED() << "abook is not installed (Debian abook)";
    }
    dir.writeFile(CONTACTS_FILE, "9|-|-|555 0199\r\n3|Ann|Lee|555-0101\r\n");
    ASSERT_EQ(::mkdir(dir.file("home").c_str(), 0700), 0);
    ASSERT_EQ(*runBook({"export", "--output", "ours.vcf"}).status, (proc::ExitStatus{true, 0, 0}));
    const proc::Run done =
        runProgram({"abook", "--convert", "--informat", "vcard", "--infile", "ours.vcf",
                    "--outformat", "abook", "--outfile", "book.abook"});
    ASSERT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    const std::string converted = dir.readFile("book.abook").value_or("");
    EXPECT_NE(converted.find("name=555 0199\n"), std::string::npos) << converted;
    EXPECT_NE(converted.find("mobile=555 0199\n"), std::string::npos) << converted;
    EXPECT_NE(converted.find("name=Ann Lee\n"), std::string::npos) << converted;
}

}  // namespace
}  // namespace e2e
