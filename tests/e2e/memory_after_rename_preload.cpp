// Loaded into the program under test (LD_PRELOAD) to make memory run out at one moment: once
// a file has been renamed onto "Contacts.txt", the next allocation fails, and so does every
// anonymous mapping of 1 MiB or more. A save's file is then in place, and what the program
// does next finds no memory.
#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

bool renamedOntoTheBook = false;
bool failed = false;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool endsWithBookName(const char* path) {
    const char* const name = "Contacts.txt";
    const std::size_t length = std::strlen(path);
    const std::size_t nameLength = std::strlen(name);
    return length >= nameLength && std::strcmp(path + length - nameLength, name) == 0;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0 && endsWithBookName(to)) {
        renamedOntoTheBook = true;
    }
    return result;
}

void* malloc(std::size_t size) {
    static const auto real = next<void* (*)(std::size_t)>("malloc");
    if (renamedOntoTheBook && !failed) {
        failed = true;
        errno = ENOMEM;
        return nullptr;
    }
    return real(size);
}

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    static const auto real = next<void* (*)(void*, std::size_t, int, int, int, off_t)>("mmap");
    if (renamedOntoTheBook && (flags & MAP_ANONYMOUS) != 0 && length >= (1u << 20)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(address, length, protection, flags, fd, offset);
}

}  // extern "C"
