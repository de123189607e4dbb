// Saves racing with other programs and with SIGKILL, through the helper program store_probe
// (tests/store/probe), which makes one change per line it reads:
// - another program's edit, made the moment our save's file takes the book's place (in place
//   of the same size, of another size, or by a temporary and a rename), survives our next
//   save;
// - a save that must write the book in place, killed at any moment, leaves the book as the
//   next start sees it, through any name of the book and as any user who may write it, the
//   old one or the new one, whole, and no journal behind;
// - running out of memory once the new file is in place ends with status 3, and the change
//   is in the file once.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "other_user.h"
#include "store_test_support.h"

using store_test::listDirectory;
using store_test::printable;
using store_test::readBytes;
using store_test::writeBytes;

namespace {

using namespace std::chrono_literals;

std::string probePath() {
    return STORE_PROBE_PATH;
}

// store_probe script, with its standard input and output on pipes.
class ScriptedProbe {
  public:
    // `workDirectory`: where it runs, the test's own directory when empty.
    explicit ScriptedProbe(bool asOtherUser = false, const std::string& workDirectory = "")
        : child_(launch(asOtherUser, workDirectory)) {}

    void send(const std::string& line) {
        ASSERT_TRUE(proc::writeAll(child_.input(), line + "\n")) << "the probe took no input";
    }
    // Waits until the probe has printed `text`; false on timeout or when it ended first.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out_.find(text) == std::string::npos) {
            pollfd fd{child_.output(), POLLIN, 0};
            const auto left = proc::remainingUntil(deadline);
            if (left.count() == 0) {
                return false;
            }
            ::poll(&fd, 1, static_cast<int>(left.count()));
            char buffer[4096];
            const ssize_t got = ::read(child_.output(), buffer, sizeof buffer);
            if (got == 0) {
                return out_.find(text) != std::string::npos;
            }
            if (got > 0) {
                out_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return true;
    }
    std::optional<proc::ExitStatus> finish() {
        child_.closeInput();
        return child_.waitForExit(20s);
    }
    // Whether the probe has printed `text` by now, without waiting.
    bool printed(const std::string& text) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(child_.output(), buffer, sizeof buffer)) > 0) {
            out_.append(buffer, static_cast<std::size_t>(got));
        }
        return out_.find(text) != std::string::npos;
    }
    void kill() {
        child_.kill(SIGKILL);
        child_.waitForExit(20s);
    }
    const std::string& output() const { return out_; }

  private:
    static proc::Launch launch(bool asOtherUser, const std::string& workDirectory) {
        proc::Launch launch;
        launch.argv = {probePath(), "script"};
        launch.workDir = workDirectory;
        launch.err = proc::NULL_DEVICE;
        launch.asOtherUser = asOtherUser;
        return launch;
    }

    proc::Child child_;
    std::string out_;
};

class SaveRacesTest : public store_test::TempDirTest {
  protected:
    void SetUp() override {
        store_test::TempDirTest::SetUp();
        if (probePath().empty() || ::access(probePath().c_str(), X_OK) != 0) {
            SKIP_UNLESS_REQUIRED() << "store_probe is not built";
        }
    }
};

// ---------------------------------------------------------------------------------------
// Another program's edit right after our rename

enum class Edit { SameSizeInPlace, OtherSizeInPlace, TemporaryAndRename };

struct EditCase {
    const char* name;
    Edit edit;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes `bytes` over the file where it stands, from its start.
void writeInPlace(const std::string& bytes, bool cut) {
    const int fd = ::open(FILE_NAME.c_str(), O_WRONLY | (cut ? O_TRUNC : 0));
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The edit another program makes of the file `current`: Cid's mobile, of the same length,
// becomes `mark` (three digits); or a line of Dee's comes in.
void editFromOutside(Edit edit, const std::string& current, const std::string& mark) {
    const std::size_t at = current.find("|Cid|Roe|");
    ASSERT_NE(at, std::string::npos) << printable(current);
    std::string edited = current;
    switch (edit) {
        case Edit::SameSizeInPlace:
            edited.replace(at + 9, 3, mark);
            writeInPlace(edited, false);
            break;
        case Edit::OtherSizeInPlace:
            edited += "55|Dee|Fox|" + mark + "\r\n";
            writeInPlace(edited, true);
            break;
        case Edit::TemporaryAndRename:
            edited.replace(at + 9, 3, mark);
            writeBytes("edit.tmp", edited);
            ASSERT_EQ(::rename("edit.tmp", FILE_NAME.c_str()), 0);
            break;
    }
}

class OutsideEditAfterOurSave : public SaveRacesTest,
                                public ::testing::WithParamInterface<EditCase> {};

TEST_P(OutsideEditAfterOurSave, SurvivesOurNextSave) {
    const Edit edit = GetParam().edit;
    constexpr int ROUNDS = 40;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(ROUNDS) +
                     ", seed " + std::to_string(seed));
        writeBytes(FILE_NAME, "7|Ann|Lee|5551\r\n8|Bob|Sm|5552\r\n9|Cid|Roe|777\r\n");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, ".", IN_MOVED_TO | IN_CLOSE_WRITE), 0);
        ScriptedProbe probe;
        ASSERT_TRUE(probe.waitFor("loaded 3")) << probe.output();
        // Drains what the set-up itself caused.
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        probe.send("add Abe Cox 5550");
        // The moment the save's file takes the book's place (a rename onto its name), the
        // other program edits it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool renamed = false;
        while (!renamed && proc::remainingUntil(deadline).count() > 0) {
            pollfd fd{watch, POLLIN, 0};
            ::poll(&fd, 1, 100);
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                    FILE_NAME == event->name) {
                    renamed = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        ASSERT_TRUE(renamed) << "the save never renamed its file onto the book";
        const std::string mark = std::to_string(100 + random() % 900);
        editFromOutside(edit, readBytes(FILE_NAME), mark);
        ASSERT_TRUE(probe.waitFor("saved 4")) << probe.output();
        probe.send("add Eve Gee 5559");
        ASSERT_TRUE(probe.waitFor("saved")) << probe.output();
        ASSERT_TRUE(probe.finish().has_value());
        const std::string file = readBytes(FILE_NAME);
        const std::string kept =
            edit == Edit::OtherSizeInPlace ? "55|Dee|Fox|" + mark + "\r\n" : "|Cid|Roe|" + mark;
        EXPECT_NE(file.find(kept), std::string::npos) << "the other program's edit was lost\n"
                                                      << printable(file);
        EXPECT_NE(file.find("|Abe|Cox|5550\r\n"), std::string::npos) << printable(file);
        EXPECT_NE(file.find("|Eve|Gee|5559\r\n"), std::string::npos) << printable(file);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, OutsideEditAfterOurSave,
                         ::testing::Values(EditCase{"SameSizeInPlace", Edit::SameSizeInPlace},
                                           EditCase{"OtherSizeInPlace", Edit::OtherSizeInPlace},
                                           EditCase{"TemporaryAndRename",
                                                    Edit::TemporaryAndRename}),
                         [](const ::testing::TestParamInfo<EditCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// ---------------------------------------------------------------------------------------
// SIGKILL during saves that write the book in place

enum class InPlace {
    HardLink,                    // a second name in the same directory
    HardLinkInAnotherDirectory,  // the same name, "Contacts.txt", in another directory
    AnotherOwner,                // root's book, written by the other user
    ReadOnlyDirectory,           // in a directory the other user may not write
};

// Whose save is killed, and who comes next, through which name: the next run finds what
// the kill left through any name of the book, as any user who may write it.
struct InPlaceCase {
    const char* name;
    InPlace setup;
    bool killedAsOtherUser;
    bool nextAsOtherUser;
    bool nextThroughTheOtherName;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledInPlaceSave : public SaveRacesTest, public ::testing::WithParamInterface<InPlaceCase> {
  protected:
    void SetUp() override {
        SaveRacesTest::SetUp();
        const InPlaceCase& c = GetParam();
        if ((c.killedAsOtherUser || c.nextAsOtherUser) && !other_user::possible()) {
            SKIP_UNLESS_REQUIRED() << "a book of another user needs root to set up";
        }
    }
};

// A book of `count` contacts, large enough that its in-place write takes a while.
std::string largeBook(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(100000 + i);
        bytes += std::to_string(i + 1) + "|N" + n + "|Last" + n + "|555" + n + "\r\n";
    }
    return bytes;
}

// Whether `line` is the line of the contact `name` with last name X and mobile 5, under any
// id.
bool isAddedLine(std::string_view line, const std::string& name) {
    const std::string rest = "|" + name + "|X|5\r\n";
    const std::size_t bar = line.find('|');
    return bar != std::string::npos && bar > 0 && line.substr(bar) == rest &&
           line.substr(0, bar).find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `book` is `old` with the line of the contact `name` added at its start (its name
// sorts first, so that every byte after it moves), or, `last`, at its end.
bool isOldWithAdded(const std::string& book, const std::string& old, const std::string& name,
                    bool last = false) {
    if (book.size() <= old.size()) {
        return false;
    }
    const std::size_t lineSize = book.size() - old.size();
    return last ? book.compare(0, old.size(), old) == 0 &&
                      isAddedLine(std::string_view(book).substr(old.size()), name)
                : book.compare(lineSize, old.size(), old) == 0 &&
                      isAddedLine(std::string_view(book).substr(0, lineSize), name);
}

TEST_P(KilledInPlaceSave, LeavesTheOldOrTheNewBookAndNoJournal) {
    const InPlaceCase& c = GetParam();
    std::string book = largeBook(100000);
    writeBytes(FILE_NAME, book);
    std::string otherName;
    switch (c.setup) {
        case InPlace::HardLink:
            otherName = "other-name.txt";
            ASSERT_EQ(::link(FILE_NAME.c_str(), otherName.c_str()), 0);
            break;
        case InPlace::HardLinkInAnotherDirectory:
            // Root's book, which the other user may write too, as may the directories be
            // entered.
            ASSERT_EQ(::mkdir("other", 0755), 0);
            otherName = "other/" + FILE_NAME;
            ASSERT_EQ(::link(FILE_NAME.c_str(), otherName.c_str()), 0);
            ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);
            ASSERT_EQ(::chmod(".", 0755), 0);
            break;
        case InPlace::AnotherOwner:
            // Root's book, which the other user may write, in a directory everyone may write.
            ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);
            ASSERT_EQ(::chmod(".", 0777), 0);
            break;
        case InPlace::ReadOnlyDirectory:
            ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);
            ASSERT_EQ(::chmod(".", 0755), 0);
            break;
    }
    const std::string nextDirectory = c.nextThroughTheOtherName ? "other" : "";
    const auto journalsLeft = [this] {
        std::vector<std::string> left = store_test::sharedJournalsOf(FILE_NAME);
        for (const std::string& name : listDirectory()) {
            if (name.find("journal") != std::string::npos) {
                left.push_back(name);
            }
        }
        for (const std::string& name : listDirectory(stateDirectory())) {
            for (const std::string& inner : listDirectory(stateDirectory() + "/" + name)) {
                left.push_back(name + "/" + inner);
            }
        }
        return left;
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    constexpr int ROUNDS = 30;
    std::chrono::microseconds wholeSave{0};
    int cut = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(ROUNDS) +
                     ", seed " + std::to_string(seed));
        const std::string name = "A" + std::to_string(500 - round);  // sorts first
        {
            ScriptedProbe probe(c.killedAsOtherUser);
            ASSERT_TRUE(probe.waitFor("loaded")) << probe.output();
            // Killed in odd rounds after a random number of the writes into the book (its
            // in-place write goes in pieces, each of which the directory's watch reports),
            // in even ones at a random moment of the save.
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(::inotify_add_watch(watch, ".", IN_MODIFY), 0);
            const auto sent = std::chrono::steady_clock::now();
            probe.send("add " + name + " X 5");
            if (round == 0) {
                // One whole save first, to know how long a save takes here.
                ASSERT_TRUE(probe.waitFor("saved")) << probe.output();
                wholeSave = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - sent);
                probe.finish();
            } else if (round % 2 == 1) {
                const int writes = std::uniform_int_distribution<int>(0, 60)(random);
                int seen = 0;
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                while (seen < writes && !probe.printed("saved") &&
                       proc::remainingUntil(deadline).count() > 0) {
                    pollfd fd{watch, POLLIN, 0};
                    ::poll(&fd, 1, 1);
                    char events[4096];
                    const ssize_t got = ::read(watch, events, sizeof events);
                    for (ssize_t at = 0; at < got;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                        seen += event->len > 0 && FILE_NAME == event->name ? 1 : 0;
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                probe.kill();
            } else {
                const auto killAt =
                    sent + std::chrono::microseconds(std::uniform_int_distribution<long long>(
                               0, wholeSave.count() * 3 / 2)(random));
                while (std::chrono::steady_clock::now() < killAt) {
                    pollfd none{-1, 0, 0};
                    ::poll(&none, 0, 0);
                }
                probe.kill();
            }
            ::close(watch);
        }
        // The next start finishes what the kill cut off, then reads the book, and saves a
        // change of its own on it.
        const std::string nextName = "Z" + std::to_string(500 + round);  // sorts last
        std::string now;
        {
            ScriptedProbe next(c.nextAsOtherUser, nextDirectory);
            ASSERT_TRUE(next.waitFor("loaded")) << next.output();
            now = readBytes(FILE_NAME);
            next.send("add " + nextName + " X 5");
            ASSERT_TRUE(next.waitFor("saved")) << next.output();
            ASSERT_TRUE(next.finish().has_value());
        }
        const bool added = isOldWithAdded(now, book, name);
        ASSERT_TRUE(now == book || added)
            << "the book is neither the old nor the new one: " << now.size() << " bytes, "
            << printable(now.substr(now.size() > 200 ? now.size() - 200 : 0));
        cut += now == book ? 1 : 0;
        book = readBytes(FILE_NAME);
        ASSERT_TRUE(isOldWithAdded(book, now, nextName, true))
            << "the next run's save is not the book it read and its change: "
            << printable(book.substr(book.size() > 200 ? book.size() - 200 : 0));
        EXPECT_EQ(journalsLeft(), std::vector<std::string>{});
        if (!otherName.empty()) {
            ASSERT_EQ(readBytes(otherName), book) << "the save did not write in place";
        }
    }
    RecordProperty("rounds_left_old", cut);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, KilledInPlaceSave,
    ::testing::Values(
        InPlaceCase{"HardLink", InPlace::HardLink, false, false, false},
        InPlaceCase{"HardLinkInAnotherDirectory", InPlace::HardLinkInAnotherDirectory, false, false,
                    true},
        InPlaceCase{"HardLinkInAnotherDirectoryNextByAnotherUser",
                    InPlace::HardLinkInAnotherDirectory, false, true, true},
        InPlaceCase{"HardLinkInAnotherDirectoryKilledAsAnotherUser",
                    InPlace::HardLinkInAnotherDirectory, true, false, true},
        InPlaceCase{"AnotherOwner", InPlace::AnotherOwner, true, true, false},
        // The owner's run after the other user's save was cut off.
        InPlaceCase{"AnotherOwnerNextByTheOwner", InPlace::AnotherOwner, true, false, false},
        InPlaceCase{"ReadOnlyDirectory", InPlace::ReadOnlyDirectory, true, true, false}),
    [](const ::testing::TestParamInfo<InPlaceCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// A save killed as it began its journal, before the journal's first byte: the journal is
// empty, and may not be open yet to the other users of the book, since its mode is set just
// after it is made. It held nothing and the book was not touched, so it keeps nobody from the
// book: the next run of any user who may write the book reads it, and takes the journal away.
TEST_F(SaveRacesTest, AnEmptyJournalKeepsNoUserFromTheBook) {
    if (!other_user::possible()) {
        SKIP_UNLESS_REQUIRED() << "a journal of another user needs root to set up";
    }
    const std::string book = largeBook(10);
    writeBytes(FILE_NAME, book);
    ASSERT_EQ(::chmod(FILE_NAME.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(".", 0755), 0);
    store_test::makeSharedJournalDirectory();
    const std::string journal = store_test::sharedJournalPath(FILE_NAME);
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << journal << ": " << std::strerror(errno);
    ::close(fd);
    {
        ScriptedProbe next(true);
        ASSERT_TRUE(next.waitFor("loaded 10")) << next.output();
        ASSERT_TRUE(next.finish().has_value());
    }
    EXPECT_EQ(readBytes(FILE_NAME), book);
    EXPECT_EQ(store_test::sharedJournalsOf(FILE_NAME), std::vector<std::string>{});
}

}  // namespace
