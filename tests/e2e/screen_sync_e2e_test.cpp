// The full-screen book on a book linked to a folder of cards (`contactbook sync VDIR` made
// the link): it takes the folder's changes before it draws, sends each save of its dialogs
// to the card at once, tells what it has to tell only once the screen is left, and loses
// nothing with other copies and `contactbook sync` at work on the same book. The folder is
// changed as vdirsyncer changes it: a new file renamed over the old name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"
#include "program_runs.h"
#include "store/link_file.h"
#include "temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string card(const std::string& uid, const std::string& first, const std::string& last,
                 const std::string& mobile, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
           "\r\nN:" + last + ";" + first + ";;;\r\nTEL;TYPE=CELL:" + mobile + "\r\n" + more +
           "END:VCARD\r\n";
}

// What tells one version of a file from another, as vdirsyncer looks at it.
struct Version {
    ino_t inode = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const Version&, const Version&) = default;
};

// The main screen showing these contacts, the highlight on that row.
ScreenChecks shows(std::vector<Person> people, int highlightRow = FIRST_LIST_ROW) {
    MainScreen screen;
    screen.shown = std::move(people);
    screen.highlightRow = highlightRow;
    return mainScreen(screen);
}

Version versionOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_ino, static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

class ScreenSyncTest : public ContactBookTest {
  protected:
    void SetUp() override { fs::create_directory(folder()); }

    std::string folder() const { return dir.file("vdir"); }

    proc::Run command(const std::vector<std::string>& arguments) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM, arguments);
        launch.environment = programEnvironment(dir.path());
        launch.workDir = dir.path();
        return proc::runToEnd(launch, "", 60s);
    }

    void sync(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"sync"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const proc::Run done = command(arguments);
        ASSERT_TRUE(done.status.has_value());
        ASSERT_EQ(done.status->code, 0) << done.err;
    }

    // As vdirsyncer writes a card: a new file renamed over the name.
    void putCard(const std::string& name, const std::string& bytes) {
        dir.writeFile("card.tmp", bytes);
        fs::rename(dir.file("card.tmp"), fs::path(folder()) / name);
    }

    std::string cardBytes(const std::string& name) const {
        return dir.readFile("vdir/" + name).value_or("<none>");
    }

    std::vector<std::string> cardNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The card that holds this text, "" when none does; a write's temporary is no card.
    std::string cardHolding(const std::string& text) const {
        for (const std::string& name : cardNames()) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".vcf" &&
                cardBytes(name).find(text) != std::string::npos) {
                return name;
            }
        }
        return "";
    }

    BookLink link() const {
        const LinkDecoding decoded =
            decodeBookLink(dir.readFile(".Contacts.txt.link").value_or(""));
        EXPECT_FALSE(decoded.damaged) << decoded.why;
        return decoded.link;
    }

    // The book as `list` prints it, a line a contact (tabs shown as "|"), sorted.
    std::vector<std::string> listed() { return listedLines(command({"list"}).out); }

    // Every contact has exactly one card, which holds its texts, and the link names each
    // pair once; no temporary is left in the folder.
    void expectOneCardEach() {
        const std::vector<std::string> book = listed();
        const BookLink linked = link();
        EXPECT_EQ(linked.cards.size(), book.size());
        std::vector<std::string> names = cardNames();
        EXPECT_EQ(names.size(), book.size());
        std::set<std::string> fileNames;
        for (const LinkedCard& line : linked.cards) {
            EXPECT_TRUE(fileNames.insert(line.fileName).second) << line.fileName << " twice";
            const std::string bytes = cardBytes(line.fileName);
            const std::string texts = line.agreed[0] + "|" + line.agreed[1] + "|" + line.agreed[2];
            EXPECT_NE(std::find(book.begin(), book.end(), texts), book.end())
                << texts << " is in the link but not in the book";
            EXPECT_NE(bytes.find("N:" + line.agreed[1] + ";" + line.agreed[0] + ";"),
                      std::string::npos)
                << line.fileName << " does not hold " << texts << ":\n"
                << bytes;
        }
        for (const std::string& name : names) {
            EXPECT_TRUE(fileNames.count(name)) << name << " is no contact's card";
        }
    }

    // Ann and Bob in the book, each with a card of their own that holds more than the book
    // shows, and linked.
    void linkAnnAndBob() {
        dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550101") +
                                         contactLine(12, "Bob", "Roe", "5550202"));
        putCard("ann.vcf", ANN_CARD);
        putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
        ASSERT_NO_FATAL_FAILURE(sync({"vdir"}));
    }

    static inline const std::string ANN_EXTRA =
        "EMAIL;TYPE=HOME:ann@example.com\r\nitem1.ADR:;;1 High St;Town;;;\r\n"
        "NOTE:met at the fair\\, 2019\r\nX-PHONETIC-FIRST-NAME:an\r\n";
    static inline const std::string ANN_CARD = card("ann-1", "Ann", "Lee", "5550101", ANN_EXTRA);
};

// ---------------------------------------------------------------------------------------
// Start-up.

TEST_F(ScreenSyncTest, ALinkedBookTakesTheFoldersChangesBeforeItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    const std::string changed = card("ann-1", "Xavier", "Lee", "5550101", ANN_EXTRA);
    putCard("ann.vcf", changed);
    start();
    ASSERT_TRUE(
        screenShows(*terminal, shows({{"Bob", "Roe", "5550202"}, {"Xavier", "Lee", "5550101"}})));
    // The first screen drawn shows the new name already.
    EXPECT_EQ(terminal->transcript().find("Ann "), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Bob|Roe|5550202", "Xavier|Lee|5550101"}));
    EXPECT_EQ(cardBytes("ann.vcf"), changed);  // the book took it; the card is as it came
    EXPECT_EQ(link().cards.size(), 2u);
}

// A sync with nothing to do writes nothing: not the book, not the link, not a card.
TEST_F(ScreenSyncTest, AStartWithNothingChangedWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    const std::vector<std::string> paths{dir.file(CONTACTS_FILE), dir.file(".Contacts.txt.link"),
                                         folder() + "/ann.vcf", folder() + "/bob.vcf"};
    std::vector<Version> before;
    for (const std::string& path : paths) {
        before.push_back(versionOf(path));
    }
    start();
    ASSERT_TRUE(
        screenShows(*terminal, shows({{"Ann", "Lee", "5550101"}, {"Bob", "Roe", "5550202"}})));
    ASSERT_NO_FATAL_FAILURE(quit());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(versionOf(paths[i]), before[i]) << paths[i] << " was written";
    }
}

// ---------------------------------------------------------------------------------------
// The dialogs' saves.

// Each save reaches its card while the screen is still open: an edit patches the card in
// place, every line the book does not hold kept; an add makes a card of its own; a delete
// takes the card away.
TEST_F(ScreenSyncTest, EachSaveOfTheDialogsReachesTheFolderAtOnce) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    start();
    ASSERT_TRUE(
        screenShows(*terminal, shows({{"Ann", "Lee", "5550101"}, {"Bob", "Roe", "5550202"}})));

    press(CTRL_E);
    ASSERT_TRUE(typeLine(*terminal, "Anna . 5550111"));
    const std::string edited =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nFN:Anna Lee\r\n"
        "N:Lee;Anna;;;\r\nTEL;TYPE=CELL:5550111\r\n" +
        ANN_EXTRA + "END:VCARD\r\n";
    ASSERT_TRUE(terminal->waitFor([&] { return cardBytes("ann.vcf") == edited; }))
        << cardBytes("ann.vcf");

    press(CTRL_N);
    ASSERT_TRUE(typeLine(*terminal, "Cy Day 5550303"));
    ASSERT_TRUE(terminal->waitFor([&] { return !cardHolding("N:Day;Cy;").empty(); }));
    const std::string cyCard = cardHolding("N:Day;Cy;");
    EXPECT_NE(cardBytes(cyCard).find("TEL;TYPE=CELL:5550303"), std::string::npos);
    EXPECT_EQ(cyCard.size(), 36u + 4u) << cyCard;  // a UUID's name

    // Cy is highlighted; Bob is the row above.
    press(std::string("\x1b[A") + DEL);
    ASSERT_TRUE(screenShows(*terminal, deleteConfirmation({"Bob", "Roe", "5550202"})));
    press(ENTER);
    ASSERT_TRUE(terminal->waitFor([&] { return !fs::exists(fs::path(folder()) / "bob.vcf"); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Anna|Lee|5550111", "Cy|Day|5550303"}));
    expectOneCardEach();
}

// What the syncs have to tell (a field both sides changed at start-up, a card a save could
// not reach) waits until the screen is left, is told once, and leaves the status as it is;
// the next sync writes the card the save could not.
TEST_F(ScreenSyncTest, TheNoticesComeOnceTheScreenIsLeftAndTheStatusStays) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Ann", "Lee", "5550111") +
                                     contactLine(12, "Bob", "Roe", "5550202"));
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550222", ANN_EXTRA));
    const std::string conflict =
        "contactbook: ann.vcf: mobile changed on both sides: the card's \"5550222\" is taken, "
        "the book's was \"5550111\"";
    const std::string unreadable = "contactbook: bob.vcf: it cannot be read; left alone";
    start();
    ASSERT_TRUE(
        screenShows(*terminal, shows({{"Ann", "Lee", "5550222"}, {"Bob", "Roe", "5550202"}})));
    // Bob's card is no file for a moment (something else holds the name).
    const std::string bobCard = cardBytes("bob.vcf");
    fs::remove(fs::path(folder()) / "bob.vcf");
    fs::create_directory(fs::path(folder()) / "bob.vcf");
    press(std::string(DOWN_ARROW) + CTRL_E);
    ASSERT_TRUE(typeLine(*terminal, "Bobby . ."));
    ASSERT_TRUE(screenShows(
        *terminal,
        shows({{"Ann", "Lee", "5550222"}, {"Bobby", "Roe", "5550202"}}, FIRST_LIST_ROW + 1)));
    EXPECT_FALSE(terminal->screenHolds("contactbook:")) << terminal->screenDump();
    EXPECT_EQ(terminal->transcript().find("contactbook: "), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(quit());  // status 0
    // The shell's screen holds them, the book's screens gone; the longer line wraps.
    std::string rows;
    for (int row = 0; row < terminal->rows(); ++row) {
        const std::string text = terminal->rowText(row);
        rows += text + (static_cast<int>(text.size()) < terminal->cols() ? "\n" : "");
    }
    EXPECT_NE(rows.find(conflict + "\n"), std::string::npos) << terminal->screenDump();
    EXPECT_NE(rows.find(unreadable + "\n"), std::string::npos) << terminal->screenDump();
    const std::string& all = terminal->transcript();
    EXPECT_EQ(all.find(unreadable), all.rfind(unreadable));

    fs::remove(fs::path(folder()) / "bob.vcf");
    putCard("bob.vcf", bobCard);
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(cardBytes("bob.vcf"), card("bob-1", "Bobby", "Roe", "5550202"));
    expectOneCardEach();
}

// A card the merge after a save cannot write (here its temporary's name is taken) is named
// once the screen is left and left as it was; the next sync writes it.
TEST_F(ScreenSyncTest, ACardASaveCouldNotWriteIsNamedAndTheNextSyncWritesIt) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    start();
    ASSERT_TRUE(
        screenShows(*terminal, shows({{"Ann", "Lee", "5550101"}, {"Bob", "Roe", "5550202"}})));
    const fs::path blocker =
        fs::path(folder()) / (".ann.vcf." + std::to_string(terminal->pid()) + ".tmp");
    fs::create_directory(blocker);
    press(CTRL_E);
    ASSERT_TRUE(typeLine(*terminal, "Anna . ."));
    ASSERT_TRUE(terminal->waitFor([&] {
        return dir.readFile(CONTACTS_FILE).value_or("").find("Anna") != std::string::npos;
    }));
    ASSERT_NO_FATAL_FAILURE(quit());  // status 0
    EXPECT_TRUE(terminal->screenHolds("contactbook: ann.vcf: could not be written: "))
        << terminal->screenDump();
    EXPECT_EQ(cardBytes("ann.vcf"), ANN_CARD);

    fs::remove(blocker);
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_NE(cardBytes("ann.vcf").find("\r\nN:Lee;Anna;;;\r\n"), std::string::npos)
        << cardBytes("ann.vcf");
    EXPECT_NE(cardBytes("ann.vcf").find(ANN_EXTRA), std::string::npos);
    expectOneCardEach();
}

// ---------------------------------------------------------------------------------------
// Other programs on the same book and folder.

// Two copies of the full-screen book add, edit and delete while `contactbook sync` runs
// over and over and the folder changes under them: every change is in the book, and every
// contact has one card that holds it.
TEST_F(ScreenSyncTest, TwoCopiesAndSyncsAtOnceLoseNothing) {
    dir.writeFile(CONTACTS_FILE, contactsFileFor(numberedPeople(4)));
    ASSERT_NO_FATAL_FAILURE(sync({"vdir"}));
    std::vector<std::unique_ptr<Terminal>> copies;
    for (int i = 0; i < 2; ++i) {
        TerminalOptions options;
        options.stderrPath = dir.file("copy" + std::to_string(i) + ".err");
        copies.push_back(std::make_unique<Terminal>(PROGRAM, dir.path(), options));
        Terminal& copy = *copies.back();
        ASSERT_TRUE(copy.waitFor([&copy] { return copy.screenHolds("First04"); }))
            << copies.back()->screenDump();
    }

    std::atomic<bool> stop{false};
    std::vector<std::string> syncFailures;
    std::thread syncs([&] {
        while (!stop) {
            const proc::Run done = command({"sync"});
            if (!done.status.has_value() || done.status->code != 0) {
                syncFailures.push_back(done.err);
            }
        }
    });
    // A's keys: many adds, then an edit of First01, found by the search (the highlight
    // follows each add); B's: as many adds and a delete of First04.
    constexpr int ADDS = 20;
    std::string aKeys;
    std::string bKeys;
    std::vector<std::string> expected;
    for (int i = 0; i < ADDS; ++i) {
        const std::string n = std::to_string(10 + i);
        aKeys += std::string(CTRL_N) + "Anew" + n + " A 55501" + n + "\n";
        bKeys += std::string(CTRL_N) + "Bnew" + n + " B 55502" + n + "\n";
        expected.push_back("Anew" + n + "|A|55501" + n);
        expected.push_back("Bnew" + n + "|B|55502" + n);
    }
    aKeys += std::string("first01") + CTRL_E + "Edna . .\n";
    bKeys += std::string("first04") + DEL;
    ASSERT_TRUE(copies[0]->sendKeys(aKeys));
    ASSERT_TRUE(copies[1]->sendKeys(bKeys));
    ASSERT_TRUE(copies[1]->waitFor([&] { return copies[1]->screenHolds("Deleting First04"); }));
    ASSERT_TRUE(copies[1]->sendKeys(ENTER));
    expected.push_back("Edna|Last01|0700000001");
    expected.push_back("First02|Last02|0700000002");
    expected.push_back("First03|Last03|0700000003");
    std::sort(expected.begin(), expected.end());

    // Both copies' output is taken in while the book is waited for, and every card seen
    // meanwhile noted: once written, a contact's card stays (a card taken away and made
    // anew would lose what the phone added to it).
    const std::string first04Card = cardHolding("N:Last04;First04;");
    std::set<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : cardNames()) {
            if (name.front() != '.') {
                seen.insert(name);
            }
        }
        const std::optional<std::string> file = dir.readFile(CONTACTS_FILE);
        if (file && file->find("Edna") != std::string::npos &&
            file->find("First04") == std::string::npos &&
            file->find("Anew29") != std::string::npos &&
            file->find("Bnew29") != std::string::npos) {
            break;
        }
        copies[0]->waitFor([] { return false; }, 20ms);
        copies[1]->waitFor([] { return false; }, 20ms);
    }
    stop = true;
    syncs.join();
    EXPECT_TRUE(syncFailures.empty()) << syncFailures.front();
    for (auto& copy : copies) {
        ASSERT_TRUE(copy->sendKeys(ESC));  // out of the search, should it still be open
        ASSERT_TRUE(copy->sendKeys(CTRL_Q));
        ASSERT_TRUE(screenShows(*copy, exitConfirmation()));
        ASSERT_TRUE(copy->sendKeys(ENTER));
        const auto status = copy->waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    }
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(listed(), expected);
    expectOneCardEach();
    const std::vector<std::string> names = cardNames();
    for (const std::string& name : seen) {
        if (name != first04Card) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
                << name << " was taken away";
        }
    }
}

// ---------------------------------------------------------------------------------------
// The sync's own rules, through the command.

// A contact comes back (its card changed after the book deleted it) while another contact
// holds its old id: here a line another program wrote without an id, which the load gives
// the smallest free one, the deleted contact's. The one that comes back gets a new id, the
// other keeps its texts and gets a card of its own.
TEST_F(ScreenSyncTest, AContactThatComesBackGetsANewIdWhenItsOldOneIsTaken) {
    dir.writeFile(CONTACTS_FILE, contactLine(0, "Ann", "Lee", "5550101") +
                                     contactLine(12, "Bob", "Roe", "5550202"));
    putCard("ann.vcf", card("ann-1", "Ann", "Lee", "5550101"));
    putCard("bob.vcf", card("bob-1", "Bob", "Roe", "5550202"));
    ASSERT_NO_FATAL_FAILURE(sync({"vdir"}));
    dir.writeFile(CONTACTS_FILE,
                  "new|Zed|Zee|5550909\r\n" + contactLine(12, "Bob", "Roe", "5550202"));
    putCard("ann.vcf", card("ann-1", "Annie", "Lee", "5550101"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Annie|Lee|5550101", "Bob|Roe|5550202",
                                                  "Zed|Zee|5550909"}));
    EXPECT_EQ(cardBytes("ann.vcf"), card("ann-1", "Annie", "Lee", "5550101"));
    EXPECT_FALSE(cardHolding("N:Zee;Zed;").empty());
    std::set<std::int32_t> ids;
    for (const LinkedCard& line : link().cards) {
        EXPECT_TRUE(ids.insert(line.id).second) << "id " << line.id << " twice";
    }
    expectOneCardEach();
}

// A kill between a card's temporary and its rename leaves the temporary; the next sync
// removes what has our temporaries' pattern, and nothing else. A dry run removes nothing.
TEST_F(ScreenSyncTest, ASyncRemovesOnlyTheTemporariesOurWritesLeft) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    const std::vector<std::string> ours{".ann.vcf.4242.tmp", ".0c9e-7a.vcf.17.tmp"};
    const std::vector<std::string> theirs{".ann.vcf.tmp", "tmpq1w2e3.tmp", ".ann.vcf.12x.tmp",
                                          ".notes.txt.4242.tmp", "displayname"};
    for (const std::string& name : ours) {
        dir.writeFile("vdir/" + name, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\n");
    }
    for (const std::string& name : theirs) {
        dir.writeFile("vdir/" + name, "theirs\r\n");
    }
    std::vector<std::string> everything{"ann.vcf", "bob.vcf"};
    everything.insert(everything.end(), ours.begin(), ours.end());
    everything.insert(everything.end(), theirs.begin(), theirs.end());
    std::sort(everything.begin(), everything.end());
    ASSERT_NO_FATAL_FAILURE(sync({"--dry-run"}));
    EXPECT_EQ(cardNames(), everything);

    ASSERT_NO_FATAL_FAILURE(sync());
    std::vector<std::string> left{"ann.vcf", "bob.vcf"};
    left.insert(left.end(), theirs.begin(), theirs.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(cardNames(), left);
    for (const std::string& name : theirs) {
        EXPECT_EQ(cardBytes(name), "theirs\r\n") << name;
    }
}

// A card whose file changed (another inode, another time) but whose bytes are those the link
// saw is unchanged: its texts are those last agreed, whatever the bytes read as now.
TEST_F(ScreenSyncTest, ACardRewrittenWithTheSameBytesCountsAsUnchanged) {
    ASSERT_NO_FATAL_FAILURE(linkAnnAndBob());
    // The link and the book agree on "Old" for Ann; her card's bytes, still those the link
    // hashed, read as "Ann".
    BookLink linked = link();
    for (LinkedCard& line : linked.cards) {
        if (line.fileName == "ann.vcf") {
            line.agreed[0] = "Old";
        }
    }
    dir.writeFile(".Contacts.txt.link", encodeBookLink(linked));
    dir.writeFile(CONTACTS_FILE, contactLine(11, "Old", "Lee", "5550101") +
                                     contactLine(12, "Bob", "Roe", "5550202"));
    const Version before = versionOf(folder() + "/ann.vcf");
    putCard("ann.vcf", ANN_CARD);
    ASSERT_NE(versionOf(folder() + "/ann.vcf"), before);
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Bob|Roe|5550202", "Old|Lee|5550101"}));
    EXPECT_EQ(cardBytes("ann.vcf"), ANN_CARD);
}

}  // namespace
}  // namespace e2e
