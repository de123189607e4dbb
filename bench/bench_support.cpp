/*
 * Makes the data and takes the measurements that the benchmark groups share. Contacts are drawn
 * from seeded generators, so a given count yields the same list in each run, and the files built
 * from them live under one scratch directory made on first use. Times and figures go into two
 * tables by text key while benchmarks run, and the summary code reads them back afterwards, with
 * -1 standing for a key that was not recorded. removeScratchDirectory belongs at the very end,
 * because the kept datasets still name paths inside the directory.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <unordered_set>

#include "store/contacts_file.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"

namespace bench {

namespace {

constexpr std::uint64_t BASE_SEED = 20261222;

// A draw of 17 leaves 7 after the modulo, so the name gets 10 letters. Each name takes one draw
// for its length and one per letter, so an added or dropped draw changes everything generated
// after it.
std::string randomName(std::mt19937_64& random) {
    const std::size_t length = 3 + static_cast<std::size_t>(random() % 10);  // 3 to 12
    std::string name(length, 'a');
    name[0] = static_cast<char>('A' + random() % 26);
    for (std::size_t i = 1; i < length; ++i) {
        name[i] = static_cast<char>('a' + random() % 26);
    }
    return name;
}

std::string randomMobile(std::mt19937_64& random) {
    std::string mobile(10, '0');
    for (char& digit : mobile) {
        digit = static_cast<char>('0' + random() % 10);
    }
    return mobile;
}

bool firstNameBefore(const Contact& a, const Contact& b) {
    return a.firstName < b.firstName;
}

std::string makeDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), error.message().c_str());
        std::exit(1);
    }
    return path;
}

std::map<std::string, std::vector<double>>& recordedSeconds() {
    static std::map<std::string, std::vector<double>> table;
    return table;
}

std::map<std::string, double>& recordedFigures() {
    static std::map<std::string, double> table;
    return table;
}

std::string scratch;

}  // namespace

// Ids must be distinct, so count has to stay below the number of different products two draws can
// give, or the redraw loop would not end.
std::vector<Contact> generateContacts(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Contact> list;
    list.reserve(count);
    // The program gives every contact an id of its own (a load gives repeated ones new
    // values), so the generated ones are drawn again while taken, as the add form does.
    std::unordered_set<std::int32_t> taken;
    for (std::size_t i = 0; i < count; ++i) {
        Contact contact;
        // Two draws of 0 to 32767 multiplied, as a new contact's id is drawn.
        do {
            // The largest product, 32767 * 32767 = 1,073,676,289, fits in 32 signed bits. Id 0
            // comes up whenever either draw is 0, but only the first one is kept.
            contact.id = static_cast<std::int32_t>((random() % 32768) * (random() % 32768));
        } while (!taken.insert(contact.id).second);
        contact.firstName = randomName(random);
        contact.lastName = randomName(random);
        contact.mobile = randomMobile(random);
        list.push_back(std::move(contact));
    }
    return list;
}

const Dataset& dataset(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<Dataset>> made;
    // A reference into the map, so filling the slot below stores the dataset for later calls. It
    // is filled only once the lists and the file are complete.
    std::unique_ptr<Dataset>& slot = made[count];
    if (slot) {
        return *slot;
    }
    auto data = std::make_unique<Dataset>();
    data->sorted = generateContacts(count, BASE_SEED + count);
    // The stable sort keeps contacts with equal first names in generated order, which leaves one
    // possible result for a given count.
    std::stable_sort(data->sorted.begin(), data->sorted.end(), firstNameBefore);
    data->shuffled = data->sorted;
    std::mt19937_64 random(BASE_SEED ^ count);
    // Walks down from the end and swaps each place with one at or below it: with i = 3, index 2
    // trades with index 0, 1 or 2. The fixed seed repeats the same shuffle in each run.
    for (std::size_t i = data->shuffled.size(); i > 1; --i) {
        std::swap(data->shuffled[i - 1], data->shuffled[random() % i]);
    }
    data->fileText = formatContactsText(data->sorted);
    const std::string suffix = std::to_string(count);
    data->loadDirectory = makeDirectory(scratchDirectory() + "/load-" + suffix);
    data->saveDirectory = makeDirectory(scratchDirectory() + "/save-" + suffix);
    if (!writeFile(data->loadDirectory + "/" + CONTACTS_FILE_NAME, data->fileText)) {
        std::fprintf(stderr, "cannot write the contacts file for %zu contacts\n", count);
        std::exit(1);
    }
    slot = std::move(data);
    return *slot;
}

const std::string& scratchDirectory() {
    if (scratch.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "contactbook-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs a string it can
        // change; scratch is set only after it succeeds.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        scratch = pattern;
    }
    return scratch;
}

void removeScratchDirectory() {
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        // An empty name means no directory, so a later scratchDirectory() call would create a new
        // one.
        scratch.clear();
    }
}

bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        // A short write moves data forward and goes round again; a result of 0 counts as failure,
        // so the loop cannot spin without progress.
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

bool readFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Cleared only once the file is open: a failed open leaves the caller's bytes alone, while a
    // failed read leaves the part already read.
    bytes.clear();
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return got == 0;
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
    // Remembered before the move, because the destructor returns here whether or not the change
    // worked. The directory belongs to the whole process, so relative paths everywhere follow it.
    previous_ = std::filesystem::current_path().string();
    ok_ = ::chdir(path.c_str()) == 0;
}

WorkingDirectory::~WorkingDirectory() {
    if (::chdir(previous_.c_str()) != 0) {
        std::perror("chdir back");
    }
}

void recordSeconds(const std::string& key, std::vector<double> seconds) {
    recordedSeconds()[key] = std::move(seconds);
}

// Takes a copy because it sorts. Five values give the one at index 2, four give the mean of those
// at 1 and 2, and none gives -1.
double median(std::vector<double> values) {
    if (values.empty()) {
        return -1.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianSeconds(const std::string& key) {
    const auto found = recordedSeconds().find(key);
    return found == recordedSeconds().end() ? -1.0 : median(found->second);
}

void recordFigure(const std::string& key, double value) {
    recordedFigures()[key] = value;
}

double figure(const std::string& key) {
    const auto found = recordedFigures().find(key);
    return found == recordedFigures().end() ? -1.0 : found->second;
}

benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* b, std::size_t count) {
    // Manual time means that only what a benchmark passes to SetIterationTime is counted. The
    // limits are inclusive: 100,000 contacts get 15 rounds, 20,000 run for at least 0.2 seconds.
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    if (count >= LARGE) {
        b->Iterations(5);
    } else if (count >= MEDIUM) {
        b->Iterations(15);
    } else {
        b->MinTime(0.2);
    }
    return b;
}

std::string milliseconds(double seconds) {
    if (seconds < 0) {
        return "not run";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

std::uint64_t heapBytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    // glibc counts blocks it maps separately, as it does large ones, in hblkhd and not in
    // uordblks, so both are needed.
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

std::uint64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (read != 2) {
        return 0;
    }
    // statm counts pages: 2,560 resident pages of 4,096 bytes are 10,485,760 bytes.
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

long long countLines(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    static char buffer[1 << 17];
    long long lines = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        const char* at = buffer;
        const char* const end = buffer + got;
        // The search resumes just after each line feed. At the end of the block the length is 0
        // and memchr gives null, so "a\nb" counts 1.
        while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
            ++lines;
            ++at;
        }
    }
    ::close(fd);
    return got == 0 ? lines : -1;
}

// The summary in main spells such keys out, as in "load/1000000", so a change of form here must be
// made there too.
std::string sizeKey(const char* what, std::size_t count) {
    return std::string(what) + "/" + std::to_string(count);
}

}  // namespace bench
