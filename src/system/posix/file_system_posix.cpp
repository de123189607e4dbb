// File-system facts on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "system/file_messages.h"
#include "system/file_system.h"

// Probes, creates and spells out paths through direct POSIX calls, keeping no state of its own.
// Existence is judged by whether a read-only open succeeds, so the answer also depends on read
// permission. Relative paths are made absolute as text, without resolving links or "..".
bool fileExists(const std::string& path) {
    // Without blocking: a FIFO at the path must not hold the program up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool createEmptyFile(const std::string& path) {
    // O_EXCL joins the check and the creation in one step, so a file made meanwhile by another
    // process is left untouched.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return true;  // something is there already (a link that leads nowhere, say)
        }
        noteFileError(path, std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

std::string currentDirectory() {
    std::string directory(256, '\0');
    for (;;) {
        if (::getcwd(directory.data(), directory.size()) != nullptr) {
            // getcwd ends the path with a null; the unused rest of the buffer is cut off there.
            directory.resize(directory.find('\0'));
            return directory;
        }
        if (errno != ERANGE) {
            std::cerr << errno;
            return {};
        }
        // ERANGE means the buffer was too short: 256 bytes, then 512, then 1024.
        directory.resize(directory.size() * 2);
    }
}

std::string pathInDirectory(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    // Given a null buffer and size 0, getcwd allocates the result itself, hence the free below.
    char* directory = ::getcwd(nullptr, 0);
    if (directory == nullptr) {
        return path;
    }
    std::string absolute = directory;
    std::free(directory);
    if (path.empty() || path == ".") {
        return absolute;
    }
    // At the root the directory becomes empty, so "./a" gives "/a", not "//a".
    return pathInDirectory(absolute == "/" ? "" : absolute,
                           path.rfind("./", 0) == 0 ? path.substr(2) : path);
}
