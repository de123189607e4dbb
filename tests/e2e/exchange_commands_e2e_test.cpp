// import and export run as a script runs them: the real program with pipes for its
// standard streams, no terminal. The files imported are written here from the formats'
// documents, in the shapes phones, Google and Outlook give.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"
#include "other_user.h"
#include "program_runs.h"
#include "required_tests.h"

namespace e2e {
namespace {

// The ids leave a gap at 13, and the last contact holds UTF-8 letters of two bytes each. Tests
// compare the contacts file with these exact bytes, and the CSV that export must give is spelled
// out from them in this order, so a change here has to be carried into those expectations and
// counts.
const char* const BOOK =
    "11|Zoe|Lee|555-0101\r\n"
    "12|Mary Ann|van der Berg|020 7946 0958\r\n"
    "14|Zo\xc3\xab|M\xc3\xbc"
    "ller|0555 0101\r\n";

// Lines lose their "\n" but keep a "\r", and empty text gives no lines. The sort goes by unsigned
// byte value, so hand-written expectations must follow that order: "Card B" comes before "Card/A"
// because a blank (0x20) is less than a slash (0x2F), and "Ren" comes before a name that starts
// with byte 0xE2.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ExchangeCommandTest : public ::testing::Test {
  protected:
    // `asOtherUser`: run as the other user (the test runs as root), for whom a file without
    // permissions is unreadable.
    proc::Run run(const std::vector<std::string>& arguments, const std::string& input = "",
                  bool asOtherUser = false) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        launch.asOtherUser = asOtherUser;
        return proc::runToEnd(launch, input, 60s);
    }

    // What is in the working directory but the lock files the Windows program keeps, and
    // leaves, beside a file it replaces.
    std::set<std::string> everythingIn() const {
        // Only names directly in the directory count. A subdirectory is one entry, its contents
        // are not looked at, and a symbolic link is listed even when its target is gone. Comparing
        // the whole set shows a leftover temporary whatever its name.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // The exception holds under Wine only. Elsewhere a leftover ".lock" file stays in the
            // set and fails the comparison.
            if (!(runningUnderWine() && name.starts_with(".") && name.ends_with(".lock"))) {
                names.insert(name);
            }
        }
        return names;
    }

    // The book as `list` prints it, a line a contact, sorted.
    std::vector<std::string> listed() {
        // This starts the program again, so it shows what was really stored, not what the import
        // claimed. Error output is a non-fatal failure, and the lines are still returned for the
        // caller's comparison.
        const proc::Run done = run({"list"});
        EXPECT_EQ(done.err, "");
        return sortedLines(done.out);
    }

    // Files written here can be given to the program by their bare names, because the program runs
    // in this directory.
    TempDir dir;
};

// ---------------------------------------------------------------------------------------
// The shapes real exporters give.

struct Shape {
    // Shown by PrintTo as the test's parameter; no test depends on its wording.
    const char* what;
    // Used both as the name of the file written and as the argument of import, so the report must
    // repeat it.
    const char* name;
    std::string bytes;
    // Where a contact has several numbers, this holds the one that must win: CELL over HOME and
    // over a preferred number, PREF over WORK, the first of two numbers in Google's mobile cell,
    // and the home number over the business one when Outlook's mobile is blank. A missing last
    // name becomes "-".
    std::vector<std::string> contacts;  // first TAB last TAB mobile, sorted
    std::string report;                 // the counts line after "contactbook: NAME: "
};

// GoogleTest finds this through the namespace of Shape. Without it a failing test would show the
// struct as raw bytes.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.what;
}

// Two tests below pick rows by index, 1 for ios.vcf and 6 for mixed.vcf, so new rows belong at the
// end. Some literals are split after an escape because \x takes in every hex digit that follows:
// without the split, the "a" after \xad or the "F" of "First Name" after \xBF would become part of
// the escape.
const Shape SHAPES[] = {
    {"Android 2.1, quoted-printable with a soft break, UTF-8 and Latin-1",
     "android.vcf",
     "BEGIN:VCARD\r\nVERSION:2.1\r\n"
     "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
     "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\r\nller\r\n"
     "TEL;HOME:030 123\r\nTEL;CELL:+49 170 1234567\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:2.1\r\n"
     "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Garc=EDa;Jos=E9;;;\r\n"
     "TEL;WORK:91 000\r\nTEL;PREF:+34 600 111 222\r\nEND:VCARD\r\n",
     {"Jos\xc3\xa9\tGarc\xc3\xad"
      "a\t+34 600 111 222",
      "J\xc3\xbcrgen\tM\xc3\xbcller\t+49 170 1234567"},
     "2 added, 0 already there, 0 unusable"},
    {"iOS 3.0 with item groups, several TEL and an escaped comma",
     "ios.vcf",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
     "N:van der Berg;Mary Ann;;;\r\nFN:Mary Ann van der Berg\r\n"
     "item1.TEL;type=pref:020 7946 0958\r\nTEL;type=CELL;type=VOICE:07700 900123\r\n"
     "item2.EMAIL;type=INTERNET:mary@example.com\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe\\, Jr.;John;;;\r\nFN:John Doe\\, Jr.\r\n"
     "item1.TEL;type=pref:+1 555 0100\r\nitem1.X-ABLabel:_$!<Main>!$_\r\nEND:VCARD\r\n",
     {"John\tDoe, Jr.\t+1 555 0100", "Mary Ann\tvan der Berg\t07700 900123"},
     "2 added, 0 already there, 0 unusable"},
    {"4.0 with a tel: URI",
     "four.vcf",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zo\xc3\xab Lee\r\nN:Lee;Zo\xc3\xab;;;\r\n"
     "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+44-20-7946-0958\r\nEND:VCARD\r\n",
     {"Zo\xc3\xab\tLee\t+44-20-7946-0958"},
     "1 added, 0 already there, 0 unusable"},
    {"Google's CSV: labels, a mobile cell of two numbers, a missing last name",
     "google.csv",
     "First Name,Middle Name,Last Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,"
     "Phone 2 - Value\r\n"
     "Ann,,Lee,Home,020 1111,Mobile,07700 900001 ::: 07700 900002\r\n"
     "Bob,,,* Mobile,555-0102,,\r\n",
     {"Ann\tLee\t07700 900001", "Bob\t-\t555-0102"},
     "2 added, 0 already there, 0 unusable"},
    {"Outlook's CSV: quoted quotes, a row without a mobile",
     "outlook.csv",
     "First Name,Last Name,Business Phone,Home Phone,Mobile Phone\r\n"
     "\"Anna \"\"Annie\"\"\",O'Neil,111,222,\r\n"
     "Carl,Berg,333,444,555\r\n",
     {"Anna \"Annie\"\tO'Neil\t222", "Carl\tBerg\t555"},
     "2 added, 0 already there, 0 unusable"},
    {"a ; CSV with a byte order mark, in Windows-1252",
     "semicolon.csv",
     "\xEF\xBB\xBF"
     "First Name;Last Name;Mobile Phone\r\nRen\xE9;M\xFCller;0170 1\r\n\x80uro;Sign;2\r\n",
     {"Ren\xc3\xa9\tM\xc3\xbcller\t0170 1", "\xe2\x82\xacuro\tSign\t2"},
     "2 added, 0 already there, 0 unusable"},
    {"an unusable card between two good ones, a bar and a line end",
     "mixed.vcf",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:One;Card|A;;;\r\nTEL:1\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:no name and no number\r\nEND:VCARD\r\n"
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Three;Card\\nB;;;\r\nTEL:3\r\nEND:VCARD\r\n",
     {"Card B\tThree\t3", "Card/A\tOne\t1"},
     "2 added, 0 already there, 1 unusable"},
};

// WithParamInterface adds GetParam to a fixture that already derives from Test, so the
// parameterised tests share the directory and the helpers of the plain ones.
class ImportShapeTest : public ExchangeCommandTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(ImportShapeTest, AddsItsContactsAndReportsThem) {
    const Shape& shape = GetParam();
    dir.writeFile(shape.name, shape.bytes);
    const proc::Run done = run({"import", shape.name});
    // Fatal, because the next line reads the status.
    ASSERT_TRUE(done.status.has_value());
    // The middle value is the exit code. A file with an unusable card among good ones still ends
    // with 0, as the mixed.vcf row requires.
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    EXPECT_NE(done.err.find(std::string("contactbook: ") + shape.name + ": " + shape.report),
              std::string::npos)
        << done.err;
    // The contacts are read back through a separate `list` run, so a report with the right counts
    // but wrong texts still fails.
    EXPECT_EQ(listed(), shape.contacts);
    // The report goes to standard error; import must leave standard output empty.
    EXPECT_EQ(done.out, "");
}

// Every row of SHAPES becomes a test of its own, numbered by its position, so a new row needs no
// further code.
INSTANTIATE_TEST_SUITE_P(Shapes, ImportShapeTest, ::testing::ValuesIn(SHAPES));

TEST_F(ExchangeCommandTest, TheReportGivesTheUnusableCardsLineAndTheFieldsChanged) {
    dir.writeFile("mixed.vcf", SHAPES[6].bytes);
    const proc::Run done = run({"import", "--dry-run", "mixed.vcf"});
    EXPECT_NE(done.err.find("contactbook: mixed.vcf:6: unusable: "), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("1 field with \"|\" changed to \"/\""), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("1 field with line ends or tabs changed to blanks"), std::string::npos)
        << done.err;
}

// Of a file's many unusable entries the first hundred are told, each with its line, then how
// many more there are; the other files' reports are told in full.
TEST_F(ExchangeCommandTest, TheReportTellsTheFirstHundredUnusableEntriesAndCountsTheRest) {
    std::string rows = "First Name,Last Name,Mobile Phone\r\n";
    std::string expected = "contactbook: many.csv: 1 added, 0 already there, 250 unusable\n";
    for (int line = 2; line <= 251; ++line) {
        rows += ",,\r\n";
        if (line <= 101) {
            expected += "contactbook: many.csv:" + std::to_string(line) +
                        ": unusable: it holds neither a name nor a number\n";
        }
    }
    rows += "Ann,Lee,5\r\n";
    expected += "contactbook: many.csv: ... and 150 more\n";
    dir.writeFile("many.csv", rows);
    dir.writeFile("two.csv", "First Name,Last Name,Mobile Phone\r\n,,\r\nBo,Ng,6\r\n,,\r\n");
    expected +=
        "contactbook: two.csv: 1 added, 0 already there, 2 unusable\n"
        "contactbook: two.csv:2: unusable: it holds neither a name nor a number\n"
        "contactbook: two.csv:4: unusable: it holds neither a name nor a number\n";
    const proc::Run done = run({"import", "many.csv", "two.csv"});
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0}));
    EXPECT_EQ(done.err, expected);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann\tLee\t5", "Bo\tNg\t6"}));
}

TEST_F(ExchangeCommandTest, ImportingTwiceOrADuplicateWithinAFileAddsNothingMore) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    // The same contact twice in one file, and one the book holds already.
    const std::string cards =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Zoe;;;\r\nTEL;TYPE=CELL:555-0101\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kim;Ann;;;\r\nTEL;TYPE=CELL:1\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kim;Ann;;;\r\nTEL;TYPE=CELL:1\r\nEND:VCARD\r\n"
        // Differs from the book's Zoe Lee only in the mobile: a contact of its own.
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Zoe;;;\r\nTEL;TYPE=CELL:555-0102\r\nEND:VCARD\r\n";
    // Of the four cards, the first Zoe Lee is in the book, the first Ann Kim is new, the second
    // repeats it, and the Zoe Lee with 555-0102 is new: 2 added and 2 already there.
    dir.writeFile("in.vcf", cards);
    const proc::Run first = run({"import", "in.vcf"});
    EXPECT_NE(first.err.find("in.vcf: 2 added, 2 already there"), std::string::npos) << first.err;
    const std::string once = *dir.readFile(CONTACTS_FILE);
    // Three contacts of BOOK and the two added.
    EXPECT_EQ(sortedLines(run({"list"}).out).size(), 5u);
    // Twice on one command line, and a second run: nothing more, the book's bytes as they were.
    const proc::Run again = run({"import", "in.vcf", "-"}, cards);
    // The name "-" stands for standard input, which gets the same four cards. Both sources must
    // now find all four in the book.
    ASSERT_TRUE(again.status.has_value());
    EXPECT_EQ(*again.status, (proc::ExitStatus{true, 0, 0})) << again.err;
    EXPECT_NE(again.err.find("in.vcf: 0 added, 4 already there"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("standard input: 0 added, 4 already there"), std::string::npos)
        << again.err;
    // Comparing bytes, not contacts, also catches a changed id, a new order or a different line
    // end.
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), once);
}

// Enough contacts that the duplicates are found across many growths of the table they are
// looked up in, and texts that differ only at their ends.
TEST_F(ExchangeCommandTest, ThousandsOfContactsEachTwiceAreAddedOnceAndNotAgain) {
    // The first and last name together make each row unique: i % 100 gives 100 first names and i /
    // 100 gives 30 last names. Row 1234 is "Name34,Last12,5552". The mobile has only seven values
    // and is shared by many rows, so a lookup has to compare all the texts.
    std::string rows;
    for (int i = 0; i < 3000; ++i) {
        rows += "Name" + std::to_string(i % 100) + ",Last" + std::to_string(i / 100) + ",555" +
                std::to_string(i % 7) + "\r\n";
    }
    // Each row twice: the second time in a table grown since the first.
    dir.writeFile("many.csv", "First Name,Last Name,Mobile Phone\r\n" + rows + rows);
    // The file has 6000 rows: the first 3000 are new and the other 3000 repeat them. The second
    // run finds all 6000 in the book.
    const proc::Run first = run({"import", "many.csv"});
    EXPECT_NE(first.err.find("many.csv: 3000 added, 3000 already there"), std::string::npos)
        << first.err;
    const std::string once = *dir.readFile(CONTACTS_FILE);
    const proc::Run second = run({"import", "many.csv"});
    EXPECT_NE(second.err.find("many.csv: 0 added, 6000 already there"), std::string::npos)
        << second.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), once);
}

// Files of several megabytes are read a window at a time: cards, folded lines and rows cut
// by a window's end still give every contact once.
TEST_F(ExchangeCommandTest, FilesLargerThanTheReadingWindowGiveEveryContact) {
    constexpr int COUNT = 20000;
    std::string cards;
    std::string rows = "First Name,Last Name,Mobile Phone,Notes\r\n";
    const std::string note(120, 'n');
    for (int i = 0; i < COUNT; ++i) {
        const std::string first = "Given" + std::to_string(i);
        const std::string last = "Family" + std::to_string(i * 7);
        const std::string mobile = "+1 555 " + std::to_string(100000 + i);
        // The note and the mobile are both folded: the line is cut and goes on after a line end
        // and one blank. "+1 555 100000" is split into "+1 55" and "5 100000", so a reader that
        // kept the blank or lost the second part would store a wrong number.
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first +
                 ";;;\r\nNOTE:" + note.substr(0, 60) + "\r\n " + note.substr(60) +
                 "\r\nTEL;TYPE=CELL:" + mobile.substr(0, 5) + "\r\n " + mobile.substr(5) +
                 "\r\nEND:VCARD\r\n";
        rows += first + "," + last + ",\"" + mobile + "\"," + note.substr(0, 40) + "\r\n";
    }
    // These guard the test itself. If the rows were ever made shorter or fewer, the files might
    // fit into one window and the test would pass without a single cut.
    ASSERT_GT(cards.size(), 3u << 20);
    ASSERT_GT(rows.size(), 1u << 20);
    dir.writeFile("many.vcf", cards);
    dir.writeFile("many.csv", rows);
    const proc::Run first = run({"import", "many.vcf"});
    EXPECT_NE(first.err.find("many.vcf: 20000 added, 0 already there, 0 unusable"),
              std::string::npos)
        << first.err;
    const std::string book = *dir.readFile(CONTACTS_FILE);
    // A contact is one line of the book, so the line ends count the contacts.
    EXPECT_EQ(std::count(book.begin(), book.end(), '\n'), COUNT);
    // The first, the last and two from between are looked up whole. The search text starts at the
    // bar after the id, because the id of a new contact is drawn at random. For 7777 it is
    // "|Given7777|Family54439|+1 555 107777".
    for (const int i : {0, 7777, 12345, COUNT - 1}) {
        const std::string texts = "|Given" + std::to_string(i) + "|Family" + std::to_string(i * 7) +
                                  "|+1 555 " + std::to_string(100000 + i) + "\r\n";
        EXPECT_NE(book.find(texts), std::string::npos) << texts;
    }
    // The CSV holds the same people as the cards. That none is added shows that both readers gave
    // the same texts for each contact, folded number included.
    const proc::Run second = run({"import", "many.csv"});
    EXPECT_NE(second.err.find("many.csv: 0 added, 20000 already there"), std::string::npos)
        << second.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), book);
}

TEST_F(ExchangeCommandTest, ADryRunReportsTheSameAndChangesNothing) {
    dir.writeFile("in.vcf", SHAPES[1].bytes);
    // This runs before any book exists, so that the check of the directory below can show that a
    // dry run makes none. The book is written only afterwards.
    const proc::Run withoutBook = run({"import", "--dry-run", "in.vcf"});
    ASSERT_TRUE(withoutBook.status.has_value());
    EXPECT_EQ(*withoutBook.status, (proc::ExitStatus{true, 0, 0})) << withoutBook.err;
    EXPECT_NE(withoutBook.err.find("in.vcf: 2 added, 0 already there, 0 unusable"),
              std::string::npos)
        << withoutBook.err;
    EXPECT_EQ(everythingIn(), std::set<std::string>{"in.vcf"}) << "no book made";
    dir.writeFile(CONTACTS_FILE, BOOK);
    const proc::Run withBook = run({"import", "--dry-run", "in.vcf"});
    EXPECT_NE(withBook.err.find("in.vcf: 2 added"), std::string::npos) << withBook.err;
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK);
}

// ---------------------------------------------------------------------------------------
// Bad input: the file named with why, the status, the book as it was, no temporary left.

struct BadInput {
    // This text also selects the branch in makeInput and is compared in the test. It must match
    // there exactly: an unknown text creates no file, yet makeInput still returns true.
    const char* what;
    // The exit code expected. With 0 the file was accepted and the good file beside it is imported
    // too; otherwise nothing may be.
    int status;
    // It must follow the file's name and colon directly, so it is the beginning of the reason or a
    // whole one.
    std::string why;  // a part of the message after "contactbook: NAME: "
    bool imported;    // whether the file is read at all (the status is 0, nothing added)
};

void PrintTo(const BadInput& bad, std::ostream* out) {
    *out << bad.what;
}

class BadInputTest : public ExchangeCommandTest, public ::testing::WithParamInterface<BadInput> {
  protected:
    // Makes the input named `bad`; false when this machine cannot.
    bool makeInput(const std::string& what) {
        const std::string path = dir.file("bad");
        if (what == "a directory") {
            return ::mkdir(path.c_str(), 0700) == 0;
        }
        if (what == "a FIFO") {
            return ::mkfifo(path.c_str(), 0600) == 0;
        }
        if (what == "binary bytes") {
            std::string bytes;
            for (int i = 0; i < 4096; ++i) {
                bytes += static_cast<char>((i * 131 + 7) % 256);
            }
            dir.writeFile("bad", bytes);
        } else if (what == "a card that never ends") {
            dir.writeFile("bad", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nTEL:1\r\n");
        } else if (what == "a 100 MB line") {
            dir.writeFile("bad", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" +
                                     std::string(100u << 20, 'x') + "\r\nEND:VCARD\r\n");
        } else if (what == "an empty file") {
            dir.writeFile("bad", "");
        } else if (what == "a CSV with no known column") {
            dir.writeFile("bad", "Nickname,Phone\r\nAnn,1\r\n");
        } else if (what == "an unreadable file") {
            dir.writeFile("bad", "BEGIN:VCARD\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n");
            return ::chmod(path.c_str(), 0) == 0;
        }
        return true;
    }
};

TEST_P(BadInputTest, IsNamedWithWhyAndLeavesTheBookAsItWas) {
    const BadInput& bad = GetParam();
    const bool unreadable = std::string(bad.what) == "an unreadable file";
    if (unreadable && runningUnderWine()) {
        GTEST_SKIP() << "wine's files have no POSIX permissions of their own";
    }
    // Root reads every file: the program runs as the other user, who may enter the directory.
    const bool asOtherUser = unreadable && other_user::possible();
    if (asOtherUser) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    dir.writeFile(CONTACTS_FILE, BOOK);
    dir.writeFile("good.csv", "First Name,Last Name,Mobile Phone\r\nNew,One,1\r\n");
    ASSERT_TRUE(makeInput(bad.what));
    const std::set<std::string> before = everythingIn();
    // A good file beside it: all or nothing.
    const proc::Run done = run({"import", "good.csv", "bad"}, "", asOtherUser);
    ASSERT_TRUE(done.status.has_value()) << "did not end: waits for a writer?";
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, bad.status, 0})) << done.err;
    // A FIFO is no file of Windows' at all: wine finds nothing there, and says so.
    const std::string why = runningUnderWine() && std::string(bad.what) == "a FIFO"
                                ? std::string("it cannot be found")
                                : bad.why;
    EXPECT_NE(done.err.find("contactbook: bad: " + why), std::string::npos) << done.err;
    if (bad.status != 0) {
        EXPECT_NE(done.err.find("nothing was imported"), std::string::npos) << done.err;
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK);
    } else {
        EXPECT_NE(done.err.find("contactbook: bad: 0 added, 0 already there, 1 unusable"),
                  std::string::npos)
            << done.err;
        EXPECT_NE(dir.readFile(CONTACTS_FILE)->find("|New|One|1\r\n"), std::string::npos);
    }
    EXPECT_EQ(everythingIn(), before) << "a temporary left";
}

INSTANTIATE_TEST_SUITE_P(
    Bad, BadInputTest,
    ::testing::Values(BadInput{"a directory", 1, "it is a directory", false},
                      BadInput{"a FIFO", 1, "it is not a regular file", false},
                      BadInput{"an unreadable file", 1, "Permission denied", false},
                      BadInput{"binary bytes", 1, "not a vCard or CSV file", false},
                      BadInput{"a card that never ends", 0, "0 added", true},
                      BadInput{"a 100 MB line", 0, "0 added", true},
                      BadInput{"an empty file", 1, "the file is empty", false},
                      BadInput{"a CSV with no known column", 1,
                               "the header row names none of the columns looked for: First Name",
                               false}),
    // Named by what the file is, in one word: "an unreadable file" is AnUnreadableFile.
    [](const ::testing::TestParamInfo<BadInput>& bad) {
        std::string name;
        bool wordStarts = true;
        for (const char c : std::string_view(bad.param.what)) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name +=
                    wordStarts ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            }
            wordStarts = c == ' ';
        }
        return name;
    });

// A file that is not UTF-8 says which set it was read in, and --charset names another; a
// name the system does not know is a usage error that touches nothing.
TEST_F(ExchangeCommandTest, TheSetAFileNotInUtf8WasReadInIsToldAndCanBeNamed) {
    dir.writeFile("cz.csv", "First Name,Last Name,Mobile Phone\r\nJi\xf8\xed,Nov\xe1k,601\r\n");
    const proc::Run unknown = run({"import", "--charset", "no-such-set", "cz.csv"});
    ASSERT_TRUE(unknown.status.has_value());
    EXPECT_EQ(*unknown.status, (proc::ExitStatus{true, 64, 0}));
    EXPECT_TRUE(
        unknown.err.starts_with("contactbook: import: unknown character set 'no-such-set'\n"))
        << unknown.err;
    EXPECT_EQ(everythingIn(), (std::set<std::string>{"cz.csv"}));

    const proc::Run guessed = run({"import", "--dry-run", "cz.csv"});
    EXPECT_EQ(guessed.err,
              "contactbook: cz.csv: 1 added, 0 already there, 0 unusable\n"
              "contactbook: cz.csv: not UTF-8, read as Windows-1252\n"
              "contactbook: --dry-run: the book is not changed\n");
    const proc::Run named = run({"import", "--charset=windows-1250", "cz.csv"});
    ASSERT_TRUE(named.status.has_value());
    EXPECT_EQ(*named.status, (proc::ExitStatus{true, 0, 0})) << named.err;
    EXPECT_EQ(named.err,
              "contactbook: cz.csv: 1 added, 0 already there, 0 unusable\n"
              "contactbook: cz.csv: not UTF-8, read as windows-1250\n");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ji\u0159\u00ed\tNov\u00e1k\t601"}));
}

// An HTML page saved under a vCard's name is told for what it is, not as a CSV header.
TEST_F(ExchangeCommandTest, AWebPageNamedVcfIsNoVcardOrCsvAndNothingIsImported) {
    dir.writeFile("page.vcf", "<!DOCTYPE html>\n<html><body>BEGIN:VCARD</body></html>\n");
    const proc::Run done = run({"import", "page.vcf"});
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0}));
    EXPECT_EQ(done.err,
              "contactbook: page.vcf: not a vCard or CSV file\n"
              "contactbook: nothing was imported; the book is as it was\n");
    EXPECT_EQ(everythingIn(), (std::set<std::string>{"page.vcf"}));
}

TEST_F(ExchangeCommandTest, AMissingInputIsNamedAndNoBookIsMade) {
    const proc::Run done = run({"import", "nowhere.vcf"});
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0}));
    // The reason is the system's own wording, so it differs between the Windows program and the
    // native one.
    EXPECT_NE(done.err.find(runningUnderWine() ? "contactbook: nowhere.vcf: it cannot be found"
                                               : "contactbook: nowhere.vcf: No such file or "
                                                 "directory"),
              std::string::npos)
        << done.err;
    // An import that fails leaves neither an empty book nor a temporary.
    EXPECT_TRUE(everythingIn().empty());
}

// ---------------------------------------------------------------------------------------
// Export.

// "--output -" is standard output, as "-" is standard input for import; "./-" names a file.
TEST_F(ExchangeCommandTest, ExportToMinusWritesStandardOutputAndMakesNoFile) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    const proc::Run plain = run({"export", "--format", "csv"});
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"export", "--format", "csv", "--output", "-"},
                                               {"export", "--output=-", "--format=csv"}}) {
        const proc::Run minus = run(arguments);
        ASSERT_TRUE(minus.status.has_value());
        EXPECT_EQ(*minus.status, (proc::ExitStatus{true, 0, 0})) << minus.err;
        EXPECT_EQ(minus.err, "");
        EXPECT_EQ(escapeBytes(minus.out), escapeBytes(plain.out));
        EXPECT_EQ(everythingIn(), std::set<std::string>{CONTACTS_FILE});
    }
    const proc::Run named = run({"export", "--format", "csv", "--output", "./-"});
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(dir.readFile("-"), plain.out);
}

TEST_F(ExchangeCommandTest, ExportGivesTheSameBytesToStandardOutputAndToAFileEachTime) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    // Two runs in each format must agree byte for byte, so nothing that changes between runs, such
    // as the time, may get into the output.
    for (const char* format : {"vcard", "vcard4", "csv"}) {
        const proc::Run first = run({"export", "--format", format});
        const proc::Run second = run({"export", "--format", format});
        ASSERT_TRUE(first.status.has_value());
        EXPECT_EQ(*first.status, (proc::ExitStatus{true, 0, 0})) << first.err;
        EXPECT_EQ(first.err, "");
        // The bytes are escaped on both sides only so that a mismatch can be read in the failure
        // message.
        EXPECT_EQ(escapeBytes(first.out), escapeBytes(second.out)) << format;
        // The name "out" is the same for each format, so from the second round on the export has
        // to replace an existing file completely.
        const proc::Run toFile = run({"export", "--format", format, "--output", "out"});
        EXPECT_EQ(*toFile.status, (proc::ExitStatus{true, 0, 0})) << toFile.err;
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(escapeBytes(*dir.readFile("out")), escapeBytes(first.out)) << format;
        EXPECT_EQ(everythingIn(), (std::set<std::string>{CONTACTS_FILE, "out"}));
    }
    // In the book's order, the default vCard 3.0.
    const std::string cards = run({"export"}).out;
    EXPECT_TRUE(cards.starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoe Lee\r\n")) << cards;
    EXPECT_LT(cards.find("Mary Ann"), cards.find("M\xc3\xbcller"));
    // The whole CSV is compared: the header, the order of the book, the CR LF line ends and the
    // missing ids.
    EXPECT_EQ(run({"export", "--format", "csv"}).out,
              "First Name,Last Name,Mobile Phone\r\nZoe,Lee,555-0101\r\n"
              "Mary Ann,van der Berg,020 7946 0958\r\nZo\xc3\xab,M\xc3\xbcller,0555 0101\r\n");
}

TEST_F(ExchangeCommandTest, WithoutABookExportWritesNothingAndMakesNoBook) {
    // No book counts as an empty one: the run succeeds with empty output, not even a header.
    const proc::Run done = run({"export"});
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << done.err;
    EXPECT_EQ(done.out, "");
    EXPECT_TRUE(everythingIn().empty());
}

TEST_F(ExchangeCommandTest, TheBookItselfIsRefusedAsTheOutput) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    ASSERT_EQ(::link(dir.file(CONTACTS_FILE).c_str(), dir.file("hard link").c_str()), 0);
    ASSERT_EQ(::symlink(CONTACTS_FILE, dir.file("soft link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    for (const std::string& output :
         {std::string(CONTACTS_FILE), std::string("./Contacts.txt"), dir.file(CONTACTS_FILE),
          std::string("hard link"), std::string("soft link"), std::string("sub/../Contacts.txt")}) {
        const proc::Run done = run({"export", "--output", output});
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << output;
        EXPECT_NE(done.err.find("contactbook: " + output + ": that is the book itself"),
                  std::string::npos)
            << done.err;
        EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK) << output;
    }
    // Named Contacts.txt in this directory, however the path gets there, where no book is:
    // that would become one.
    ::unlink(dir.file(CONTACTS_FILE).c_str());
    for (const std::string& output :
         {std::string(CONTACTS_FILE), std::string("./Contacts.txt"), dir.file(CONTACTS_FILE),
          std::string("sub/../Contacts.txt")}) {
        const proc::Run none = run({"export", "--output", output});
        ASSERT_TRUE(none.status.has_value());
        EXPECT_EQ(*none.status, (proc::ExitStatus{true, 1, 0})) << output;
        EXPECT_NE(none.err.find("contactbook: " + output + ": that is the book itself"),
                  std::string::npos)
            << none.err;
        EXPECT_EQ(everythingIn(), (std::set<std::string>{"hard link", "soft link", "sub"}))
            << output;
    }
    // In another directory the name is free.
    EXPECT_EQ(*run({"export", "--output", "sub/Contacts.txt"}).status,
              (proc::ExitStatus{true, 0, 0}));
}

// The names of the files kept beside the book, ".Contacts.txt." and anything, in any case:
// the next save or start would take such a file up as the book's journal or remove it. In
// another directory, or without the dot after the book's name, they are free.
TEST_F(ExchangeCommandTest, TheNamesOfTheBooksOwnFilesAreRefusedAsTheOutput) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    std::vector<std::string> refused = {".Contacts.txt.journal", ".contacts.TXT.saving.77",
                                        "./.CONTACTS.txt.anything", "sub/../.Contacts.txt.x",
                                        dir.file(".Contacts.txt.journal.set-aside.1")};
    if (!runningUnderWine()) {  // wine follows the host's links itself
        // Links that lead to such a name, where nothing is yet.
        ASSERT_EQ(::symlink(".Contacts.txt.journal", dir.file("link").c_str()), 0);
        ASSERT_EQ(::symlink("../.Contacts.txt.x", dir.file("sub/up").c_str()), 0);
        refused.insert(refused.end(), {"link", "sub/up"});
    }
    const std::set<std::string> before = everythingIn();
    for (const std::string& output : refused) {
        const proc::Run done = run({"export", "--output", output});
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << output;
        EXPECT_EQ(done.err, "contactbook: " + output +
                                ": that name is kept for the book's own files (its temporaries "
                                "and journals); export writes to another file\n");
        EXPECT_EQ(everythingIn(), before) << output;
    }
    for (const std::string& output :
         {std::string("sub/.Contacts.txt.journal"), std::string(".Contacts.txtx"),
          std::string(".Contacts.txt"), std::string("Contacts.txt.bak")}) {
        const proc::Run done = run({"export", "--output", output});
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 0, 0})) << output << done.err;
        EXPECT_TRUE(dir.readFile(output).has_value()) << output;
    }
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), BOOK);
}

// With the book a symbolic link, its own files stand beside the file it leads to.
TEST_F(ExchangeCommandTest, TheOwnFilesOfABookThatIsALinkAreThoseBesideItsFile) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "wine follows the host's links itself";
    }
    ASSERT_EQ(::mkdir(dir.file("store").c_str(), 0700), 0);
    dir.writeFile("store/Contacts.txt", BOOK);
    ASSERT_EQ(::symlink("store/Contacts.txt", dir.file(CONTACTS_FILE).c_str()), 0);
    for (const std::string& output :
         {std::string("store/.Contacts.txt.journal"), std::string(".Contacts.txt.journal")}) {
        const proc::Run done = run({"export", "--output", output});
        ASSERT_TRUE(done.status.has_value());
        EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0})) << output;
        EXPECT_FALSE(dir.readFile(output).has_value()) << output;
    }
}

TEST_F(ExchangeCommandTest, AnOutputThatCannotBeWrittenIsNamedAndLeavesNoTemporary) {
    dir.writeFile(CONTACTS_FILE, BOOK);
    const proc::Run done = run({"export", "--output", "no such dir/out.vcf"});
    ASSERT_TRUE(done.status.has_value());
    EXPECT_EQ(*done.status, (proc::ExitStatus{true, 1, 0}));
    // Only the name and the colon are compared; the system's reason after them is left open.
    EXPECT_NE(done.err.find("contactbook: no such dir/out.vcf: "), std::string::npos) << done.err;
    EXPECT_EQ(everythingIn(), std::set<std::string>{CONTACTS_FILE});
}

// A book the program saved, UTF-8 throughout: exported and imported back, nothing is added
// and not a byte of the book changes, in every format.
TEST_F(ExchangeCommandTest, ExportThenImportAddsNothingAndChangesNoByte) {
    // The texts hold what the formats must escape or quote: commas, semicolons, quotes and
    // backslashes. There are also characters of three and four bytes, "-" as a name and as a
    // number, and a last name of 125 characters, longer than the 75 octets at which vCard lines
    // are usually folded.
    const std::string saved =
        "7|Ann|Lee|555-0101\r\n"
        "8|Mary Ann|van der Berg, Jr.|+44 20 7946 0958\r\n"
        "9|Zo\xc3\xab\xf0\x9f\x9a\x80|\xe6\x9d\x8e\xe9\x9b\xb7|-\r\n"
        "10|-|Semi;colon|\"quoted\"\r\n"
        "11|Back\\slash|Long " +
        std::string(120, 'n') + "|0\r\n";
    dir.writeFile(CONTACTS_FILE, saved);
    for (const char* format : {"vcard", "vcard4", "csv"}) {
        const proc::Run exported = run({"export", "--format", format, "--output", "back"});
        ASSERT_EQ(*exported.status, (proc::ExitStatus{true, 0, 0})) << exported.err;
        const proc::Run imported = run({"import", "back"});
        ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
        // Each of the five contacts must come back equal in all its texts, or it would count as
        // added. The file is called "back" without an extension, so the format has to be
        // recognised from its content.
        EXPECT_NE(imported.err.find("back: 0 added, 5 already there, 0 unusable"),
                  std::string::npos)
            << format << ": " << imported.err;
        EXPECT_EQ(escapeBytes(*dir.readFile(CONTACTS_FILE)), escapeBytes(saved)) << format;
    }
}

// A book edited by hand in a legacy code page, with control characters, a tab, a carriage
// return and missing fields: every export of it is UTF-8 (as Python decodes it), its legacy
// bytes read as Windows-1252, and importing it into the same book adds nothing and changes
// no byte.
TEST_F(ExchangeCommandTest, ALegacyBookExportsAsUtf8AndImportedBackAddsNothing) {
    if (::access("/usr/bin/python3", X_OK) != 0) {
        SKIP_UNLESS_REQUIRED() << "python3 is not installed";
    }
    const std::string legacy =
        "1|Ren\xe9|M\xfcller|\x80 1\r\n"
        "2|Zo\xc3\xab \xe9|Lee\x1b[31m|555\x07\r\n"
        "3|Tab\tbed|CR\rin|\x81\x9b\r\n"
        "4|Ann\r\n"
        "5|\xc2\x9b"
        "2J|\x7f|\xe2\x80\xae"
        "1\r\n";
    dir.writeFile(CONTACTS_FILE, legacy);
    for (const char* format : {"vcard", "vcard4", "csv"}) {
        const proc::Run exported = run({"export", "--format", format});
        ASSERT_EQ(*exported.status, (proc::ExitStatus{true, 0, 0})) << exported.err;
        proc::Launch check;
        check.argv = {"/usr/bin/python3", "-c",
                      "import sys; sys.stdin.buffer.read().decode('utf-8', 'strict')"};
        const proc::Run decoded = proc::runToEnd(check, exported.out, 30s);
        EXPECT_EQ(decoded.status, (proc::ExitStatus{true, 0, 0}))
            << format << " is not UTF-8: " << decoded.err << escapeBytes(exported.out);
        EXPECT_NE(exported.out.find("Ren\xc3\xa9"), std::string::npos) << format;
        EXPECT_NE(exported.out.find("M\xc3\xbcller"), std::string::npos) << format;
        EXPECT_NE(exported.out.find("\xe2\x82\xac 1"), std::string::npos) << format;
        EXPECT_NE(exported.out.find("Zo\xc3\x83\xc2\xab \xc3\xa9"), std::string::npos) << format;
        dir.writeFile("back", exported.out);
        const proc::Run imported = run({"import", "back"});
        ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
        EXPECT_NE(imported.err.find("back: 0 added, 5 already there, 0 unusable"),
                  std::string::npos)
            << format << ": " << imported.err;
        EXPECT_EQ(escapeBytes(*dir.readFile(CONTACTS_FILE)), escapeBytes(legacy)) << format;
    }
}

// ---------------------------------------------------------------------------------------
// The ids of imported contacts.

// The book's contacts by first name, each with its id: the first names here are all apart.
std::map<std::string, long long> idsByFirstName(const std::string& book) {
    std::map<std::string, long long> ids;
    std::istringstream in(book);
    for (std::string line; std::getline(in, line);) {
        const std::size_t bar = line.find('|');
        const std::size_t next = line.find('|', bar + 1);
        if (bar != std::string::npos && next != std::string::npos) {
            ids[line.substr(bar + 1, next - bar - 1)] = std::stoll(line.substr(0, bar));
        }
    }
    return ids;
}

// Whether `id` is a product a x b of two draws of 0 to 32767, as a new id is drawn.
bool drawnShape(long long id) {
    if (id == 0) {
        return true;
    }
    for (long long a = 1; a <= 32767; ++a) {
        if (id % a == 0 && id / a <= 32767) {
            return true;
        }
    }
    return false;
}

// Each import draws its ids from the system's random source: two imports of one file into
// two new books share no run of ids (not the same ones, nor the same ones moved along, as
// a generator started from one seed gives), and every id has the drawn shape. Two ids in
// common among the 40 x 40 pairs come by chance about once in a few billion runs.
TEST_F(ExchangeCommandTest, TwoImportsIntoNewBooksDrawOtherIds) {
    std::string rows = "First Name,Last Name,Mobile Phone\r\n";
    for (int i = 0; i < 40; ++i) {
        rows += "Name" + std::to_string(i) + ",Lee,555 " + std::to_string(i) + "\r\n";
    }
    dir.writeFile("in.csv", rows);
    std::vector<std::map<std::string, long long>> imports;
    for (int book = 0; book < 2; ++book) {
        std::filesystem::remove(dir.file(CONTACTS_FILE));
        const proc::Run imported = run({"import", "in.csv"});
        ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
        imports.push_back(idsByFirstName(dir.readFile(CONTACTS_FILE).value_or("")));
        ASSERT_EQ(imports.back().size(), 40u);
    }
    std::multiset<long long> all;
    for (const auto& ids : imports) {
        for (const auto& [name, id] : ids) {
            EXPECT_TRUE(id >= 0 && id <= 32767LL * 32767 && drawnShape(id)) << name << " " << id;
            all.insert(id);
        }
    }
    std::size_t shared = 0;
    for (auto at = all.begin(); at != all.end(); at = all.upper_bound(*at)) {
        shared += all.count(*at) - 1;
    }
    EXPECT_LE(shared, 1u) << "ids drawn again in the second book";
}

// A book's vCard export imported into an empty book gives the book's ids back from the
// UIDs, so the new book exports as the very same bytes: ids the add form draws, the ids a
// load gives, one edited in by hand, a contact without a name and one without anything.
TEST_F(ExchangeCommandTest, ExportThenImportIntoAnEmptyBookExportsTheSameBytes) {
    const std::string book =
        "0|-|-|-\r\n"
        "1073676289|-|-|+44 20 7946 0958\r\n"
        "731|Ann|Lee|555-0101\r\n"
        "2|Bo; the 2nd|O'Neil, Jr.\\|-\r\n"
        "-5|Edited|By Hand|5\r\n"
        "52210|Zo\xc3\xab|M\xc3\xbcller " +
        std::string(80, 'm') + "|0049 170 1\r\n";
    for (const char* format : {"vcard", "vcard4"}) {
        dir.writeFile(CONTACTS_FILE, book);
        const proc::Run first = run({"export", "--format", format});
        ASSERT_EQ(*first.status, (proc::ExitStatus{true, 0, 0})) << first.err;
        dir.writeFile("out.vcf", first.out);
        std::filesystem::remove(dir.file(CONTACTS_FILE));
        const proc::Run imported = run({"import", "out.vcf"});
        ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
        EXPECT_NE(imported.err.find("out.vcf: 6 added, 0 already there, 0 unusable"),
                  std::string::npos)
            << format << ": " << imported.err;
        EXPECT_EQ(sortedLines(dir.readFile(CONTACTS_FILE).value_or("")), sortedLines(book))
            << format;
        const proc::Run again = run({"export", "--format", format});
        ASSERT_EQ(*again.status, (proc::ExitStatus{true, 0, 0})) << again.err;
        EXPECT_EQ(escapeBytes(again.out), escapeBytes(first.out)) << format;
    }
}

// An id from a UID is kept only where it is free: one the book holds, or one an earlier
// card of the import kept, is drawn anew, and so is the id of any UID but this program's
// own.
TEST_F(ExchangeCommandTest, AnIdTheBookHoldsOrAUidOfAnotherShapeGetsANewId) {
    dir.writeFile(CONTACTS_FILE, "7|Ann|Lee|1\r\n");
    const auto cardOf = [](const std::string& name, const std::string& uid) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;" + name + ";;;\r\nTEL:2\r\n" +
               (uid.empty() ? "" : "UID:" + uid + "\r\n") + "END:VCARD\r\n";
    };
    const std::string ours = "urn:uuid:636f6e74-6163-8b00-8000-";
    // The two of another shape come first and hold the digits of the id that "Kept" keeps.
    dir.writeFile("in.vcf", cardOf("Other", "urn:uuid:5f1b2c3d-0000-4000-8000-000000630000") +
                                cardOf("Bare", "636f6e74-6163-8b00-8000-000000630000") +
                                cardOf("Held", ours + "000000070000") +
                                cardOf("Kept", ours + "000000630000") +
                                cardOf("Again", ours + "000000630001") + cardOf("None", ""));
    const proc::Run imported = run({"import", "in.vcf"});
    ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
    const std::map<std::string, long long> ids =
        idsByFirstName(dir.readFile(CONTACTS_FILE).value_or(""));
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(ids.at("Ann"), 7);
    EXPECT_EQ(ids.at("Kept"), 99);
    std::set<long long> distinct;
    for (const auto& [name, id] : ids) {
        distinct.insert(id);
        if (name != "Ann" && name != "Kept") {
            EXPECT_TRUE(drawnShape(id) && id != 99 && id != 7) << name << " " << id;
        }
    }
    EXPECT_EQ(distinct.size(), ids.size()) << "an id given twice";
}

// ---------------------------------------------------------------------------------------
// With the full-screen book.

class ImportBesideTheBookTest : public ContactBookTest {
  protected:
    proc::Run runCommand(const std::vector<std::string>& arguments) {
        return runPipedWith(PROGRAM, dir.path(), arguments, 60s);
    }

    // Waits for the book to hold `line`.
    ::testing::AssertionResult bookGets(const std::string& line) {
        // The file is read afresh every 5 ms until DEFAULT_TIMEOUT has passed. A missing file
        // counts as not yet written. The deadline is checked after the read, so the file is looked
        // at once at least.
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
        for (;;) {
            const std::optional<std::string> bytes = dir.readFile(CONTACTS_FILE);
            if (bytes && bytes->find(line) != std::string::npos) {
                return ::testing::AssertionSuccess();
            }
            if (proc::remainingUntil(deadline) == 0ms) {
                return ::testing::AssertionFailure()
                       << "the book never held " << line << ": " << escapeBytes(bytes.value_or(""));
            }
            std::this_thread::sleep_for(5ms);
        }
    }
};

TEST_F(ImportBesideTheBookTest, AnImportAndAnAddInTheFullScreenBookBothSurvive) {
    writeContacts({{"Ann", "Lee", "111"}});
    start();
    // Waiting for Ann on the first row shows that the program has read the book before the import
    // changes it. Without the wait it might read the imported contact from the file, and the test
    // would no longer cover two writers.
    ASSERT_TRUE(screenShows(*terminal, {[](const Terminal& screen) -> std::string {
        return screen.rowText(FIRST_LIST_ROW).find("Ann") == 0 ? "" : "no Ann";
    }}));
    dir.writeFile("in.csv", "First Name,Last Name,Mobile Phone\r\nImported,Person,222\r\n");
    const proc::Run imported = runCommand({"import", "in.csv"});
    ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
    // The full-screen book still holds the book as it read it, and adds to it.
    press(CTRL_N);
    // The one line "Typed Contact" is stored as the first name "Typed" and the last name
    // "Contact"; the second line is the mobile.
    ASSERT_TRUE(typeLine(*terminal, "Typed Contact"));
    ASSERT_TRUE(typeLine(*terminal, "333"));
    // The save comes some time after the key, so the file is read for the final checks only once
    // the typed contact is in it.
    ASSERT_TRUE(bookGets("|Typed|Contact|333\r\n"));
    const std::string book = *dir.readFile(CONTACTS_FILE);
    EXPECT_NE(book.find("|Imported|Person|222\r\n"), std::string::npos) << book;
    EXPECT_NE(book.find("|Ann|Lee|111\r\n"), std::string::npos) << book;
    // A fatal failure inside a helper only leaves that helper; the macro makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The add form draws from the system's random source as import does: two runs, one after
// the other and most likely in the same second, give their new contacts other ids.
TEST_F(ImportBesideTheBookTest, TheAddFormDrawsOtherIdsInEachRun) {
    std::vector<long long> drawn;
    for (int run = 0; run < 2; ++run) {
        // The main screen lists `name` in one of its first rows.
        const auto listed = [](const std::string& name) {
            return [name](const Terminal& screen) -> std::string {
                for (int row = FIRST_LIST_ROW; row < FIRST_LIST_ROW + 3; ++row) {
                    if (screen.rowText(row).find(name) == 0) {
                        return "";
                    }
                }
                return "no " + name + " listed";
            };
        };
        writeContacts({{"Zed", "Zee", "9"}});
        start();
        ASSERT_TRUE(screenShows(*terminal, {listed("Zed")}));
        for (const std::string name : {"Ann", "Bob"}) {
            press(CTRL_N);
            ASSERT_TRUE(typeLine(*terminal, name + " Lee 555"));
            ASSERT_TRUE(bookGets("|" + name + "|Lee|555\r\n"));
            // Back on the main screen before the next key.
            ASSERT_TRUE(screenShows(*terminal, {listed(name)}));
        }
        ASSERT_NO_FATAL_FAILURE(quit());
        const std::map<std::string, long long> ids =
            idsByFirstName(dir.readFile(CONTACTS_FILE).value_or(""));
        for (const std::string name : {"Ann", "Bob"}) {
            ASSERT_TRUE(ids.contains(name));
            EXPECT_TRUE(drawnShape(ids.at(name))) << name << " " << ids.at(name);
            drawn.push_back(ids.at(name));
        }
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end())
        << "an id drawn in both runs";
}

TEST_F(ImportBesideTheBookTest, ImportedMultiWordAndEmojiNamesLineUpOnTheMainScreen) {
    // These texts have different lengths in bytes, characters and columns. "Zoë" with the rocket
    // is 8 bytes, 4 characters and 5 columns, since the rocket is two columns wide; the Chinese
    // name is 6 bytes, 2 characters and 4 columns. Padding by bytes or by characters would shift
    // the next column on that row.
    const std::string rocket = "\xF0\x9F\x9A\x80";
    const std::string liLei = "\xE6\x9D\x8E\xE9\x9B\xB7";
    dir.writeFile("phone.vcf",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:van der Berg;Mary Ann;;;\r\n"
                  "TEL;TYPE=CELL:0700 0001\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" +
                      liLei + ";Zo\xc3\xab" + rocket +
                      ";;;\r\nTEL;TYPE=CELL:0700 0002\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nTEL;TYPE=CELL:0700 0003\r\n"
                      "END:VCARD\r\n");
    // The import is finished before the program starts, so the first picture already holds all
    // three contacts.
    const proc::Run imported = runCommand({"import", "phone.vcf"});
    ASSERT_EQ(*imported.status, (proc::ExitStatus{true, 0, 0})) << imported.err;
    // The size is fixed because the column numbers checked below are meant for a screen 80 wide.
    TerminalOptions size;
    size.rows = 24;
    size.cols = 80;
    start(size);
    // Sorted by first name: Ann, Mary Ann, Zoë; each last name at column 20, each mobile at 40.
    const std::vector<std::string> lastStarts = {"L", "v", "\xE6\x9D\x8E"};
    ScreenChecks checks;
    for (int i = 0; i < 3; ++i) {
        const int row = FIRST_LIST_ROW + i;
        const std::string last = lastStarts[static_cast<std::size_t>(i)];
        // The row and the text are captured by value because the checks run after the loop, when
        // its variables are gone.
        checks.push_back([row, last](const Terminal& screen) -> std::string {
            const std::string before = screen.cellAt(row, 19).text;
            const std::string at = screen.cellAt(row, 20).text;
            const std::string beforeMobile = screen.cellAt(row, 39).text;
            const std::string mobile = screen.cellAt(row, 40).text;
            // The blanks in columns 19 and 39 show that the text before has ended, so the letter
            // at 20 or 40 really begins its column. Every mobile in the file starts with 0.
            if (before == " " && at == last && beforeMobile == " " && mobile == "0") {
                return "";
            }
            return "row " + std::to_string(row) + ": columns 19, 20, 39, 40 hold [" + before +
                   "] [" + at + "] [" + beforeMobile + "] [" + mobile + "]";
        });
    }
    EXPECT_TRUE(screenShows(*terminal, checks));
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
}  // namespace e2e
