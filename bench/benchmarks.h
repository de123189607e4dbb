// The benchmark groups, registered by main in the order they run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

void registerStoreBenchmarks();
void registerScreenBenchmarks();
void registerExchangeBenchmarks();

// A CSV file of Google's shape whose header holds the first name and `columns` numbered
// phones ("Phone 1 - Value" on), with one row: a first name and the last phone. The wide
// header, four times the narrow one, is to take within 5 times as long: the time grows with
// the width, not with its square.
inline constexpr std::size_t CSV_NARROW_COLUMNS = 100'000;
inline constexpr std::size_t CSV_WIDE_COLUMNS = 400'000;
std::string csvWithPhoneColumns(std::size_t columns);
// The seconds the import's reader takes over the bytes of such a file; negative when it did
// not give the one contact of the row.
double csvReadSeconds(const std::string& bytes);

// Measures every figure of the targets beside its yardstick and prints the table.
void printTargetFigures(std::FILE* out);
// The vCard import's times beside their yardstick, and its memory.
void printExchangeFigures(std::FILE* out);

}  // namespace bench
