// New contact identifiers: the product of two draws of 0 to 32767 from the C library's
// generator (seeded at start-up).
#pragma once

#include <cstdint>
#include <functional>

// A draw, drawn again while `taken` holds for it.
std::int32_t drawNewContactId(const std::function<bool(std::int32_t)>& taken);
