// The benchmark groups, registered by main in the order they run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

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

// The sync of a book of SYNC_CONTACTS contacts with a folder of their cards, whole process,
// each figure's runs beside its yardstick's (seconds): a sync with nothing changed beside
// `ls -l` of the folder; one after another program changed SYNC_CHANGED_CARDS cards, and the
// time it takes beyond the sync with nothing changed of the same round (`changedWait`), beside
// reading those cards and one write and fsync of the book's bytes; and the first link of the
// book into an empty folder. `failure` says what went wrong when a run did not do its work.
inline constexpr std::size_t SYNC_CONTACTS = 10'000;
inline constexpr std::size_t SYNC_CHANGED_CARDS = 100;
inline constexpr int SYNC_ROUNDS = 15;
inline constexpr int SYNC_FIRST_LINK_ROUNDS = 5;
struct SyncFigures {
    std::vector<double> unchanged, listing;
    std::vector<double> changed, changedWait, changedYardstick;
    // Reading the changed cards, then the book and then its link each replaced as a save
    // replaces a file (temporary, fsync, rename, fsync of the folder): what a sync of the
    // changes writes, in the order it must.
    std::vector<double> bothReplaced;
    std::vector<double> firstLink;
    std::string failure;
};
SyncFigures measureSyncFigures();

// Which figures the table holds.
enum class TargetFigures { All, SyncOnly };
// Measures every figure of the targets beside its yardstick and prints the table.
void printTargetFigures(std::FILE* out, TargetFigures which = TargetFigures::All);
// The vCard import's times beside their yardstick, and its memory.
void printExchangeFigures(std::FILE* out);

}  // namespace bench
