// Which ids more than one contact of a list has: the writers give such contacts UIDs that
// differ. A list read from the contacts file has none, so the check has to cost little
// beside the writing itself, and it stays linear: a million ids are sorted by their bytes,
// never compared with one another.
#pragma once

#include <cstdint>
#include <vector>

// The ids that occur more than once in `ids`, each once, in rising order; almost always none.
std::vector<std::int32_t> idsHeldMoreThanOnce(std::vector<std::int32_t> ids);
