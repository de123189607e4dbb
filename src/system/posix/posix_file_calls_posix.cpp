#include "system/posix/posix_file_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "system/file_messages.h"

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAllFrom(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// Under a name of its own so that fault injection can fail it alone: kept out of line and
// on the stack while fsync runs (the result is looked at after the call, so the call is no
// tail call).
extern "C" [[gnu::noinline]] int contactbookSyncDirectory(int directory) {
    const int result = ::fsync(directory);
    return result == 0 ? 0 : -1;
}

int syncDirectory(int directory) {
    return contactbookSyncDirectory(directory);
}

bool noteErrno(const std::string& path) {
    noteFileError(path, std::strerror(errno));
    return false;
}

FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return identity;
}

FileIdentity identityOfOpenFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? identityOfStat(info) : FileIdentity{};
}

FileIdentity identityAtPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? identityOfStat(info) : FileIdentity{};
}

bool fileClockMayRepeat(const FileIdentity& written) {
    // Files take their times from the coarse clock, which moves in steps of the kernel's tick
    // (a few milliseconds), cut to what the file system keeps: whole seconds on some, where
    // a time shows no nanoseconds. Once the clock is a step past the file's time, every
    // later write gets a later one.
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    constexpr std::int64_t NANOSECONDS = 1000000000;
    const std::int64_t step = written.modifiedNanoseconds == 0 ? 2 * NANOSECONDS : 20000000;
    const std::int64_t writtenAt =
        written.modifiedSeconds * NANOSECONDS + written.modifiedNanoseconds;
    const std::int64_t nowAt = static_cast<std::int64_t>(now.tv_sec) * NANOSECONDS + now.tv_nsec;
    return nowAt < writtenAt + step;
}
