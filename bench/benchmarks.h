// The benchmark groups, registered by main in the order they run.
#pragma once

#include <cstdio>

namespace bench {

void registerStoreBenchmarks();
void registerScreenBenchmarks();
void registerExchangeBenchmarks();

// Measures every figure of the targets beside its yardstick and prints the table.
void printTargetFigures(std::FILE* out);
// The vCard import's times beside their yardstick, and its memory.
void printExchangeFigures(std::FILE* out);

}  // namespace bench
