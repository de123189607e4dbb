// The journal of in-place saves on POSIX systems: where it is kept, writing it before the
// file is touched, and finishing or setting aside what a killed save left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "store/file_messages.h"
#include "store/file_system.h"
#include "store/posix_file_calls.h"
#include "store/save_journal.h"

namespace {

// Beside the file, named like its temporaries: ".Contacts.txt.journal".
std::string journalBeside(const std::string& target) {
    return directoryOf(target) + "/." + nameOf(target) + ".journal";
}

// The user's own state directory: $XDG_STATE_HOME/contactbook, else
// ~/.local/state/contactbook; empty when neither is known.
std::string stateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/contactbook";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/contactbook";
    }
    return {};
}

// There the journal is named by the file's device and inode, as the file has no name of
// its own in that directory.
std::string journalInState(std::uint64_t device, std::uint64_t inode) {
    const std::string directory = stateDirectory();
    if (directory.empty()) {
        return {};
    }
    return directory + "/journal-" + std::to_string(device) + "-" + std::to_string(inode);
}

// Makes the directory and those above it that are missing, for this user alone.
bool makeDirectories(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const std::string parent = directoryOf(directory);
    if (parent != directory && !makeDirectories(parent)) {
        return false;
    }
    return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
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

// Writes the journal at `path`, readable by this user alone, and forces it and its name to
// disk. `exclusive`: a file already there is left alone (a journal of another user's, beside
// a shared file). False, with the error noted, when any step fails; no journal is left then.
bool writeJournalAt(const std::string& path, bool exclusive, const std::string& header,
                    std::string_view oldBytes, std::string_view newBytes) {
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return noteErrno(path);
    }
    bool written = writeAll(fd, header) && writeAll(fd, oldBytes) && writeAll(fd, newBytes) &&
                   ::fsync(fd) == 0;
    const int error = errno;
    written = ::close(fd) == 0 && written;
    written = written && syncDirectoryOf(path);
    if (!written) {
        errno = error;
        noteErrno(path);
        ::unlink(path.c_str());
    }
    return written;
}

// Keeps the journal beside the file where the directory allows it, else in the state
// directory. Gives where it is, or empty when it could be kept nowhere.
std::string storeJournal(const std::string& target, std::uint64_t device, std::uint64_t inode,
                         std::string_view oldBytes, std::string_view newBytes) {
    const std::string header = saveJournalHeader(device, inode, oldBytes, newBytes);
    const std::string beside = journalBeside(target);
    if (writeJournalAt(beside, true, header, oldBytes, newBytes)) {
        return beside;
    }
    const std::string inState = journalInState(device, inode);
    if (inState.empty()) {
        return {};
    }
    if (!makeDirectories(directoryOf(inState))) {
        noteErrno(directoryOf(inState));
        return {};
    }
    return writeJournalAt(inState, false, header, oldBytes, newBytes) ? inState : std::string();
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

// A journal that must not be applied keeps its bytes under a name of its own, so that the
// user can look at it, and no later run takes it up again.
void setAside(const std::string& journal, const std::string& target) {
    const std::string aside = journal + ".set-aside." + std::to_string(std::time(nullptr));
    if (::rename(journal.c_str(), aside.c_str()) != 0) {
        return;
    }
    addStoreNotice("contactbook: " + absolutePath(journal) +
                   ": the journal of an interrupted save does not fit " + absolutePath(target) +
                   ", which was changed since; not applied, kept as " + absolutePath(aside));
}

void finishFrom(const std::string& journalPath, const std::string& target) {
    const int journalFd =
        ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (journalFd < 0) {
        return;
    }
    struct stat journalInfo {};
    std::string journalBytes;
    // Only this user's own journals are taken up: another user's is theirs to finish.
    const bool own = ::fstat(journalFd, &journalInfo) == 0 && S_ISREG(journalInfo.st_mode) &&
                     journalInfo.st_uid == ::geteuid() && readAllFrom(journalFd, journalBytes);
    ::close(journalFd);
    if (!own) {
        return;
    }
    const std::optional<SaveJournal> journal = decodeSaveJournal(journalBytes);
    journalBytes = {};
    if (!journal) {
        // Cut off while it was written: the file was not touched yet.
        removeJournal(journalPath);
        return;
    }
    const int fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    std::string file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !readAllFrom(fd, file)) {
        ::close(fd);
        return;
    }
    switch (judgeSaveJournal(*journal, static_cast<std::uint64_t>(info.st_dev),
                             static_cast<std::uint64_t>(info.st_ino), file)) {
        case JournalVerdict::Done:
            removeJournal(journalPath);
            break;
        case JournalVerdict::Torn:
            // Written from the start on again, as the cut-off save did: a kill now leaves
            // what the journal can still finish.
            if (overwrite(fd, journal->newBytes)) {
                removeJournal(journalPath);
            }
            break;
        case JournalVerdict::Unrelated:
            setAside(journalPath, target);
            break;
    }
    ::close(fd);
}

// Where journals of the file at `target` may lie.
std::vector<std::string> journalPlaces(const std::string& target) {
    std::vector<std::string> places{journalBeside(target)};
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        const std::string inState = journalInState(static_cast<std::uint64_t>(info.st_dev),
                                                   static_cast<std::uint64_t>(info.st_ino));
        if (!inState.empty()) {
            places.push_back(inState);
        }
    }
    return places;
}

}  // namespace

bool interruptedSaveMayBeLeft(const std::string& path) {
    for (const std::string& place : journalPlaces(resolveLinks(path))) {
        struct stat info {};
        if (::lstat(place.c_str(), &info) == 0) {
            return true;
        }
    }
    return false;
}

void finishInterruptedSave(const std::string& path) {
    const std::string target = resolveLinks(path);
    for (const std::string& place : journalPlaces(target)) {
        finishFrom(place, target);
    }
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
        journal = storeJournal(target, static_cast<std::uint64_t>(info.st_dev),
                               static_cast<std::uint64_t>(info.st_ino), oldBytes, newBytes);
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
