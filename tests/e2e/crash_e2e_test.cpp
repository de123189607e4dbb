// The contacts file under SIGKILL. A script adds and deletes contacts through a pipe, fed
// as fast as the program takes it, and the program is killed at random moments, over and
// over, each run starting in the same directory from what the last one left. After every
// kill "Contacts.txt" must read back as one of the states the script had reached (never a
// torn or emptied file), and a temporary that a kill leaves behind must neither be read as
// the contacts file nor pile up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "contact_book_fixture.h"
#include "dialog_support.h"

namespace e2e {
namespace {

constexpr const char* TEMPORARY_FILE = ".Contacts.txt.saving";

// A save's temporary: TEMPORARY_FILE, a dot and the number of the process that saves.
bool isTemporary(const std::string& name) {
    return name.rfind(std::string(TEMPORARY_FILE) + ".", 0) == 0;
}
constexpr const char* EXIT_QUESTION = "are you sure want to exit?";

// The program with standard input and output on pipes and no terminal, as a script runs
// it. Standard error is collected too.
class PipedProgram {
  public:
    explicit PipedProgram(const std::string& workDir) : child_(launchIn(workDir)) {
        input_ = child_.input();
        output_ = child_.output();
        error_ = child_.error();
    }

    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    // Feeds `input` as fast as the pipe takes it while collecting the output, until `stop`
    // holds, the program ends, or the timeout passes; `stop` is asked again after every
    // read of output and every event of `watch`. Standard input stays open. False on
    // timeout.
    bool feedUntil(std::string_view input, const std::function<bool()>& stop,
                   std::chrono::milliseconds timeout, int watch = -1,
                   const std::function<void()>& onWatch = {}) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!stop()) {
            reap(false);
            if (status_ && output_ < 0 && error_ < 0) {
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd fds[4];
            nfds_t count = 0;
            for (int fd : {watch, output_, error_}) {
                if (fd >= 0) {
                    fds[count++] = {fd, POLLIN, 0};
                }
            }
            if (!input.empty() && input_ >= 0) {
                fds[count++] = {input_, POLLOUT, 0};
            }
            poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 10)));
            for (nfds_t i = 0; i < count && !stop(); ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                if (fds[i].fd == watch) {
                    onWatch();
                } else if (fds[i].fd == input_) {
                    ssize_t written = write(input_, input.data(), input.size());
                    if (written > 0) {
                        input.remove_prefix(static_cast<std::size_t>(written));
                    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                        input = {};
                    }
                } else {
                    int& fd = fds[i].fd == output_ ? output_ : error_;
                    std::string& sink = fds[i].fd == output_ ? out_ : err_;
                    char buffer[4096];
                    // One read at a time, so that `stop` sees the output grow in steps.
                    ssize_t got = read(fd, buffer, sizeof buffer);
                    if (got > 0) {
                        sink.append(buffer, static_cast<std::size_t>(got));
                    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                        fd = -1;  // at its end; closed with the child
                    }
                }
            }
        }
        return true;
    }

    // Ends standard input and waits for the program to end.
    std::optional<ExitStatus> closeInputAndWait(std::chrono::milliseconds timeout) {
        child_.closeInput();
        input_ = -1;
        feedUntil(
            {}, [] { return false; }, timeout);
        return status_;
    }

    // SIGKILL, unless the program has ended by itself; then its status.
    ExitStatus kill() {
        reap(false);
        if (!status_) {
            child_.kill(SIGKILL);
            reap(true);
        }
        return *status_;
    }

    const std::string& output() const { return out_; }
    const std::string& errors() const { return err_; }

  private:
    static proc::Launch launchIn(const std::string& workDir) {
        proc::Launch launch;
        launch.argv = programCommand(PROGRAM);
        launch.environment = programEnvironment(workDir);
        launch.workDir = workDir;
        return launch;
    }

    void reap(bool block) {
        if (!status_) {
            status_ = child_.reap(block);
        }
    }

    proc::Child child_;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string out_;
    std::string err_;
    std::optional<ExitStatus> status_;
};

// The contacts as the script knows them, keyed by first name. Every first name is unique,
// so the sorted file has exactly one order: the order of the keys.
using Contacts = std::map<std::string, Person>;

// What a state looks like in the file, ids left out: "first|last|mobile\n" in file order.
std::string shapeOf(const Contacts& contacts) {
    std::string shape;
    for (const auto& [first, person] : contacts) {
        shape += person.first + "|" + person.last + "|" + person.mobile + "\n";
    }
    return shape;
}

std::optional<std::string> shapeOfFile(const std::string& bytes) {
    std::optional<std::vector<StoredContact>> lines = parseStoredContacts(bytes);
    if (!lines) {
        return std::nullopt;
    }
    std::string shape;
    for (const StoredContact& line : *lines) {
        shape += line.first + "|" + line.last + "|" + line.mobile + "\n";
    }
    return shape;
}

Contacts contactsOfFile(const std::string& bytes) {
    Contacts contacts;
    const std::vector<StoredContact> lines =
        parseStoredContacts(bytes).value_or(std::vector<StoredContact>{});
    for (const StoredContact& line : lines) {
        contacts[line.first] = {line.first, line.last, line.mobile};
    }
    return contacts;
}

// Unique names (letters only, so a search for a mobile number finds nothing else) and
// unique eight-digit mobile numbers.
class NameSource {
  public:
    explicit NameSource(std::mt19937& random) : random_(random) {}

    Person next() {
        Person person;
        do {
            person.first = word(8);
        } while (!firsts_.insert(person.first).second);
        person.last = word(6);
        do {
            person.mobile =
                std::to_string(std::uniform_int_distribution<int>(10000000, 99999999)(random_));
        } while (!mobiles_.insert(person.mobile).second);
        return person;
    }

  private:
    std::string word(int length) {
        std::string text(1, static_cast<char>('A' + letter(random_)));
        for (int i = 1; i < length; ++i) {
            text += static_cast<char>('a' + letter(random_));
        }
        return text;
    }

    std::mt19937& random_;
    std::uniform_int_distribution<int> letter{0, 25};
    std::set<std::string> firsts_;
    std::set<std::string> mobiles_;
};

// One run's input and the shapes of the states it passes through, the starting one first.
struct Script {
    std::string keys;
    std::vector<std::string> states;
};

// Adds (Ctrl+N and a line of three words), deletes of the contact just added (it is
// highlighted: capital S, then Enter on the question) and deletes of an older contact
// found by searching for its mobile number (the only row then; Backspace clears the search
// again). Ends with Ctrl+Q, leaving the program on the exit question.
Script makeScript(Contacts contacts, int operations, NameSource& names, std::mt19937& random) {
    Script script;
    script.states.push_back(shapeOf(contacts));
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int i = 0; i < operations; ++i) {
        if (!contacts.empty() && chance(random) < 0.35) {
            auto victim = contacts.begin();
            std::advance(
                victim, std::uniform_int_distribution<std::size_t>(0, contacts.size() - 1)(random));
            const std::string mobile = victim->second.mobile;
            script.keys += mobile + "S\r" + std::string(mobile.size(), '\x7f');
            contacts.erase(victim);
        } else {
            const Person person = names.next();
            script.keys +=
                std::string(CTRL_N) + person.first + " " + person.last + " " + person.mobile + "\n";
            contacts[person.first] = person;
            if (chance(random) < 0.3) {
                script.states.push_back(shapeOf(contacts));
                script.keys += "S\r";
                contacts.erase(person.first);
            }
        }
        script.states.push_back(shapeOf(contacts));
    }
    script.keys += CTRL_Q;
    return script;
}

// Counts, through inotify, the temporaries created in a directory and the renames that
// land on the contacts file: the start and the end of each save.
class SaveWatch {
  public:
    explicit SaveWatch(const std::string& directory)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            throw std::runtime_error("inotify failed");
        }
    }
    ~SaveWatch() { close(fd_); }
    SaveWatch(const SaveWatch&) = delete;
    SaveWatch& operator=(const SaveWatch&) = delete;

    int fd() const { return fd_; }

    void takeEvents() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                if ((event->mask & IN_CREATE) != 0 && isTemporary(name)) {
                    ++started;
                }
                if ((event->mask & IN_MOVED_TO) != 0 && name == CONTACTS_FILE) {
                    ++finished;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int started = 0;
    int finished = 0;

  private:
    int fd_;
};

// When a run is killed: once a random number of bytes of its output have arrived (any
// moment), once its n-th temporary has been created (inside a save), or once its n-th save
// has landed (between a save and the next change). The program keeps running while the
// test reacts, so each kill lands somewhat later, at a moment nobody chose.
enum class Moment { OutputBytes, TemporaryCreated, SaveLanded };
constexpr Moment MOMENTS[] = {Moment::OutputBytes, Moment::TemporaryCreated, Moment::SaveLanded};
const char* nameOf(Moment moment) {
    switch (moment) {
        case Moment::OutputBytes:
            return "after random output bytes";
        case Moment::TemporaryCreated:
            return "once a temporary was created";
        case Moment::SaveLanded:
            return "once a save had landed";
    }
    return "";
}

struct KillCounts {
    int kills = 0;
    int withTemporary = 0;   // the kill left the temporary behind
    int afterTheScript = 0;  // the whole script was done: the exit question was shown
};

constexpr int STARTING_CONTACTS = 3000;
constexpr int OPERATIONS_PER_RUN = 8;
constexpr int KILLS = 240;
constexpr std::chrono::milliseconds RUN_TIMEOUT = std::chrono::seconds(20);

TEST(CrashTest, KilledAtRandomMomentsTheFileIsAlwaysAStateTheScriptReached) {
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    NameSource names(random);

    // A starting file large enough that saves take a while, sorted as a save leaves it.
    TempDir dir;
    Contacts contacts;
    while (static_cast<int>(contacts.size()) < STARTING_CONTACTS) {
        Person person = names.next();
        contacts[person.first] = person;
    }
    {
        std::string file;
        long id = 1;
        for (const auto& [first, person] : contacts) {
            file += contactLine(id++, person.first, person.last, person.mobile);
        }
        dir.writeFile(CONTACTS_FILE, file);
    }

    // A whole run without a kill: the script's states are the program's, and the size of
    // the output of a run tells how far into one a kill by output bytes may come.
    std::size_t runOutput = 0;
    {
        Script script = makeScript(contacts, OPERATIONS_PER_RUN, names, random);
        PipedProgram program(dir.path());
        ASSERT_TRUE(program.feedUntil(
            script.keys + "\r", [] { return false; }, RUN_TIMEOUT));
        auto status = program.closeInputAndWait(RUN_TIMEOUT);
        ASSERT_TRUE(status.has_value());
        ASSERT_EQ(*status, (ExitStatus{true, 0, 0})) << program.errors();
        auto file = dir.readFile(CONTACTS_FILE);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(shapeOfFile(*file), script.states.back());
        contacts = contactsOfFile(*file);
        runOutput = program.output().size();
    }

    std::map<Moment, KillCounts> counts;
    int startedBesideLeftover = 0;  // runs that started with a leftover temporary there
    int badFiles = 0;
    std::string firstBadFile;
    std::map<std::size_t, int> stateReached;  // kills that left a run's k-th state
    bool leftover = false;
    for (int run = 0; run < KILLS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const Moment moment = MOMENTS[run % std::size(MOMENTS)];
        Script script = makeScript(contacts, OPERATIONS_PER_RUN, names, random);
        const int saves = static_cast<int>(script.states.size()) - 1;
        const std::size_t killAfterBytes =
            std::uniform_int_distribution<std::size_t>(1, runOutput)(random);
        const int killAfterSaves = std::uniform_int_distribution<int>(1, saves)(random);
        startedBesideLeftover += leftover ? 1 : 0;

        SaveWatch watch(dir.path());
        PipedProgram program(dir.path());
        bool done = false;
        auto killNow = [&] {
            const std::string& output = program.output();
            done = output.find(EXIT_QUESTION, output.size() > 200 ? output.size() - 200 : 0) !=
                   std::string::npos;
            switch (moment) {
                case Moment::OutputBytes:
                    return done || output.size() >= killAfterBytes;
                case Moment::TemporaryCreated:
                    return done || watch.started >= killAfterSaves;
                case Moment::SaveLanded:
                    return done || watch.finished >= killAfterSaves;
            }
            return done;
        };
        ASSERT_TRUE(program.feedUntil(script.keys, killNow, RUN_TIMEOUT, watch.fd(), [&] {
            watch.takeEvents();
        })) << "the moment to kill did not come, nor the exit question";
        ExitStatus status = program.kill();
        ASSERT_EQ(status, (ExitStatus{false, 0, SIGKILL}))
            << "the program ended before it was killed, after " << program.output().size()
            << " bytes of output ending in:\n"
            << escapeBytes(std::string_view(program.output())
                               .substr(program.output().size() -
                                       std::min<std::size_t>(program.output().size(), 300)))
            << "\nstandard error:\n"
            << program.errors();
        EXPECT_EQ(program.errors(), "");
        KillCounts& count = counts[moment];
        ++count.kills;
        count.afterTheScript += done ? 1 : 0;

        leftover = false;
        for (const std::string& name : filesIn(dir)) {
            if (isTemporary(name)) {
                leftover = true;
            } else {
                ASSERT_EQ(name, CONTACTS_FILE) << "a kill left an unexpected file behind";
            }
        }
        count.withTemporary += leftover ? 1 : 0;

        std::optional<std::string> file = dir.readFile(CONTACTS_FILE);
        ASSERT_TRUE(file.has_value()) << "the contacts file is gone";
        std::optional<std::string> shape = shapeOfFile(*file);
        std::size_t reached = script.states.size();
        for (std::size_t k = 0; shape && k < script.states.size(); ++k) {
            if (script.states[k] == *shape) {
                reached = k;
            }
        }
        if (reached == script.states.size()) {
            ++badFiles;
            if (firstBadFile.empty()) {
                firstBadFile = escapeBytes(file->substr(0, 400));
            }
            // Go on from what the file holds while it can still be read.
            ASSERT_TRUE(shape.has_value()) << "torn file: " << firstBadFile;
        } else {
            ++stateReached[reached];
        }
        contacts = contactsOfFile(*file);
    }

    // A clean run takes a leftover temporary away with its first save and ends as asked.
    {
        const Person last = names.next();
        PipedProgram program(dir.path());
        ASSERT_TRUE(program.feedUntil(
            std::string(CTRL_N) + last.first + " " + last.last + " " + last.mobile + "\n\x11\r",
            [] { return false; }, RUN_TIMEOUT));
        auto status = program.closeInputAndWait(RUN_TIMEOUT);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
        contacts[last.first] = last;
        auto file = dir.readFile(CONTACTS_FILE);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(shapeOfFile(*file), shapeOf(contacts));
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE});
    }

    int kills = 0;
    int withTemporary = 0;
    for (const auto& [moment, count] : counts) {
        kills += count.kills;
        withTemporary += count.withTemporary;
        std::cout << "[ crash    ] " << count.kills << " kills " << nameOf(moment) << ": "
                  << count.withTemporary << " left the temporary, " << count.afterTheScript
                  << " came after the whole script\n";
    }
    std::string reachedSummary;
    for (const auto& [k, times] : stateReached) {
        reachedSummary += " " + std::to_string(k) + ":" + std::to_string(times);
    }
    std::cout << "[ crash    ] " << kills << " kills in all, " << withTemporary
              << " left the temporary, " << startedBesideLeftover << " runs started beside one, "
              << badFiles
              << " bad files; index of the state each kill left (kills):" << reachedSummary << "\n";
    RecordProperty("kills", kills);
    RecordProperty("kills_leaving_temporary", withTemporary);
    RecordProperty("bad_files", badFiles);
    EXPECT_EQ(badFiles, 0) << "first bad file: " << firstBadFile;
}

// A temporary that a killed save left behind, next to an intact contacts file: the program
// reads the contacts file alone, and its next save takes the temporary away.
struct Leftover {
    const char* name;
    std::string bytes;
};

void PrintTo(const Leftover& leftover, std::ostream* out) {
    *out << leftover.name;
}

class LeftoverTemporaryTest : public ::testing::TestWithParam<Leftover> {};

TEST_P(LeftoverTemporaryTest, IsNeverReadAndTheNextSaveRemovesIt) {
    TempDir dir;
    const std::vector<Person> people = numberedPeople(3);
    const std::string file = contactsFileFor(people);
    dir.writeFile(CONTACTS_FILE, file);
    dir.writeFile(TEMPORARY_FILE, GetParam().bytes);

    PipedRun look = runPiped(PROGRAM, dir.path(), "\x11\r");
    ASSERT_TRUE(look.status.has_value());
    EXPECT_EQ(*look.status, (ExitStatus{true, 0, 0}));
    EXPECT_NE(look.out.find("First03"), std::string::npos) << escapeBytes(look.out);
    EXPECT_EQ(look.out.find("Decoy"), std::string::npos) << escapeBytes(look.out);
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file);

    PipedRun add = runPiped(PROGRAM, dir.path(),
                            "\x0e"
                            "Ann Lee 555\n\x11\r");
    ASSERT_TRUE(add.status.has_value());
    EXPECT_EQ(*add.status, (ExitStatus{true, 0, 0}));
    std::vector<ExpectedLine> expected = numberedLines(people);
    expected.insert(expected.begin(), ExpectedLine{ANY_NEW_ID, {"Ann", "Lee", "555"}});
    EXPECT_TRUE(fileHolds(dir.readFile(CONTACTS_FILE), expected));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{CONTACTS_FILE});
}

INSTANTIATE_TEST_SUITE_P(
    Crash, LeftoverTemporaryTest,
    ::testing::Values(Leftover{"Complete", contactLine(7, "Decoy", "Temp", "000")},
                      Leftover{"CutOff", contactLine(7, "Aaa", "Bbb", "111") + "8|Decoy|Te"},
                      Leftover{"Empty", ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
