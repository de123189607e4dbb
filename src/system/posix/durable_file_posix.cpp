#include "system/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system/file_messages.h"
#include "system/posix/file_holders_posix.h"
#include "system/posix/posix_file_calls.h"
#include "system/posix/save_journal_posix.h"

namespace {

// The mode a file created now gets: read and write for all, less the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Holds back the signals that end or stop the program while a file is being replaced, so
// the replacement is never cut off halfway by the program's own handlers.
class SignalHold {
  public:
    SignalHold() {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
            sigaddset(&held, signalNumber);
        }
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

  private:
    sigset_t previous_;
};

// The temporaries of the file that other runs began and never finished: they are removed
// (never read) by the one writer that holds the lock.
void removeLeftoverTemporaries(const std::string& target) {
    const std::string directory = directoryOf(target);
    // Built piece by piece: GCC 12 takes a chain of + here for an overlapping copy.
    std::string prefix = ".";
    prefix += nameOf(target);
    prefix += ".saving";
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) {
            ::unlinkat(::dirfd(entries), name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

}  // namespace

FileIdentity identityOf(const std::string& path) {
    return identityAtPath(path);
}

std::string pathAfterLinks(const std::string& path) {
    return resolveLinks(path);
}

namespace {

void lockDescriptor(int fd, bool exclusive) {
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
}

// The lock on the file at `target` itself, when it is a regular file: the descriptor that
// holds it, or -1. A rename that replaced the file while the lock was waited for leaves it
// on a file no name leads to any more, so it is taken again on the one the name leads to.
int lockTheFileItself(const std::string& target, bool exclusive) {
    constexpr int ATTEMPTS = 8;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        struct stat named {};
        // Only a regular file is opened: opening a device may do something of its own.
        if (::stat(target.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
            return -1;
        }
        const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return -1;
        }
        lockDescriptor(fd, exclusive);
        struct stat now {};
        if (::stat(target.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
            now.st_ino == opened.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

}  // namespace

FileChangeLock::FileChangeLock(const std::string& path, bool exclusive) {
    const std::string target = resolveLinks(path);
    // The directory first, then the file, in every run: two runs never wait for each other
    // the other way round.
    int fd = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        lockDescriptor(fd, exclusive);
    }
    handle_ = fd;
    fileHandle_ = lockTheFileItself(target, exclusive);
}

FileChangeLock::~FileChangeLock() {
    // Each close lets go of its lock.
    if (fileHandle_ >= 0) {
        ::close(static_cast<int>(fileHandle_));
    }
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

namespace {

// Opens the file for reading: without blocking, and checked before a byte is read, for only
// a regular file is a file of contacts, never a FIFO that would wait for a writer or a
// device without an end. Nothing open when it is refused (lastFileError says why).
HeldDescriptor openRegularFile(const std::string& path, struct stat& info) {
    HeldDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        noteErrno(path);
        return fd;
    }
    const bool known = ::fstat(fd.get(), &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        if (known) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            noteFileError(path,
                          S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
        } else {
            noteErrno(path);
        }
        return {};
    }
    return fd;
}

long long readSome(int fd, char* into, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Up to `room` bytes from `offset`, fewer only at the end of the file.
long long readSomeAt(int fd, std::uint64_t offset, char* into, std::size_t room) {
    std::size_t filled = 0;
    while (filled < room) {
        const ssize_t got =
            ::pread(fd, into + filled, room - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(filled);
}

}  // namespace

bool readWholeFile(const std::string& path, LargeBytes& bytes, FileIdentity* identity) {
    struct stat info {};
    const HeldDescriptor file = openRegularFile(path, info);
    if (!file.isOpen()) {
        return false;
    }
    const int fd = file.get();
    if (identity != nullptr) {
        *identity = identityOfOpenFile(fd);
    }
    const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // Read straight into the result; the file may still grow while it is read.
    LargeBytes read(expected + 1);
    const bool whole =
        read.appendAll([fd](char* into, std::size_t room) { return readSome(fd, into, room); });
    if (!whole) {
        return noteErrno(path);
    }
    bytes = std::move(read);
    return true;
}

bool readFileInPieces(const std::string& path, const PiecesUser& use) {
    struct stat info {};
    const HeldDescriptor file = openRegularFile(path, info);
    if (!file.isOpen()) {
        return false;
    }
    const int fd = file.get();
    // The first failure's reason, whichever thread met it.
    std::atomic<int> readError{0};
    const auto noteFailure = [&readError](long long got) {
        int none = 0;
        if (got < 0) {
            readError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
        }
        return got;
    };
    use([fd, &noteFailure](char* into,
                           std::size_t room) { return noteFailure(readSome(fd, into, room)); },
        [fd, &noteFailure](std::uint64_t offset, char* into, std::size_t room) {
            return noteFailure(readSomeAt(fd, offset, into, room));
        },
        info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0);
    if (readError.load() != 0) {
        errno = readError.load();
        return noteErrno(path);
    }
    return true;
}

std::string temporaryNameFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return prefix + "." + name + ".saving." + std::to_string(::getpid());
}

namespace {

// How a file is to be replaced, as chosen before a byte of it is written.
enum class Way {
    Refused,   // not at all: the reason is noted
    InPlace,   // where it stands, under the journal
    ByRename,  // by a temporary renamed over it
};

// The choice, and for a rename what it holds: the directory, to force the rename to disk,
// and the temporary, open for writing, with the mode the file is to keep.
struct Chosen {
    Way way = Way::Refused;
    mode_t mode = 0;
    HeldDescriptor directory;
    HeldTemporary temporary;
    HeldDescriptor file;
};

Chosen refused(const std::string& path) {
    noteErrno(path);
    return {};
}

// What a file that a rename would change beyond its bytes gets: written in place where
// that is asked for, else refused for `path`'s reason. Whatever was opened or made for a
// rename goes before the file is written.
Chosen inPlaceOrRefused(bool inPlaceWhereNeeded, const std::string& path) {
    if (!inPlaceWhereNeeded) {
        return refused(path);
    }
    Chosen chosen;
    chosen.way = Way::InPlace;
    return chosen;
}

// Chooses how the file at `target` (after symbolic links) is replaced. Everything that can
// fail before the rename is tried here, since after the rename there is no going back to
// the old file: the file's kind and the user's right to write it, the directory, the
// temporary and the file's owner.
Chosen chooseReplacement(const std::string& target, Replacing where,
                         const struct stat* model = nullptr) {
    const bool inPlaceWhereNeeded = where == Replacing::InPlaceWhereNeeded;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        noteFileError(target,
                      S_ISDIR(existing.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
        return {};  // not a contacts file: left as it is
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return refused(target);  // a file the user may not write is not replaced either
    }
    // Another name for the same file would go on showing the old one after a replacement.
    if (exists && existing.st_nlink > 1 && inPlaceWhereNeeded) {
        return inPlaceOrRefused(true, target);
    }
    Chosen chosen;
    // The owner, group and mode the new file is to have: the file's own, or the model's.
    const struct stat* like = model != nullptr ? model : exists ? &existing : nullptr;
    chosen.mode = like != nullptr ? (like->st_mode & 07777) : newFileMode();
    chosen.directory =
        HeldDescriptor(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!chosen.directory.isOpen()) {
        return inPlaceOrRefused(exists && inPlaceWhereNeeded, directoryOf(target));
    }
    // Temporaries that killed runs left behind are taken away here, so they never pile up.
    // This run's is created readable by its owner alone until it has the file's mode.
    removeLeftoverTemporaries(target);
    const std::string temporary = temporaryNameFor(target);
    chosen.file = HeldDescriptor(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!chosen.file.isOpen()) {
        // The directory refuses a new file; the file itself may still be written.
        return inPlaceOrRefused(exists && inPlaceWhereNeeded, temporary);
    }
    chosen.temporary = HeldTemporary(temporary);
    // The replacement keeps the file's owner and group; where it cannot, the file is written
    // where it is instead, or, where it is replaced all the same, keeps what it can.
    if (like != nullptr && (like->st_uid != ::geteuid() || like->st_gid != ::getegid()) &&
        ::fchown(chosen.file.get(), like->st_uid, like->st_gid) != 0) {
        if (inPlaceWhereNeeded) {
            return inPlaceOrRefused(true, target);
        }
        // The group alone then; where even that is refused, the replacement has the
        // writer's group, as a new file would, and is written all the same.
        if (::fchown(chosen.file.get(), static_cast<uid_t>(-1), like->st_gid) != 0) {
            // nothing more of the file's to keep
        }
    }
    chosen.way = Way::ByRename;
    return chosen;
}

// Writes the content to the chosen temporary, with the file's mode, forces it to disk and
// closes it; `written` is what was written, known from its descriptor. False, the reason
// noted, when any of it failed.
bool writeTemporary(Chosen& chosen, const ContentWriter& content, FileIdentity& written) {
    const int fd = chosen.file.get();
    bool done = ::fchmod(fd, chosen.mode) == 0;
    done = done && content([fd](std::string_view piece) { return writeAll(fd, piece); });
    done = done && ::fsync(fd) == 0;
    // The identity the next save compares with is the written file's own, taken before it
    // takes the file's place: a change another program makes right after the rename must
    // never be taken for this one.
    written = identityOfOpenFile(fd);
    done = done && written.exists;
    const int error = errno;
    if (!chosen.file.close() && done) {
        return noteErrno(chosen.temporary.path());
    }
    errno = error;
    return done || noteErrno(chosen.temporary.path());
}

// Renames the written temporary over the file and forces the rename to disk.
Replacement renameOver(Chosen& chosen, const std::string& target, const FileIdentity& written) {
    if (::rename(chosen.temporary.path().c_str(), target.c_str()) != 0) {
        noteErrno(target);
        return {};
    }
    chosen.temporary.kept();
    Replacement done;
    done.written = written;
    done.inPlace = true;
    done.timeMayHideLaterWrites = fileClockMayRepeat(done.written);
    done.durable = syncDirectory(chosen.directory.get()) == 0;
    if (!done.durable) {
        noteErrno(directoryOf(target));
    }
    return done;
}

}  // namespace

// Choose, write, replace: what was opened or made on the way goes on every path, an
// exception while the content is made included (the old file stays, the temporary goes).
Replacement replaceFileDurably(const std::string& path, const ContentWriter& content,
                               Replacing where) {
    const SignalHold hold;
    const std::string target = resolveLinks(path);
    Chosen chosen = chooseReplacement(target, where);
    if (chosen.way == Way::InPlace) {
        // The replacement would give another name of the same file the old bytes, or lose
        // the file's owner, or the directory refuses a temporary.
        return writeInPlaceUnderJournal(target, content);
    }
    FileIdentity written;
    if (chosen.way == Way::Refused || !writeTemporary(chosen, content, written)) {
        return {};
    }
    return renameOver(chosen, target, written);
}

Replacement replaceFileDurablyLike(const std::string& path, const std::string& model,
                                   const ContentWriter& content) {
    struct stat modelInfo {};
    if (::stat(model.c_str(), &modelInfo) != 0 || !S_ISREG(modelInfo.st_mode)) {
        return replaceFileDurably(path, content, Replacing::AlwaysByRename);
    }
    const SignalHold hold;
    const std::string target = resolveLinks(path);
    Chosen chosen = chooseReplacement(target, Replacing::AlwaysByRename, &modelInfo);
    FileIdentity written;
    if (chosen.way != Way::ByRename || !writeTemporary(chosen, content, written)) {
        return {};
    }
    return renameOver(chosen, target, written);
}

Replacement replaceFileDurably(const std::string& path, const std::string& bytes) {
    return replaceFileDurably(path, [&bytes](const ByteSink& write) { return write(bytes); });
}

bool fileHolds(const std::string& path, const ContentWriter& content) {
    const HeldDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        return false;
    }
    const int fd = file.get();
    std::string buffer;
    bool same = content([fd, &buffer](std::string_view piece) {
        while (!piece.empty()) {
            buffer.resize(std::min<std::size_t>(piece.size(), 1 << 20));
            ssize_t got = 0;
            do {
                got = ::read(fd, buffer.data(), buffer.size());
            } while (got < 0 && errno == EINTR);
            if (got <= 0 ||
                std::memcmp(buffer.data(), piece.data(), static_cast<std::size_t>(got)) != 0) {
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(got));
        }
        return true;
    });
    char extra = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &extra, 1);
    } while (got < 0 && errno == EINTR);
    return same && got == 0;
}
