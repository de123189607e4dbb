// What the benchmarks and the tests reach inside the search filter.
#pragma once

#include <cstddef>

// Bytes the filter keeps between rebuilds: `visibleContacts` alone.
std::size_t searchFilterMemoryBytes();

// Which search the filter runs: many bytes at a time where the machine can (the default),
// or byte by byte. Both give the same contacts.
enum class FilterSearchPath { Vector, Portable };
void setFilterSearchPath(FilterSearchPath path);
