// The sync's figures: a book of 10,000 contacts and a folder of their 10,000 cards, each run
// a whole `contactbook sync` process from the same state as the one before, beside its
// yardstick, the two interleaved round by round.
//
// Every timed run, the program's and the yardstick's alike, starts with the file system's
// dirty pages written out (syncfs), so a run's fsyncs do not pay for what the set-up before
// it wrote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "process_runs.h"
#include "store/contacts_file.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "store/link_file.h"
#include "system/durable_file.h"

namespace bench {

namespace {

constexpr std::uint64_t SYNC_SEED = 0x5e7c;
// Every CHANGED_EVERY-th card (by file name) is changed in the row of changed cards.
constexpr std::size_t CHANGED_EVERY = SYNC_CONTACTS / SYNC_CHANGED_CARDS;

const char* const REPORT_NAME = "sync-report.txt";

void syncFileSystem(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// `contactbook sync`, its standard error kept in the file REPORT_NAME of `directory`, and
// `ls -l VDIR > /dev/null`: both through the same small shell, which executes the program in
// its own place, so the two pay the same for it.
ProcessRun runSync(const std::string& directory, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "exec \"$@\" 2>" + std::string(REPORT_NAME), "sh", programPath(), "sync"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, directory, "", false, plainLocaleEnvironment());
}

ProcessRun runLongListing(const std::string& directory, const std::string& folder) {
    return runProcess({"/bin/sh", "-c", "exec ls -l \"$0\" > /dev/null", folder}, directory, "",
                      false, plainLocaleEnvironment());
}

std::string reportOf(const std::string& directory) {
    std::string text;
    return readFile(directory + "/" + REPORT_NAME, text) ? text : "(no report)";
}

// The report's closing line holds `expected`, as sync prints its counts.
bool reportSays(const std::string& directory, const std::string& expected) {
    return reportOf(directory).find(expected) != std::string::npos;
}

std::size_t cardFilesIn(const std::string& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        count += entry.path().extension() == ".vcf" ? 1 : 0;
    }
    return error ? 0 : count;
}

bool makeEmptyFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error && std::filesystem::create_directories(path, error) && !error;
}

// The file and its bytes written anew and renamed over the old name, as a program that keeps
// such a folder in step writes a card: a new inode and a new time.
bool replaceByRename(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".bench.tmp";
    return writeFile(temporary, bytes) && ::rename(temporary.c_str(), path.c_str()) == 0;
}

// One write of the bytes to a fresh file and fsync, as writeFreshAndSync in the table does.
double writeAndSyncSeconds(const std::string& path, const std::string& bytes) {
    ::unlink(path.c_str());
    const Clock::time_point start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    const bool done =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    const double seconds = secondsSince(start);
    ::unlink(path.c_str());
    return done ? seconds : -1;
}

// A file replaced as the book and its link are: the bytes written to a temporary beside it
// and forced to disk, renamed over the name, and the rename forced to disk.
double replaceDurablySeconds(const std::string& directory, const std::string& name,
                             const std::string& bytes) {
    const std::string temporary = directory + "/." + name + ".bench-saving";
    const std::string path = directory + "/" + name;
    const Clock::time_point start = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    bool done = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                ::fsync(fd) == 0;
    ::close(fd);
    done = done && ::rename(temporary.c_str(), path.c_str()) == 0;
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    done = done && folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) {
        ::close(folder);
    }
    const double seconds = secondsSince(start);
    ::unlink(temporary.c_str());
    ::unlink(path.c_str());
    return done ? seconds : -1;
}

double readFilesSeconds(const std::vector<std::string>& paths) {
    const Clock::time_point start = Clock::now();
    std::string bytes;
    for (const std::string& path : paths) {
        if (!readFile(path, bytes) || bytes.empty()) {
            return -1;
        }
    }
    return secondsSince(start);
}

// A book of the contacts in `directory`, linked by a first sync to its folder "vdir" of
// their cards.
struct LinkedBook {
    std::string directory;
    std::string folder;
    std::string bookBytes;
    std::string linkBytes;
    std::vector<std::string> cardNames;  // by name
};

bool linkBook(const std::string& directory, const std::string& bookBytes, LinkedBook& book,
              std::string& failure) {
    book.directory = directory;
    book.folder = directory + "/vdir";
    book.bookBytes = bookBytes;
    const std::string bookPath = directory + "/" + CONTACTS_FILE_NAME;
    if (!makeEmptyFolder(book.folder) || !writeFile(bookPath, bookBytes)) {
        failure = "the linked book's folder could not be made";
        return false;
    }
    const ProcessRun first = runSync(directory, {"vdir"});
    if (first.status != 0 || cardFilesIn(book.folder) != SYNC_CONTACTS ||
        !readFile(linkFilePathFor(bookPath), book.linkBytes)) {
        failure = "the first link did not write every card: " + reportOf(directory);
        return false;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(book.folder, error)) {
        book.cardNames.push_back(entry.path().filename().string());
    }
    std::sort(book.cardNames.begin(), book.cardNames.end());
    return true;
}

// Puts the book and its link back as the first link left them (the syncfs before the next
// timed run puts them on disk).
bool restoreBookAndLink(const LinkedBook& book) {
    const std::string bookPath = book.directory + "/" + CONTACTS_FILE_NAME;
    const std::string linkPath = linkFilePathFor(bookPath);
    return writeFile(bookPath, book.bookBytes) && writeFile(linkPath, book.linkBytes);
}

// The card with its mobile replaced by `mobile`.
std::string withMobile(const std::string& card, const std::string& mobile) {
    const std::string tel = "TEL;TYPE=CELL:";
    const std::size_t at = card.find(tel);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t value = at + tel.size();
    const std::size_t end = card.find("\r\n", value);
    return card.substr(0, value) + mobile + card.substr(end);
}

std::string changedMobile(std::size_t index) {
    char text[16];
    std::snprintf(text, sizeof text, "99%08zu", index);
    return text;
}

void measureFirstLink(const std::string& directory, const std::string& bookBytes,
                      SyncFigures& figures) {
    const std::string folder = directory + "/vdir";
    const std::string bookPath = directory + "/" + CONTACTS_FILE_NAME;
    for (int round = 0; round < SYNC_FIRST_LINK_ROUNDS; ++round) {
        ::unlink(linkFilePathFor(bookPath).c_str());
        if (!makeEmptyFolder(folder) || !writeFile(bookPath, bookBytes)) {
            figures.failure = "the first link's folder could not be emptied";
            return;
        }
        syncFileSystem(directory);
        const ProcessRun run = runSync(directory, {"vdir"});
        if (run.status != 0 || cardFilesIn(folder) != SYNC_CONTACTS ||
            !reportSays(directory, "folder: 10000 added, 0 changed, 0 deleted")) {
            figures.failure = "the first link did not add every card: " + reportOf(directory);
            return;
        }
        figures.firstLink.push_back(run.seconds);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// Each round: the 100 cards changed and synced into the book, then the same folder, now in
// step, synced again with nothing changed, and `ls -l` of it; then the yardstick of the
// changes.
void measureLinkedRounds(const LinkedBook& book, SyncFigures& figures) {
    const std::string bookPath = book.directory + "/" + CONTACTS_FILE_NAME;
    const std::string linkPath = linkFilePathFor(bookPath);
    std::vector<std::string> paths;
    std::vector<std::string> changedBytes;
    for (std::size_t i = 0; i < SYNC_CHANGED_CARDS; ++i) {
        const std::string path = book.folder + "/" + book.cardNames[i * CHANGED_EVERY];
        std::string card;
        if (!readFile(path, card) || withMobile(card, changedMobile(i)).empty()) {
            figures.failure = "a card to change could not be read";
            return;
        }
        paths.push_back(path);
        changedBytes.push_back(withMobile(card, changedMobile(i)));
    }
    const std::string beside = book.directory + "/fresh-beside";
    for (int round = 0; round < SYNC_ROUNDS; ++round) {
        if (!restoreBookAndLink(book)) {
            figures.failure = "the book and the link could not be restored";
            return;
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!replaceByRename(paths[i], changedBytes[i])) {
                figures.failure = "a card could not be changed";
                return;
            }
        }
        syncFileSystem(book.directory);
        const ProcessRun changed = runSync(book.directory, {});
        std::string bookAfter, linkAfter;
        if (changed.status != 0 || !reportSays(book.directory, "book: 0 added, 100 changed") ||
            !reportSays(book.directory, "folder: 0 added, 0 changed, 0 deleted") ||
            !readFile(bookPath, bookAfter) || !readFile(linkPath, linkAfter) ||
            bookAfter.find("|" + changedMobile(SYNC_CHANGED_CARDS - 1) + "\r\n") ==
                std::string::npos) {
            figures.failure = "the sync did not take the changed cards into the book: " +
                              reportOf(book.directory);
            return;
        }

        syncFileSystem(book.directory);
        const ProcessRun listing = runLongListing(book.directory, book.folder);
        const FileIdentity bookBefore = identityOf(bookPath);
        const FileIdentity linkBefore = identityOf(linkPath);
        syncFileSystem(book.directory);
        const ProcessRun unchanged = runSync(book.directory, {});
        // Nothing changed, so nothing may be written: the book and the link as they were,
        // the same files with the same times.
        std::string bytes;
        if (!listing.ok) {
            figures.failure = "ls -l did not run";
            return;
        }
        if (unchanged.status != 0 ||
            !reportSays(book.directory, "0 linked; book: 0 added, 0 changed") ||
            !reportSays(book.directory, "folder: 0 added, 0 changed, 0 deleted") ||
            !readFile(bookPath, bytes) || bytes != bookAfter || !readFile(linkPath, bytes) ||
            bytes != linkAfter || !(identityOf(bookPath) == bookBefore) ||
            !(identityOf(linkPath) == linkBefore)) {
            figures.failure =
                "a sync of an unchanged folder changed something: " + reportOf(book.directory);
            return;
        }

        // What a sync of these changes cannot do without, beyond what a sync with nothing
        // changed does: read the changed files and save the book once. It writes no card
        // (the book took every change), so no card's write is added.
        syncFileSystem(book.directory);
        const double read = readFilesSeconds(paths);
        const double saved = writeAndSyncSeconds(beside, bookAfter);
        if (read < 0 || saved < 0) {
            figures.failure = "the yardstick of changed cards failed";
            return;
        }
        // The least any sync that keeps its order can do with them: the book replaced and
        // on disk, then the link.
        syncFileSystem(book.directory);
        const double bookReplaced = replaceDurablySeconds(book.directory, "book-beside", bookAfter);
        const double linkReplaced = replaceDurablySeconds(book.directory, "link-beside", linkAfter);
        if (bookReplaced < 0 || linkReplaced < 0) {
            figures.failure = "the replacements beside the book failed";
            return;
        }
        figures.bothReplaced.push_back(read + bookReplaced + linkReplaced);
        figures.listing.push_back(listing.seconds);
        figures.unchanged.push_back(unchanged.seconds);
        figures.changed.push_back(changed.seconds);
        figures.changedWait.push_back(changed.seconds - unchanged.seconds);
        figures.changedYardstick.push_back(read + saved);
    }
}

}  // namespace

SyncFigures measureSyncFigures() {
    SyncFigures figures;
    const std::vector<Contact> list = generateContacts(SYNC_CONTACTS, SYNC_SEED);
    std::vector<Contact> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Contact& a, const Contact& b) { return a.firstName < b.firstName; });
    const std::string bookBytes = formatContactsText(sorted);
    const std::string root = scratchDirectory() + "/sync";

    const std::string first = root + "/first-link";
    std::error_code error;
    std::filesystem::create_directories(first, error);
    measureFirstLink(first, bookBytes, figures);
    if (!figures.failure.empty()) {
        return figures;
    }
    LinkedBook book;
    if (!linkBook(root + "/linked", bookBytes, book, figures.failure)) {
        return figures;
    }
    measureLinkedRounds(book, figures);
    std::filesystem::remove_all(root, error);
    return figures;
}

}  // namespace bench
