// sync under SIGKILL: the book and the folder are changed on both sides, then sync is killed
// at a random moment of its writes, over many rounds, each round starting from what the last
// left. The book must read whole after every kill and every card file be one whole card;
// after a sync that runs to its end every contact has exactly one card and every card one
// contact.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "contact_book_fixture.h"
#include "program_runs.h"
#include "temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class FileEvents {
  public:
    explicit FileEvents(const std::vector<std::string>& folders)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string& folder : folders) {
            inotify_add_watch(fd_, folder.c_str(),
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE);
        }
    }
    ~FileEvents() { ::close(fd_); }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    // Waits until `count` events came, or the child ended, or the deadline passed.
    void waitFor(int count, proc::Child& child, std::chrono::steady_clock::time_point deadline) {
        char buffer[8192];
        while (seen_ < count && child.running() && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            ::poll(&watched, 1, 20);
            for (long got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
                for (long at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    ++seen_;
                    at += static_cast<long>(sizeof(inotify_event) + event->len);
                }
            }
        }
    }

  private:
    int fd_;
    int seen_ = 0;
};

std::string card(const std::string& uid, const std::string& first, const std::string& last,
                 const std::string& mobile) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
           "\r\nN:" + last + ";" + first + ";;;\r\nTEL;TYPE=CELL:" + mobile +
           "\r\nEMAIL:kept@example.com\r\nEND:VCARD\r\n";
}

class SyncKillTest : public ::testing::Test {
  protected:
    std::string folder() const { return dir.file("vdir"); }

    proc::Launch launch(const std::vector<std::string>& arguments) {
        proc::Launch how;
        how.argv = programCommand(PROGRAM, arguments);
        how.environment = programEnvironment(dir.path());
        how.workDir = dir.path();
        return how;
    }

    std::vector<std::string> listed() {
        const proc::Run done = proc::runToEnd(launch({"list"}), "", 60s);
        EXPECT_TRUE(done.status.has_value() && done.status->isExit(0)) << done.err;
        std::vector<std::string> lines;
        std::istringstream in(done.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The texts of every card, as list prints a contact, sorted; each card file checked whole.
    std::vector<std::string> cardTexts() {
        std::vector<std::string> texts;
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".vcf")) {
                continue;
            }
            const std::string bytes = dir.readFile("vdir/" + name).value_or("");
            EXPECT_TRUE(bytes.starts_with("BEGIN:VCARD\r\n") && bytes.ends_with("END:VCARD\r\n"))
                << name << " is not whole: " << escapeBytes(bytes);
            const auto value = [&bytes](const std::string& key) {
                const std::size_t at = bytes.find("\r\n" + key);
                if (at == std::string::npos) {
                    return std::string("-");
                }
                const std::size_t from = at + 2 + key.size();
                return bytes.substr(from, bytes.find("\r\n", from) - from);
            };
            const std::string n = value("N:");
            const std::size_t semicolon = n.find(';');
            texts.push_back(n.substr(semicolon + 1, n.find(';', semicolon + 1) - semicolon - 1) +
                            "\t" + n.substr(0, semicolon) + "\t" + value("TEL;TYPE=CELL:"));
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    TempDir dir;
};

TEST_F(SyncKillTest, AKillAnywhereLeavesNothingHalfWrittenAndTheNextSyncEndsWithOneCardEach) {
    fs::create_directory(folder());
    std::string book;
    for (int i = 0; i < 20; ++i) {
        book +=
            contactLine(100 + i, "Book" + std::to_string(i), "Side", std::to_string(5550000 + i));
    }
    dir.writeFile(CONTACTS_FILE, book);
    for (int i = 0; i < 20; ++i) {
        dir.writeFile("vdir/folder" + std::to_string(i) + ".vcf",
                      card("folder-" + std::to_string(i), "Folder" + std::to_string(i), "Side",
                           std::to_string(5560000 + i)));
    }
    ASSERT_TRUE(proc::runToEnd(launch({"sync", "--dry-run", "vdir"}), "", 60s).status->isExit(0));

    std::mt19937 random(std::random_device{}());
    constexpr int ROUNDS = 40;
    int killed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Something new on each side every round, so every round has writes to cut.
        const std::string n = std::to_string(round);
        dir.writeFile("card.tmp", card("new-" + n, "New" + n, "Card", "557" + n));
        fs::rename(dir.file("card.tmp"), dir.file("vdir/new" + n + ".vcf"));
        const proc::Run added =
            proc::runToEnd(launch({"import", "-"}), card("", "Added" + n, "Book", "558" + n), 60s);
        ASSERT_TRUE(added.status.has_value() && added.status->isExit(0)) << added.err;

        // The folder named every time: a first run killed before its link was written
        // leaves a book linked to nothing.
        const std::vector<std::string> arguments{"sync", "vdir"};
        FileEvents events({dir.path(), folder()});
        proc::Launch how = launch(arguments);
        how.out = proc::NULL_DEVICE;
        how.err = proc::NULL_DEVICE;
        proc::Child child(how);
        // A round writes a card or two, the book and the link, each a temporary made,
        // written and renamed: about ten events; the first round some hundred.
        const int most = round == 0 ? 100 : 10;
        events.waitFor(std::uniform_int_distribution<int>(1, most)(random), child,
                       std::chrono::steady_clock::now() + 30s);
        if (child.running()) {
            child.kill(SIGKILL);
            ++killed;
        }
        ASSERT_TRUE(child.waitForExit(30s).has_value());
        // The book reads whole, and so does every card.
        listed();
        cardTexts();
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(killed, ROUNDS / 4) << "too few runs were cut short to tell anything";

    const proc::Run last = proc::runToEnd(launch({"sync", "vdir"}), "", 60s);
    ASSERT_TRUE(last.status.has_value() && last.status->isExit(0)) << last.err;
    const std::vector<std::string> contacts = listed();
    EXPECT_EQ(contacts.size(), 40u + 2 * ROUNDS);
    EXPECT_EQ(cardTexts(), contacts);
}

}  // namespace
}  // namespace e2e
