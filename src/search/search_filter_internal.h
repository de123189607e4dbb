// What the benchmarks measure inside the search filter.
#pragma once

#include <cstddef>

// Bytes the filter keeps between rebuilds: a lower-cased copy of the fields, refreshed
// when `contacts` changes, and `visibleContacts` itself.
std::size_t searchFilterMemoryBytes();
