#include "store/book_reading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store_test_support.h"

namespace store_test {
namespace {

using BookReadingTest = TempDirTest;

std::vector<std::string> entriesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST_F(BookReadingTest, AMissingBookIsEmptyAndNoFileIsMade) {
    ContactTable list;
    EXPECT_EQ(readBookWithoutCreating(directory() + "/Contacts.txt", list), BookReading::Missing);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(entriesIn(directory()).empty());
}

TEST_F(BookReadingTest, TheBookIsReadInTheFilesOrderWithItsOwnTexts) {
    {
        std::ofstream("Contacts.txt", std::ios::binary)
            << "9|Zed|Zu|1\r\n7|Ann|Lee|0 1\n5|Bob|Lee|555";
    }
    ContactTable list;
    ASSERT_EQ(readBookWithoutCreating(directory() + "/Contacts.txt", list), BookReading::Read);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.contactAt(0), (Contact{9, "Zed", "Zu", "1"}));
    EXPECT_EQ(list.contactAt(1), (Contact{7, "Ann", "Lee", "0 1"}));
    EXPECT_EQ(list.contactAt(2), (Contact{5, "Bob", "Lee", "555"}));
}

TEST_F(BookReadingTest, SomethingThatIsNoRegularFileFailsAndStaysAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;  // what the message says of it
    };
    const std::vector<Case> cases = {
        {"a directory", [] { ASSERT_EQ(::mkdir("Contacts.txt", 0700), 0); }, "it is a directory"},
        {"a FIFO, read without waiting for a writer",
         [] { ASSERT_EQ(::mkfifo("Contacts.txt", 0600), 0); }, "it is not a regular file"},
        // The full-screen start will not make a file through it either.
        {"a symbolic link that leads nowhere",
         [] { ASSERT_EQ(::symlink("gone/Contacts.txt", "Contacts.txt"), 0); },
         "No such file or directory"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove_all(directory() + "/Contacts.txt");
        each.make();
        ContactTable list;
        EXPECT_EQ(readBookWithoutCreating(directory() + "/Contacts.txt", list),
                  BookReading::Failed);
        EXPECT_EQ(whyUnreadable(directory() + "/Contacts.txt"), each.why);
        EXPECT_EQ(entriesIn(directory()), std::vector<std::string>{"Contacts.txt"});
        EXPECT_FALSE(pathExists(directory() + "/gone"));
    }
}

}  // namespace
}  // namespace store_test
