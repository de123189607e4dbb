#include "store/book_reading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "store_test_support.h"
#include "system/path_facts.h"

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

// A book of every kind of line a file may hold: lines a save writes, lines with LF alone,
// without an id, with too few or too many separators, texts too long to keep joined, blank
// lines, lines without a separator, and at `longLineAt` a line of `longLineBytes`.
std::string bookOfEveryKindOfLine(std::size_t bytes, int longLineAt, std::size_t longLineBytes,
                                  bool endsWithLineFeed) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) {
        const std::string number = std::to_string(n);
        switch (n % 9) {
            case 0:
                text += number + "|Ann" + number + "|Lee|555-" + number + "\r\n";
                break;
            case 1:
                text += number + "|Bo|Ek" + std::string(n % 97, 'k') + "|1\n";
                break;
            case 2:
                text += "|NoId|Here|" + number + "\r\n";
                break;
            case 3:
                text += number + "|Only|Two\r\n";
                break;
            case 4:
                text += number + "|Too|Many|Bars|" + number + "|x\r\n";
                break;
            case 5:
                text += number + "|" + std::string(300, 'L') + "|Long|" + number + "\r\n";
                break;
            case 6:
                text += "\r\n\n";
                break;
            case 7:
                text += "no bar at all " + number + "\n";
                break;
            default:
                text += number + "|Ünï|Cödé|+49 " + number + "\r\n";
                break;
        }
        if (n == longLineAt) {
            text += "42|" + std::string(longLineBytes, 'W') + "|Wide|1\r\n";
        }
    }
    text += "77|Last|Line|7";
    if (endsWithLineFeed) {
        text += "\r\n";
    }
    return text;
}

struct WindowsRead {
    std::vector<Contact> contacts;
    std::size_t windows = 0;
    std::size_t largest = 0;  // contacts in a window
};

WindowsRead readInWindows(const std::string& path, std::size_t windowBytes) {
    WindowsRead read;
    EXPECT_EQ(readBookInWindows(
                  path,
                  [&read](ContactTable& window) {
                      ++read.windows;
                      read.largest = std::max(read.largest, window.size());
                      for (const Contact& contact : window) {
                          read.contacts.push_back(contact);
                      }
                  },
                  windowBytes),
              BookReading::Read);
    return read;
}

// Read a window at a time, the book gives the contacts of one read, in the same order, for
// windows that end at every byte of a small book's lines and for large ones; each window
// holds its own contacts alone.
TEST_F(BookReadingTest, ABookReadInWindowsGivesWhatOneReadGives) {
    const std::string path = directory() + "/Contacts.txt";
    for (const bool endsWithLineFeed : {true, false}) {
        SCOPED_TRACE(endsWithLineFeed ? "ends with a line feed" : "ends without one");
        {
            std::ofstream("Contacts.txt", std::ios::binary)
                << bookOfEveryKindOfLine(3000, 12, 700, endsWithLineFeed);
        }
        ContactTable whole;
        ASSERT_EQ(readBookWithoutCreating(path, whole), BookReading::Read);
        for (std::size_t window = 1; window <= 90; ++window) {
            SCOPED_TRACE(window);
            EXPECT_TRUE(whole == readInWindows(path, window).contacts);
        }
        // A last window shorter than the one before: what that one held must not show
        // after the last line (a 29-byte window holds the first line exactly).
        {
            std::ofstream("Contacts.txt", std::ios::binary)
                << "5|Pre|Last|5551234567890123\r\n77|Last|Line|7"
                << (endsWithLineFeed ? "\r\n" : "");
        }
        for (const std::size_t window : {std::size_t{29}, std::size_t{30}, std::size_t{31}}) {
            SCOPED_TRACE(window);
            EXPECT_EQ(readInWindows(path, window).contacts,
                      (std::vector<Contact>{{5, "Pre", "Last", "5551234567890123"},
                                            {77, "Last", "Line", "7"}}));
        }
        // Windows of the size the commands take, one line longer than the first of them.
        {
            std::ofstream("Contacts.txt", std::ios::binary) << bookOfEveryKindOfLine(
                std::size_t{6} << 20, 40000, std::size_t{3} << 19, endsWithLineFeed);
        }
        whole.clear();
        ASSERT_EQ(readBookWithoutCreating(path, whole), BookReading::Read);
        const WindowsRead read = readInWindows(path, BOOK_WINDOW_BYTES);
        EXPECT_GT(read.windows, 4u);
        EXPECT_LT(read.largest, whole.size() / 2);
        EXPECT_TRUE(whole == read.contacts);
        ASSERT_FALSE(read.contacts.empty());
        EXPECT_EQ(read.contacts.back(), (Contact{77, "Last", "Line", "7"}));
    }
}

TEST_F(BookReadingTest, AMissingOrUnreadableBookGivesNoWindow) {
    std::size_t windows = 0;
    const auto count = [&windows](ContactTable&) { ++windows; };
    EXPECT_EQ(readBookInWindows(directory() + "/Contacts.txt", count), BookReading::Missing);
    ASSERT_EQ(::mkdir("Contacts.txt", 0700), 0);
    EXPECT_EQ(readBookInWindows(directory() + "/Contacts.txt", count), BookReading::Failed);
    EXPECT_EQ(windows, 0u);
    EXPECT_EQ(entriesIn(directory()), std::vector<std::string>{"Contacts.txt"});
}

}  // namespace
}  // namespace store_test
