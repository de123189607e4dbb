// New contact identifiers.
#pragma once

#include <cstdint>
#include <unordered_set>

// The product of two draws of 0 to 32767 from the C library's generator (seeded at
// start-up), drawn again while some contact in `contacts` already has it.
std::int32_t drawNewContactId();

// The same draw, again while the id is in `used`; the id drawn is added to `used`.
std::int32_t drawNewContactId(std::unordered_set<std::int32_t>& used);
