// The program's process on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/program_process.h"

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

std::string enterDirectory(const std::string& directory) {
    if (::chdir(directory.c_str()) == 0) {
        return {};
    }
    return std::strerror(errno);
}

bool prepareCommandOutput() {
    bool outputOpen = true;
    // A closed descriptor 0, 1 or 2 would be the next one open() gives: the contacts file
    // read as standard input, or written to by the output meant for standard output.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD fails with EBADF only for a number that is not open, so an open descriptor is
        // left as it is.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() gives the lowest free number and the loop goes upwards, so the result is
            // normally fd itself; any other number is copied onto fd and closed.
            const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
            // A closed standard input or error is filled too, but leaves the result true.
            if (fd == STDOUT_FILENO) {
                outputOpen = false;
            }
        }
    }
    return outputOpen;
}

void failWritesPastTheFileSizeLimit() {
    ::signal(SIGXFSZ, SIG_IGN);
}

TemporaryFile openUnlinkedTemporaryFile() {
    TemporaryFile temporary;
    const char* const directory = std::getenv("TMPDIR");
    temporary.directory = directory != nullptr && *directory != '\0' ? directory : "/tmp";
    std::string name = temporary.directory + "/.contactbook-XXXXXX";
    // The chosen name is written over the six X's in place, so the unlink below gets the real
    // path.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary.failure = std::strerror(errno);
        return temporary;
    }
    ::unlink(name.c_str());
    temporary.file = ::fdopen(fd, "w+");
    if (temporary.file == nullptr) {
        // The reason is taken before close(), which may set errno anew. A failed fdopen leaves the
        // descriptor open, so it is closed here.
        temporary.failure = std::strerror(errno);
        ::close(fd);
    }
    return temporary;
}

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool readStandardInput(std::string& bytes, std::string& why) {
    char piece[1 << 16];
    for (;;) {
        // Pieces are appended to what `bytes` already holds, and stay there when a later read
        // fails. A read interrupted by a signal is tried again.
        const ssize_t got = ::read(STDIN_FILENO, piece, sizeof piece);
        if (got > 0) {
            bytes.append(piece, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            return false;
        }
    }
}
