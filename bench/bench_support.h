// What the benchmarks share: generated contact lists and their files, a scratch directory,
// the per-iteration times of each benchmark for the closing summary, and memory figures.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/contact.h"

namespace bench {

inline constexpr std::size_t SMALL = 1'000;
inline constexpr std::size_t MEDIUM = 100'000;
inline constexpr std::size_t LARGE = 1'000'000;

// A generated list of contacts and the file the program would hold for it.
struct Dataset {
    std::vector<Contact> sorted;    // by first name, as every save leaves the list
    std::vector<Contact> shuffled;  // the same contacts in a random order
    std::string fileText;           // formatContactsText(sorted)
    std::string loadDirectory;      // holds Contacts.txt with fileText
    std::string saveDirectory;      // empty at first; saves go here
};

// The list of `count` contacts, made once and kept for the whole run. The same count always
// gives the same contacts: first and last names of 3 to 12 letters, capitalised, 10-digit
// mobiles, ids drawn as the add form draws them (0 to 1,073,676,289), each one once.
const Dataset& dataset(std::size_t count);

// `count` contacts made by the same rules from a seed of their own, in generated order.
std::vector<Contact> generateContacts(std::size_t count, std::uint64_t seed);

// The scratch directory of this run, removed by removeScratchDirectory.
const std::string& scratchDirectory();
void removeScratchDirectory();

// Writes the bytes to the path, replacing it. False on any failure.
bool writeFile(const std::string& path, const std::string& bytes);

// Reads the file in blocks and counts its line feeds, as `wc -l` does; -1 when it cannot
// be read.
long long countLines(const std::string& path);

// The key a figure of `what` at `count` contacts is kept under: "what/count".
std::string sizeKey(const char* what, std::size_t count);
bool readFile(const std::string& path, std::string& bytes);

// Changes the working directory for the life of the object.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Per-iteration times of the last run of each benchmark, by key ("load/1000000").
void recordSeconds(const std::string& key, std::vector<double> seconds);
// Median of the recorded times, or a negative value when the key was not run.
double medianSeconds(const std::string& key);
double median(std::vector<double> values);

// Other figures the summary shows, by key.
void recordFigure(const std::string& key, double value);
// The figure, or a negative value when it was not recorded.
double figure(const std::string& key);

// Bytes of heap in use (allocated and not freed) and resident set size of the process.
// A benchmark of `count` contacts timed by hand, in milliseconds, with fewer rounds the
// larger the list.
benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* b, std::size_t count);

// Seconds as milliseconds to a tenth, "not run" for a figure never measured (below 0).
std::string milliseconds(double seconds);

std::uint64_t heapBytesInUse();
std::uint64_t residentBytes();

}  // namespace bench
