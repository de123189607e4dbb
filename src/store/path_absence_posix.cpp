// Whether a path names nothing, on POSIX systems.
#include <sys/stat.h>

#include <cerrno>

#include "store/book_reading.h"

bool nothingAtPath(const std::string& path) {
    struct stat info {};
    // lstat: a symbolic link that leads nowhere is something, as the start of the
    // full-screen book finds it too (it will not create a file through it).
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}
