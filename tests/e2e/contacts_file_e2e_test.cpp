// The contacts file as the running program meets it: missing, unopenable, in any order,
// and holding bytes that must not reach the terminal as they are.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"
#include "other_user.h"

namespace e2e {
namespace {

TEST_F(ContactBookTest, MissingFileIsCreatedEmpty) {
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({})));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(CONTACTS_FILE), error));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), std::string());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), std::string());
}

// A working folder whose name has letters beyond ASCII keeps its book like any other.
TEST_F(ContactBookTest, AFolderNamedWithLettersBeyondAsciiKeepsItsBook) {
    const std::vector<Person> people = numberedPeople(2);
    const std::string folder = dir.file("Kontakte-\xc3\xa4\xc3\xb6\xc3\xbc");  // äöü
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string book = folder + "/" + CONTACTS_FILE;
    std::ofstream(book, std::ios::binary) << contactsFileFor(people);
    terminal = std::make_unique<Terminal>(PROGRAM, folder);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(CTRL_N);
    ASSERT_TRUE(typeLine(*terminal, "Zed Zu 9"));
    const Person zed{"Zed", "Zu", "9"};
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{people[0], people[1], zed}, 0, 4, ""})));
    ASSERT_NO_FATAL_FAILURE(quit());
    std::ifstream saved(book, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)),
                            std::istreambuf_iterator<char>());
    EXPECT_TRUE(fileHolds(bytes, {{1001, people[0]}, {1002, people[1]}, {ANY_NEW_ID, zed}}));
}

// Root may read any file: the program then runs as the other user, in a test directory that
// user may enter. False where it cannot: wine's prefix is root's.
bool obeyPermissions(TerminalOptions& options, const TempDir& dir) {
    if (other_user::possible()) {
        if (runningUnderWine()) {
            return false;
        }
        options.asOtherUser = true;
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    }
    return true;
}
constexpr const char* ROOT_UNDER_WINE = "running as root, who may read any file, under wine";

struct UnopenableFile {
    const char* name;
    std::function<void(const TempDir&)> make;
    bool needsPermissionChecks;  // root reads a file of mode 000 all the same
    const char* reason;          // the system's text, on the message's second line
};

void PrintTo(const UnopenableFile& kind, std::ostream* out) {
    *out << kind.name;
}

class UnopenableFileTest : public ContactBookTestWith<UnopenableFile> {};

TEST_P(UnopenableFileTest, GivesTheMessageOnStandardErrorAndStatusOne) {
    const UnopenableFile& kind = GetParam();
    TerminalOptions options;
    if (kind.needsPermissionChecks && !obeyPermissions(options, dir)) {
        GTEST_SKIP() << ROOT_UNDER_WINE;
    }
    kind.make(dir);
    // Standard error goes to a file beside the working directory, not into it.
    TempDir errors;
    options.stderrPath = errors.file("stderr");
    start(options);
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0})) << terminal->screenDump();
    const std::string err = errors.readFile("stderr").value_or("");
    EXPECT_EQ(err, expectedFailureMessage(dir.file(CONTACTS_FILE), kind.reason, err));
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableFileTest,
    ::testing::Values(UnopenableFile{"Directory",
                                     [](const TempDir& dir) {
                                         std::filesystem::create_directory(dir.file(CONTACTS_FILE));
                                     },
                                     false, "Is a directory"},
                      UnopenableFile{"Unreadable",
                                     [](const TempDir& dir) {
                                         dir.writeFile(CONTACTS_FILE,
                                                       contactLine(1, "Ann", "Lee", "555"));
                                         chmod(dir.file(CONTACTS_FILE).c_str(), 0);
                                     },
                                     true, "Permission denied"},
                      UnopenableFile{"SymbolicLinkToItself",
                                     [](const TempDir& dir) {
                                         std::filesystem::create_symlink(CONTACTS_FILE,
                                                                         dir.file(CONTACTS_FILE));
                                     },
                                     false, "Too many levels of symbolic links"},
                      UnopenableFile{"SymbolicLinkIntoAMissingDirectory",
                                     [](const TempDir& dir) {
                                         std::filesystem::create_symlink("missing/Contacts.txt",
                                                                         dir.file(CONTACTS_FILE));
                                     },
                                     false, "No such file or directory"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContactBookTest, UnreadableFileIsLeftAsItWas) {
    TerminalOptions options;
    if (!obeyPermissions(options, dir)) {
        GTEST_SKIP() << ROOT_UNDER_WINE;
    }
    const std::string file = contactLine(1, "Ann", "Lee", "555");
    dir.writeFile(CONTACTS_FILE, file);
    chmod(dir.file(CONTACTS_FILE).c_str(), 0);
    start(options);
    ASSERT_TRUE(terminal->waitForExit().has_value()) << terminal->screenDump();
    chmod(dir.file(CONTACTS_FILE).c_str(), 0600);
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file);
}

TEST_F(ContactBookTest, ContactsAreShownInFileOrderAndTheFileIsNotRewritten) {
    // Unsorted, one line ended by LF alone and the last by nothing.
    const std::string file = contactLine(3, "Zed", "Young", "0700000003") +
                             "1|Amy|Stone|0700000001\n" + "2|Bob|Marsh|0700000002";
    dir.writeFile(CONTACTS_FILE, file);
    start();
    ASSERT_TRUE(screenShows(*terminal, mainScreen({{{"Zed", "Young", "0700000003"},
                                                    {"Amy", "Stone", "0700000001"},
                                                    {"Bob", "Marsh", "0700000002"}},
                                                   0,
                                                   FIRST_LIST_ROW,
                                                   ""})));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file);
}

// Fields as the file holds them and as the table must show them: a control byte (C0, DEL,
// C1) or a byte that is not UTF-8 becomes "?", and a field is filled to 20 display
// columns, so that wide characters keep the columns in line.
struct FieldShown {
    std::string label;  // first name: says which case the row is
    std::string raw;    // last name as the file holds it
    std::string shown;  // last name as the table shows it
};

const FieldShown FIELDS_SHOWN[] = {
    {"escape", "a\x1b[2Jb", "a?[2Jb"},
    {"escape2", "\x1b[31mred", "?[31mred"},
    {"c1csi", "c\x9b" + std::string("2Jd"), "c?2Jd"},
    {"bell", "e\x07" + std::string("f"), "e?f"},
    {"delete", "g\x7fh", "g?h"},
    {"tab", "i\tj", "i?j"},
    {"backspace", "k\bl", "k?l"},
    {"notutf8", "m\xff" + std::string("n"), "m?n"},
    {"wide", "\xe6\x9d\x8e\xe9\x9b\xb7", "\xe6\x9d\x8e\xe9\x9b\xb7"},  // two CJK characters
    {"accents", "Jos\xc3\xa9 Zo\xc3\xab", "Jos\xc3\xa9 Zo\xc3\xab"},
};

TEST_F(ContactBookTest, FieldBytesAreShownSafelyAndInLine) {
    std::string file;
    std::vector<Person> shown;
    long id = 1;
    for (const FieldShown& field : FIELDS_SHOWN) {
        file += contactLine(id++, field.label, field.raw, "0700000000");
        shown.push_back({field.label, field.shown, "0700000000"});
    }
    dir.writeFile(CONTACTS_FILE, file);
    start();
    ScreenChecks checks = mainScreen({shown, 0, FIRST_LIST_ROW, ""});
    // The wide row: the two characters take columns 20 to 23, the mobile starts at 40.
    const int wideRow = FIRST_LIST_ROW + 8;
    checks.push_back([wideRow](const Terminal& screen) -> std::string {
        std::string found = screen.cellAt(wideRow, 20).text + "|" +
                            screen.cellAt(wideRow, 22).text + "|" +
                            screen.cellAt(wideRow, 24).text + "|" + screen.cellAt(wideRow, 40).text;
        std::string wanted = "\xe6\x9d\x8e|\xe9\x9b\xb7| |0";
        return found == wanted ? "" : "row 10 columns 20, 22, 24, 40 hold " + found;
    });
    EXPECT_TRUE(screenShows(*terminal, checks));
    EXPECT_EQ(terminal->bellCount(), 0) << "a bell from the file reached the terminal";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file) << "the file's bytes are kept as they are";
}

}  // namespace
}  // namespace e2e
