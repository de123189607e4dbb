// Random bytes from the operating system's own source: what must differ from one run, and
// from one process, to the next (the ids of new contacts) has no seed that could repeat.
#pragma once

#include <cstddef>

// Fills the `size` bytes at `into` with random bytes; each call asks the system, so a caller
// that needs many asks for a batch at once. False, the bytes then unspecified, where the
// system gives none (a kernel without getrandom and no /dev/urandom to read, say).
bool fillRandomBytes(unsigned char* into, std::size_t size);
