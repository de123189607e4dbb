// New contact identifiers: the product of two draws of 0 to 32767 from the C library's
// generator (seeded at start-up).
#pragma once

#include <cstdint>
#include <functional>

// A draw, drawn again while `taken` holds for it.
std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken);

// Draws on a thread other than the one seeded at start-up. The C library of some systems
// keeps a generator for each thread, which starts from the same seed in every run; a thread
// that draws ids therefore seeds its own from seedForAnotherThread(), drawn by the thread
// that starts it, with seedThisThread().
unsigned seedForAnotherThread();
void seedThisThread(unsigned seed);
