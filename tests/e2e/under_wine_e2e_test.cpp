// What only the Windows program does, run under wine: a book with the read-only attribute
// is refused. (On POSIX a file's permission bits decide, and the store's tests check them
// for a user they bind; the terminal tests run as whoever runs them, root in CI.)
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

class UnderWine : public ContactBookTest {
  protected:
    void SetUp() override {
        if (!runningUnderWine()) {
            GTEST_SKIP() << "for the Windows program under wine only";
        }
    }
};

TEST_F(UnderWine, ABookWithTheReadOnlyAttributeIsNotChangedAndTheSaveEndsWithStatusOne) {
    const std::vector<Person> people = numberedPeople(3);
    writeContacts(people);
    const std::string before = *dir.readFile(CONTACTS_FILE);
    // Wine gives a file that no one may write the read-only attribute.
    ASSERT_EQ(::chmod(dir.file(CONTACTS_FILE).c_str(), 0444), 0);
    TempDir errors;
    TerminalOptions options;
    options.stderrPath = errors.file("stderr");
    start(options);
    ASSERT_TRUE(screenShows(*terminal, mainScreen({people, 0, FIRST_LIST_ROW, ""})));
    press(CTRL_N);
    ASSERT_TRUE(typeLine(*terminal, "Zed Zu 9"));
    auto status = terminal->waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << terminal->screenDump();
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0})) << terminal->screenDump();
    const std::string err = errors.readFile("stderr").value_or("");
    EXPECT_EQ(err, expectedFailureMessage(dir.file(CONTACTS_FILE), "", err));
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // The lock file may stay; no temporary does.
    for (const std::string& name : left) {
        EXPECT_EQ(name.find(".saving"), std::string::npos) << name;
    }
    EXPECT_TRUE(terminalHandedBack(*terminal));
}

}  // namespace
}  // namespace e2e
