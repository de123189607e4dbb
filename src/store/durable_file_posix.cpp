#include "store/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links so that the file they point at is replaced, not the link.
std::string resolveLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            break;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            break;
        }
        target.resize(static_cast<std::size_t>(length));
        path = (target.front() == '/' || path.find('/') == std::string::npos)
                   ? target
                   : directoryOf(path) + "/" + target;
    }
    return path;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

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

FileIdentity identityFrom(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return identity;
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return identityFrom(info);
}

FileChangeLock::FileChangeLock(const std::string& path, bool exclusive) {
    const std::string target = resolveLinks(path);
    int fd = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd >= 0) {
        while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    handle_ = fd;
}

FileChangeLock::~FileChangeLock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));  // lets go of the lock
    }
}

bool readWholeFile(const std::string& path, LargeBytes& bytes, FileIdentity* identity) {
    // Opened without blocking and checked before a byte is read: only a regular file is a
    // contacts file, never a FIFO that would wait for a writer or a device without an end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (identity != nullptr) {
        *identity = known ? identityFrom(info) : FileIdentity{};
    }
    const std::size_t expected =
        known && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // Read straight into the result; the file may still grow while it is read.
    LargeBytes read(expected + 1);
    const bool whole = read.appendAll([fd](char* into, std::size_t room) -> long long {
        for (;;) {
            const ssize_t got = ::read(fd, into, room);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    });
    ::close(fd);
    if (!whole) {
        return false;
    }
    bytes = std::move(read);
    return true;
}

std::string temporaryNameFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return prefix + "." + name + ".saving." + std::to_string(::getpid());
}

// The fsync that makes a rename durable, under a name of its own so that fault injection
// can fail it alone: kept out of line and on the stack while fsync runs (the result is
// looked at after the call, so the call is no tail call).
extern "C" [[gnu::noinline]] int contactbookSyncDirectory(int directory) {
    const int result = ::fsync(directory);
    return result == 0 ? 0 : -1;
}

namespace {

int syncDirectory(int directory) {
    return contactbookSyncDirectory(directory);
}

// Writes the file where it is, as a careful editor does when it cannot replace it: from the
// start, then cut to the new length, then forced to disk; every step checked. Only this way
// can a machine that dies during the write leave a torn file.
bool writeInPlace(const std::string& target, const ContentWriter& content) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    std::uint64_t length = 0;
    bool written =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_SET) == 0;
    written = written && content([fd, &length](std::string_view piece) {
                  length += piece.size();
                  return writeAll(fd, piece);
              });
    written = written && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    written = written && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

}  // namespace

bool replaceFileDurably(const std::string& path, const ContentWriter& content) {
    const SignalHold hold;
    const std::string target = resolveLinks(path);
    const std::string temporary = temporaryNameFor(target);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return false;  // not a contacts file: left as it is
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return false;  // a file the user may not write is not replaced either
    }
    const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
    // Another name for the same file would go on showing the old one after a replacement.
    if (exists && existing.st_nlink > 1) {
        return writeInPlace(target, content);
    }

    // Everything that can fail before the rename is tried before it: after the rename
    // there is no going back to the old file.
    const int directory = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return exists && writeInPlace(target, content);
    }
    // Temporaries that killed runs left behind are taken away here, so they never pile up.
    // This run's is created readable by its owner alone until it has the file's mode.
    removeLeftoverTemporaries(target);
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::close(directory);
        // The directory refuses a new file; the file itself may still be written.
        return exists && writeInPlace(target, content);
    }
    // The replacement keeps the file's owner and group; where it cannot, the file is written
    // where it is instead.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        ::close(directory);
        return writeInPlace(target, content);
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
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(directory);
        return false;
    }
    const bool synced = syncDirectory(directory) == 0;
    ::close(directory);
    return synced;
}

bool replaceFileDurably(const std::string& path, const std::string& bytes) {
    return replaceFileDurably(path, [&bytes](const ByteSink& write) { return write(bytes); });
}
