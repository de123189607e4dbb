// New contact identifiers: the product of two draws of 0 to 32767 from the C library's
// generator (seeded at start-up).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

// A draw, drawn again while `taken` holds for it.
std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken);

// A draw, drawn again while the id is in `used`; the id drawn is added to `used`.
std::int32_t drawNewContactId(std::unordered_set<std::int32_t>& used);
