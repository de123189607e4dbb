#include "system/random_bytes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace {

// getrandom, which never fails once the system's pool is ready, but may give fewer bytes
// than asked when a signal comes; false when the kernel has no such call (or a sandbox
// refuses it).
bool filledByGetrandom(unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::getrandom(into + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The device older kernels give the same bytes through.
bool filledByUrandom(unsigned char* into, std::size_t size) {
    int descriptor = -1;
    do {
        descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, into + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    return done == size;
}

}  // namespace

bool fillRandomBytes(unsigned char* into, std::size_t size) {
    return filledByGetrandom(into, size) || filledByUrandom(into, size);
}
