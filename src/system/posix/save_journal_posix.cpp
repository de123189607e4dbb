// The journal of in-place saves on POSIX systems: where it is kept, writing it before the
// file is touched, and finishing or setting aside what a killed save left.
#include "system/posix/save_journal_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/posix/posix_file_calls.h"
#include "system/save_journal.h"

namespace {

// ---- Where journals lie

// In the shared directory, named by the file's device and inode, which every name of the
// file leads to: "journal-DEVICE-INODE".
std::string sharedJournal(std::uint64_t device, std::uint64_t inode) {
    return std::string(SHARED_JOURNAL_DIRECTORY) + "/journal-" + std::to_string(device) + "-" +
           std::to_string(inode);
}

// Beside the file, named like its temporaries: ".Contacts.txt.journal".
std::string journalBeside(const std::string& target) {
    return directoryOf(target) + "/." + nameOf(target) + ".journal";
}

// Where earlier releases kept the journal of a file whose directory refused one: the user's
// own state directory, $XDG_STATE_HOME/contactbook, else ~/.local/state/contactbook, named
// as in the shared one. Looked in, never written to; empty when neither is known.
std::string journalInState(std::uint64_t device, std::uint64_t inode) {
    std::string directory;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/') {
        directory = std::string(state) + "/contactbook";
    } else if (home != nullptr && home[0] == '/') {
        directory = std::string(home) + "/.local/state/contactbook";
    } else {
        return {};
    }
    return directory + "/journal-" + std::to_string(device) + "-" + std::to_string(inode);
}

std::uint64_t deviceOf(const struct stat& info) {
    return static_cast<std::uint64_t>(info.st_dev);
}
std::uint64_t inodeOf(const struct stat& info) {
    return static_cast<std::uint64_t>(info.st_ino);
}

// Where journals of the file at `target` may lie, the shared directory first.
std::vector<std::string> journalPlaces(const std::string& target, const struct stat& book) {
    std::vector<std::string> places{sharedJournal(deviceOf(book), inodeOf(book)),
                                    journalBeside(target)};
    const std::string inState = journalInState(deviceOf(book), inodeOf(book));
    if (!inState.empty()) {
        places.push_back(inState);
    }
    return places;
}

bool syncDirectoryOf(const std::string& path) {
    const int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    const bool synced = syncDirectory(directory) == 0;
    ::close(directory);
    return synced;
}

// The shared directory, made when it is missing and opened to every user whatever the
// umask: any user who may write a file must be able to add, remove and rename its journal
// there. One that is there already is used as it is; a symbolic link there is not followed.
// False, with the error noted, when it cannot be used.
bool sharedDirectoryReady() {
    const std::string directory = SHARED_JOURNAL_DIRECTORY;
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return noteErrno(directory);
        }
        if (::mkdir(directory.c_str(), 0700) == 0) {
            if (::chmod(directory.c_str(), 0777) != 0 || !syncDirectoryOf(directory)) {
                return noteErrno(directory);
            }
        } else if (errno != EEXIST) {
            return noteErrno(directory);
        }
        if (::lstat(directory.c_str(), &info) != 0) {
            return noteErrno(directory);
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        noteFileError(directory, std::strerror(ENOTDIR));
        return false;
    }
    return true;
}

// ---- Who may write the file

// Whether `user` belongs to `group`, as the user database says: its own group or one of
// its others. False for a user the database does not know.
bool userInGroup(uid_t user, gid_t group) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 24)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) {
        return false;
    }
    if (entry.pw_gid == group) {
        return true;
    }
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            const auto end = groups.begin() + std::max(count, 0);
            return std::find(groups.begin(), end, group) != end;
        }
        groups.resize(std::max(static_cast<std::size_t>(count), groups.size() * 2));
    }
    return false;
}

// Whether `user` may write the file by its mode bits, as the system decides it: by the
// owner's bits when the user owns it, else by the group's when the user belongs to its
// group, else by everyone else's. Root may write every file.
bool userMayWrite(uid_t user, const struct stat& file) {
    if (user == 0) {
        return true;
    }
    if (user == file.st_uid) {
        return (file.st_mode & S_IWUSR) != 0;
    }
    if (userInGroup(user, file.st_gid)) {
        return (file.st_mode & S_IWGRP) != 0;
    }
    return (file.st_mode & S_IWOTH) != 0;
}

// ---- Writing and removing a journal

// A journal holds the file's bytes, so besides its owner those may read it who may read the
// file: the file's group, where the journal could be given that group, and everyone else,
// each as the file lets them. Nobody but its owner may write it.
mode_t journalModeFor(const struct stat& book, bool inTheBooksGroup) {
    return S_IRUSR | S_IWUSR | (book.st_mode & S_IROTH) |
           (inTheBooksGroup ? (book.st_mode & S_IRGRP) : 0);
}

// Writes the journal at `path`, where nothing may be yet, and forces it and its name to
// disk. False, with the error noted, when any step fails; no journal is left then.
bool writeJournalAt(const std::string& path, const struct stat& book, const std::string& header,
                    std::string_view oldBytes, std::string_view newBytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return noteErrno(path);
    }
    const bool inTheBooksGroup = ::fchown(fd, static_cast<uid_t>(-1), book.st_gid) == 0;
    bool written = ::fchmod(fd, journalModeFor(book, inTheBooksGroup)) == 0 &&
                   writeAll(fd, header) && writeAll(fd, oldBytes) && writeAll(fd, newBytes) &&
                   ::fsync(fd) == 0;
    int error = errno;
    written = ::close(fd) == 0 && written;
    if (written && !syncDirectoryOf(path)) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(path.c_str());
        errno = error;
        noteErrno(path);
    }
    return written;
}

// Keeps the journal in the shared directory; where that cannot be, a file with one name
// keeps it beside that name, the one place every user of the file comes by. Gives where it
// is, or empty when it could be kept nowhere (the shared directory's failure noted).
std::string storeJournal(const std::string& target, const struct stat& book,
                         std::string_view oldBytes, std::string_view newBytes) {
    const std::string header = saveJournalHeader(deviceOf(book), inodeOf(book), oldBytes, newBytes);
    const std::string shared = sharedJournal(deviceOf(book), inodeOf(book));
    if (sharedDirectoryReady() && writeJournalAt(shared, book, header, oldBytes, newBytes)) {
        return shared;
    }
    const FileError sharedFailure = lastFileError();
    if (book.st_nlink == 1) {
        const std::string beside = journalBeside(target);
        if (writeJournalAt(beside, book, header, oldBytes, newBytes)) {
            return beside;
        }
    }
    noteFileError(sharedFailure.path, sharedFailure.reason);
    return {};
}

void removeJournal(const std::string& path) {
    if (::unlink(path.c_str()) == 0) {
        syncDirectoryOf(path);
    }
}

// Writes `bytes` over the whole file open at `fd`, from its start on, in pieces of a bounded
// size, then cuts it to their length and forces it to disk.
bool overwrite(int fd, std::string_view bytes) {
    constexpr std::size_t PIECE = 1 << 16;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += PIECE) {
        if (!writeAll(fd, bytes.substr(at, PIECE))) {
            return false;
        }
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// ---- Finishing what a killed save left

// A journal that must not be applied is named in a notice and, by a user who may write the
// file, kept under a name of its own, so that the user can look at it and no later run
// takes it up again.
void leaveUnapplied(const std::string& journal, const std::string& why, bool mayWriteBook) {
    std::string notice = "contactbook: " + absolutePath(journal) + ": " + why + "; not applied";
    if (mayWriteBook) {
        const std::string aside = journal + ".set-aside." + std::to_string(std::time(nullptr));
        if (::rename(journal.c_str(), aside.c_str()) == 0) {
            notice += ", kept as " + absolutePath(aside);
        }
    }
    addStoreNotice(notice);
}

// A journal that may hold the rest of a cut-off save, which this run cannot finish: the
// book must not be read, and the failure names the journal.
bool cannotFinish(const std::string& journal, const std::string& target, const std::string& why) {
    noteFileError(journal, why + "; it may hold the rest of a save of " + absolutePath(target) +
                               " that was cut off, so the book is not read");
    return false;
}

// Finishes, drops or sets aside the journal at `journalPath`, if one is there; false where
// one is there that keeps the book from being read.
bool finishFrom(const std::string& journalPath, const std::string& target, const struct stat& book,
                bool mayWriteBook) {
    const std::string bookName = absolutePath(target);
    const int journalFd =
        ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat journalInfo {};
    const bool opened = journalFd >= 0;
    const int openError = errno;
    if (opened ? ::fstat(journalFd, &journalInfo) != 0
               : ::lstat(journalPath.c_str(), &journalInfo) != 0) {
        if (opened) {
            ::close(journalFd);
        }
        return !opened && errno == ENOENT ? true
                                          : cannotFinish(journalPath, target, std::strerror(errno));
    }
    // An empty journal was cut off before its first byte, and so before the book was
    // touched: its mode is set before anything is written, so a kill between its making and
    // that may leave it empty and closed to the book's other users, who need not read it.
    if (S_ISREG(journalInfo.st_mode) && journalInfo.st_size == 0) {
        if (opened) {
            ::close(journalFd);
        }
        if (mayWriteBook) {
            removeJournal(journalPath);
        }
        return true;
    }
    // Only the journal of a user who may write the book is its word: any other is not
    // applied, whatever it holds.
    std::string notOurs;
    if (!S_ISREG(journalInfo.st_mode)) {
        notOurs = "not a journal of " + bookName + ", but something other than a file";
    } else if (!userMayWrite(journalInfo.st_uid, book)) {
        notOurs = "a journal of " + bookName + " made by a user who may not write it (user " +
                  std::to_string(journalInfo.st_uid) + ")";
    }
    std::string journalBytes;
    bool read = false;
    int readError = openError;
    if (opened) {
        read = notOurs.empty() && readAllFrom(journalFd, journalBytes);
        readError = errno;
        ::close(journalFd);
    }
    if (!notOurs.empty()) {
        leaveUnapplied(journalPath, notOurs, mayWriteBook);
        return true;
    }
    if (!read) {
        return cannotFinish(journalPath, target, std::strerror(readError));
    }
    const std::optional<SaveJournal> journal = decodeSaveJournal(journalBytes);
    journalBytes = {};
    if (!journal) {
        // Cut off while it was written: the book was not touched yet.
        if (mayWriteBook) {
            removeJournal(journalPath);
        }
        return true;
    }
    const int fd = ::open(target.c_str(),
                          (mayWriteBook ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::string file;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !readAllFrom(fd, file)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return true;  // the book's own read fails then, and says why
    }
    bool finished = true;
    switch (judgeSaveJournal(*journal, deviceOf(info), inodeOf(info), file)) {
        case JournalVerdict::Done:
            if (mayWriteBook) {
                removeJournal(journalPath);
            }
            break;
        case JournalVerdict::Torn:
            if (!mayWriteBook) {
                finished = cannotFinish(journalPath, target,
                                        "only a user who may write the book can apply this "
                                        "journal");
            } else if (overwrite(fd, journal->newBytes)) {
                // Written from the start on again, as the cut-off save did: a kill meanwhile
                // leaves what the journal can still finish.
                removeJournal(journalPath);
            } else {
                finished = cannotFinish(journalPath, target, std::strerror(errno));
            }
            break;
        case JournalVerdict::Unrelated:
            leaveUnapplied(journalPath,
                           "the journal of an interrupted save does not fit " + bookName +
                               ", which was changed since",
                           mayWriteBook);
            break;
    }
    ::close(fd);
    return finished;
}

}  // namespace

bool interruptedSaveMayBeLeft(const std::string& path) {
    const std::string target = resolveLinks(path);
    struct stat book {};
    if (::stat(target.c_str(), &book) != 0 || !S_ISREG(book.st_mode)) {
        return false;  // no book: nothing a journal could finish
    }
    for (const std::string& place : journalPlaces(target, book)) {
        struct stat info {};
        if (::lstat(place.c_str(), &info) == 0) {
            return true;
        }
    }
    return false;
}

bool finishInterruptedSave(const std::string& path) {
    const std::string target = resolveLinks(path);
    struct stat book {};
    if (::stat(target.c_str(), &book) != 0 || !S_ISREG(book.st_mode)) {
        return true;
    }
    const bool mayWriteBook = ::access(target.c_str(), W_OK) == 0;
    for (const std::string& place : journalPlaces(target, book)) {
        if (!finishFrom(place, target, book, mayWriteBook)) {
            return false;
        }
    }
    return true;
}

Replacement writeInPlaceUnderJournal(const std::string& target, const ContentWriter& content) {
    const int fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        noteErrno(target);
        return {};
    }
    struct stat info {};
    std::string oldBytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !readAllFrom(fd, oldBytes)) {
        noteErrno(target);
        ::close(fd);
        return {};
    }
    std::string newBytes;
    bool made = false;
    try {
        made = content([&newBytes](std::string_view piece) {
            newBytes.append(piece);
            return true;
        });
    } catch (...) {
        ::close(fd);  // out of memory before a byte was written: the file stays
        throw;
    }
    if (!made) {
        ::close(fd);
        return {};
    }
    std::string journal;
    if (newBytes != oldBytes) {
        // Nothing of the file is overwritten before the journal that can finish the write is
        // safely on disk.
        journal = storeJournal(target, info, oldBytes, newBytes);
        if (journal.empty()) {
            ::close(fd);
            return {};
        }
        if (!overwrite(fd, newBytes)) {
            noteErrno(target);
            // The old bytes go back where they can, so the failure leaves the file as it was;
            // where even that fails the journal stays, for the next run to finish.
            if (overwrite(fd, oldBytes)) {
                removeJournal(journal);
            }
            ::close(fd);
            return {};
        }
    }
    Replacement done;
    done.written = identityOfOpenFile(fd);
    ::close(fd);
    if (!journal.empty()) {
        removeJournal(journal);
    }
    done.inPlace = true;
    done.durable = true;
    done.timeMayHideLaterWrites = fileClockMayRepeat(done.written);
    return done;
}
