// The benchmark groups, registered by main in the order they run.
#pragma once

#include <cstdio>

namespace bench {

void registerStoreBenchmarks();
void registerScreenBenchmarks();

// Measures every figure of the targets beside its yardstick and prints the table.
void printTargetFigures(std::FILE* out);

}  // namespace bench
