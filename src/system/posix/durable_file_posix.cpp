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
// device without an end. Less than 0 when it is refused (lastFileError says why).
int openRegularFile(const std::string& path, struct stat& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        noteErrno(path);
        return -1;
    }
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        if (known) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            noteFileError(path,
                          S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
        } else {
            noteErrno(path);
        }
        ::close(fd);
        return -1;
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
    const int fd = openRegularFile(path, info);
    if (fd < 0) {
        return false;
    }
    if (identity != nullptr) {
        *identity = identityOfOpenFile(fd);
    }
    const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // Read straight into the result; the file may still grow while it is read.
    LargeBytes read(expected + 1);
    const bool whole =
        read.appendAll([fd](char* into, std::size_t room) { return readSome(fd, into, room); });
    const int readError = errno;
    ::close(fd);
    if (!whole) {
        errno = readError;
        return noteErrno(path);
    }
    bytes = std::move(read);
    return true;
}

bool readFileInPieces(const std::string& path, const PiecesUser& use) {
    struct stat info {};
    const int fd = openRegularFile(path, info);
    if (fd < 0) {
        return false;
    }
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
    ::close(fd);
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

Replacement failed(const std::string& path) {
    noteErrno(path);
    return {};
}

}  // namespace

Replacement replaceFileDurably(const std::string& path, const ContentWriter& content,
                               Replacing where) {
    const SignalHold hold;
    const std::string target = resolveLinks(path);
    const std::string temporary = temporaryNameFor(target);
    const bool inPlaceWhereNeeded = where == Replacing::InPlaceWhereNeeded;
    // Where the save writes the file in place: the replacement would give another name of
    // the same file the old bytes, or lose the file's owner, or the directory refuses a
    // temporary.
    const auto inPlace = [&target, &content] { return writeInPlaceUnderJournal(target, content); };

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        noteFileError(target,
                      S_ISDIR(existing.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
        return {};  // not a contacts file: left as it is
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return failed(target);  // a file the user may not write is not replaced either
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    // Another name for the same file would go on showing the old one after a replacement.
    if (exists && existing.st_nlink > 1 && inPlaceWhereNeeded) {
        return inPlace();
    }

    // Everything that can fail before the rename is tried before it: after the rename
    // there is no going back to the old file.
    const int directory = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        if (!exists || !inPlaceWhereNeeded) {
            return failed(directoryOf(target));
        }
        return inPlace();
    }
    // Temporaries that killed runs left behind are taken away here, so they never pile up.
    // This run's is created readable by its owner alone until it has the file's mode.
    removeLeftoverTemporaries(target);
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int openError = errno;
        ::close(directory);
        // The directory refuses a new file; the file itself may still be written.
        if (!exists || !inPlaceWhereNeeded) {
            errno = openError;
            return failed(temporary);
        }
        return inPlace();
    }
    // The replacement keeps the file's owner and group; where it cannot, the file is written
    // where it is instead, or, where it is replaced all the same, keeps what it can.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (inPlaceWhereNeeded) {
            ::close(fd);
            ::unlink(temporary.c_str());
            ::close(directory);
            return inPlace();
        }
        ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);  // the group, where it may
    }
    bool written = ::fchmod(fd, mode) == 0;
    try {
        written = written && content([fd](std::string_view piece) { return writeAll(fd, piece); });
    } catch (...) {
        // Out of memory while the content was made: the old file stays, the temporary goes.
        ::close(fd);
        ::unlink(temporary.c_str());
        ::close(directory);
        throw;
    }
    written = written && ::fsync(fd) == 0;
    // The identity the next save compares with is the written file's own, taken before it
    // takes the file's place: a change another program makes right after the rename must
    // never be taken for this one.
    Replacement done;
    done.written = identityOfOpenFile(fd);
    written = written && done.written.exists;
    int error = written ? 0 : errno;
    std::string failedPath = temporary;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
        failedPath = target;
    }
    if (!written) {
        errno = error;
        noteErrno(failedPath);
        ::unlink(temporary.c_str());
        ::close(directory);
        return {};
    }
    done.inPlace = true;
    done.timeMayHideLaterWrites = fileClockMayRepeat(done.written);
    done.durable = syncDirectory(directory) == 0;
    if (!done.durable) {
        noteErrno(directoryOf(target));
    }
    ::close(directory);
    return done;
}

Replacement replaceFileDurably(const std::string& path, const std::string& bytes) {
    return replaceFileDurably(path, [&bytes](const ByteSink& write) { return write(bytes); });
}

bool fileHolds(const std::string& path, const ContentWriter& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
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
    same = same && got == 0;
    ::close(fd);
    return same;
}
