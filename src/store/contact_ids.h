// New contact identifiers.
#pragma once

#include <cstdint>

// The product of two draws of 0 to 32767 from the C library's generator (seeded at
// start-up), drawn again while some contact in `contacts` already has it.
std::int32_t drawNewContactId();
