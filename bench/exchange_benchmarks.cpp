// Reading vCard 3.0 files of 1,000, 100,000 and 1,000,000 cards, beside the plainest pass
// over the same file: reading it and counting its line feeds with memchr. And reading CSV
// files whose header holds 100,000 and 400,000 numbered phones, the wider beside the
// narrower: the time must grow with the width, not with its square.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "benchmarks.h"
#include "exchange/contacts_export.h"
#include "exchange/contacts_import.h"
#include "store/contact_table.h"
#include "system/durable_file.h"
#include "system/worker_threads.h"

namespace bench {

namespace {

// Times the reading of vCard and CSV text, and keeps a benchmark's times only once its result has
// been checked. One generated file per count serves both the plain line count and the vCard
// import, so the two are timed over the same bytes. The times pass to the summary through
// recordSeconds, under keys made of a name and a count. A ratio needs its yardstick's median to be
// there already, so the yardstick is registered ahead of the benchmark that divides by it. After
// the run, printExchangeFigures looks up the same keys.
struct VcardFile {
    std::string path;
    std::size_t bytes = 0;
    std::size_t lines = 0;
    std::vector<Contact> contacts;
};

// The file of `count` generated contacts as this program exports them, made once.
const VcardFile& vcardFile(std::size_t count) {
    // The map lives until the program ends, and adding to a std::map does not move its other
    // elements, so a reference returned for one count stays valid when another count is made.
    static std::map<std::size_t, VcardFile> files;
    VcardFile& file = files[count];
    // An empty path marks an entry that is new or whose write failed; in both cases the file is
    // built from the start.
    if (!file.path.empty()) {
        return file;
    }
    file.contacts = generateContacts(count, 0x5C0DEC + count);
    std::string text;
    writeContactsExchange(file.contacts, ExportFormat::Vcard3, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    file.bytes = text.size();
    // Line feeds are counted, not cards, because a card spans several lines. This is the number
    // countLines must come to over the written file.
    file.lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    file.path = scratchDirectory() + "/cards-" + std::to_string(count) + ".vcf";
    if (!writeFile(file.path, text)) {
        // With the path cleared, the line count benchmark reports an error, and a later call tries
        // the write again.
        file.path.clear();
    }
    return file;
}

void vcardLineCountBenchmark(benchmark::State& state, std::size_t count) {
    const VcardFile& file = vcardFile(count);
    std::vector<double> seconds;
    long long lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        lines = countLines(file.path);
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    // Only the last round's count is compared. A file that cannot be read gives -1, which no
    // stored line count equals.
    if (file.path.empty() || lines != static_cast<long long>(file.lines)) {
        state.SkipWithError("the line count differs from the file's");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
    // The key differs from the registered name, vcard_linecount_memchr. The import benchmark and
    // printExchangeFigures look for this one.
    recordSeconds(sizeKey("vcard_linecount", count), std::move(seconds));
}

// The file read a window at a time and its cards read into the table's compact form, as an
// import reads them.
void vcardReadBenchmark(benchmark::State& state, std::size_t count) {
    const VcardFile& file = vcardFile(count);
    std::vector<double> seconds;
    ContactTable imported;
    for (auto _ : state) {
        // The previous round's table is replaced before the clock starts, so each round fills an
        // empty table and letting go of the old contacts is not timed.
        imported = ContactTable();
        const Clock::time_point start = Clock::now();
        // Starts false, so that a callback that is not reached counts as a failed read.
        bool read = false;
        const bool opened = readFileInPieces(
            file.path, [&](const PieceReader&, const RangeReader& readAt, std::uint64_t size) {
                // A card's BEGIN, VERSION and END lines alone take more than 30 bytes, so this is
                // room for every card of the file. 3,000 bytes reserve 101 places.
                imported.reserve(static_cast<std::size_t>(size / 30) + 1);
                imported.reserveTexts(static_cast<std::size_t>(size));
                ImportReport report;
                read = readContactsExchangeInParts(
                    readAt, size, processorsAvailable(),
                    [&](const ImportedContact& contact) {
                        // Every contact gets the id 0, which is why the comparison after the loop
                        // leaves ids out.
                        imported.push_back(0, contact.firstName, contact.lastName, contact.mobile);
                    },
                    report);
            });
        if (!opened || !read) {
            state.SkipWithError("cannot read the file");
            return;
        }
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    bool same = imported.size() == file.contacts.size();
    // The contacts must come back in the order they were written, even though the file is read in
    // parts. The loop ends at the first difference.
    for (std::size_t i = 0; same && i < imported.size(); ++i) {
        same = imported.firstName(i) == file.contacts[i].firstName &&
               imported.lastName(i) == file.contacts[i].lastName &&
               imported.mobile(i) == file.contacts[i].mobile;
    }
    if (!same) {
        state.SkipWithError("the contacts read differ from the ones written");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
    // The median is taken first, because the next line moves the vector away.
    const double own = median(seconds);
    recordSeconds(sizeKey("vcard_read", count), std::move(seconds));
    const double base = medianSeconds(sizeKey("vcard_linecount", count));
    if (own > 0 && base > 0) {
        state.counters["x_linecount"] = own / base;
    }
}

// The CSV file of `columns` numbered phones, read in memory: every column of the header is
// looked at, and every phone of the row.
void csvHeaderBenchmark(benchmark::State& state, std::size_t columns) {
    const std::string bytes = csvWithPhoneColumns(columns);
    std::vector<double> seconds;
    for (auto _ : state) {
        const double elapsed = csvReadSeconds(bytes);
        if (elapsed < 0) {
            state.SkipWithError("the one contact of the file was not read");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    const double own = median(seconds);
    recordSeconds(sizeKey("csv_header", columns), std::move(seconds));
    const double narrower = medianSeconds(sizeKey("csv_header", CSV_NARROW_COLUMNS));
    // The narrow run is the base and gets no ratio of its own. Four times the columns should give
    // about 4 when the time grows with the width; growth with its square would give about 16.
    if (columns != CSV_NARROW_COLUMNS && own > 0 && narrower > 0) {
        state.counters["x_narrow"] = own / narrower;
    }
}

}  // namespace

std::string csvWithPhoneColumns(std::size_t columns) {
    std::string header = "First Name";
    for (std::size_t i = 1; i <= columns; ++i) {
        header += ",Phone " + std::to_string(i) + " - Value";
    }
    // As many commas as phone columns leave all phones but the last empty. Three columns give
    // "Ann,,,555 0101": four fields under a header of four.
    return header + "\r\nAnn" + std::string(columns, ',') + "555 0101\r\n";
}

double csvReadSeconds(const std::string& bytes) {
    std::size_t read = 0;
    bool same = true;
    const Clock::time_point start = Clock::now();
    const ImportReport report = readContactsExchange(bytes, [&](const ImportedContact& contact) {
        ++read;
        // Once false it stays false, so a wrong contact is not hidden by a right one after it.
        same = same && contact.firstName == "Ann" && contact.mobile == "555 0101";
    });
    const double elapsed = secondsSince(start);
    // The clock has stopped before this check. A refused file, a number of contacts other than one
    // or a wrong text all give -1, which csvHeaderBenchmark turns into an error.
    return report.refused || read != 1 || !same ? -1.0 : elapsed;
}

void registerExchangeBenchmarks() {
    // For each count the line count comes before the import, whose x_linecount counter needs the
    // line count's median.
    for (const std::size_t count : {SMALL, MEDIUM, LARGE}) {
        sized(benchmark::RegisterBenchmark(sizeKey("vcard_linecount_memchr", count).c_str(),
                                           vcardLineCountBenchmark, count),
              count);
        sized(benchmark::RegisterBenchmark(sizeKey("vcard_read", count).c_str(), vcardReadBenchmark,
                                           count),
              count);
    }
    for (const std::size_t columns : {CSV_NARROW_COLUMNS, CSV_WIDE_COLUMNS}) {
        benchmark::RegisterBenchmark(sizeKey("csv_header", columns).c_str(), csvHeaderBenchmark,
                                     columns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(9);
    }
}

void printExchangeFigures(std::FILE* out) {
    std::fprintf(out, "\nvCard 3.0 import, read and parsed (median)   %12s %12s %12s\n", "1,000",
                 "100,000", "1,000,000");
    // vcardFile makes the file here if its benchmark did not run. The size is cut to six
    // characters, not rounded: 12.345678 is shown as 12.345.
    std::fprintf(out, "  %-42s %12s %12s %12s\n", "file size (MB)",
                 std::to_string(vcardFile(SMALL).bytes / 1000000.0).substr(0, 6).c_str(),
                 std::to_string(vcardFile(MEDIUM).bytes / 1000000.0).substr(0, 6).c_str(),
                 std::to_string(vcardFile(LARGE).bytes / 1000000.0).substr(0, 6).c_str());
    for (const char* key : {"vcard_read", "vcard_linecount"}) {
        std::fprintf(out, "  %-42s %12s %12s %12s\n",
                     std::string(key) == "vcard_read" ? "read and parse into the table"
                                                      : "memchr line count",
                     milliseconds(medianSeconds(sizeKey(key, SMALL))).c_str(),
                     milliseconds(medianSeconds(sizeKey(key, MEDIUM))).c_str(),
                     milliseconds(medianSeconds(sizeKey(key, LARGE))).c_str());
    }
    // A missing median is negative, so both sides are tested before dividing; -1 stands for no
    // ratio.
    auto ratioAt = [](std::size_t count) {
        const double own = medianSeconds(sizeKey("vcard_read", count));
        const double base = medianSeconds(sizeKey("vcard_linecount", count));
        return own > 0 && base > 0 ? own / base : -1.0;
    };
    std::fprintf(out, "  %-42s %11.2fx %11.2fx %11.2fx   (target at 1M: <= 4x)\n", "ratio",
                 ratioAt(SMALL), ratioAt(MEDIUM), ratioAt(LARGE));
    // The import's memory is measured on the whole process, with the targets.
    const double narrow = medianSeconds(sizeKey("csv_header", CSV_NARROW_COLUMNS));
    const double wide = medianSeconds(sizeKey("csv_header", CSV_WIDE_COLUMNS));
    std::fprintf(out, "\nCSV header of numbered phones, read (median)  %12s %12s\n", "100,000",
                 "400,000");
    std::fprintf(out, "  %-42s %12s %12s\n", "one row read", milliseconds(narrow).c_str(),
                 milliseconds(wide).c_str());
    std::fprintf(out, "  %-42s %12s %11.2fx   (target: <= 5x)\n", "ratio", "",
                 narrow > 0 && wide > 0 ? wide / narrow : -1.0);
}

}  // namespace bench
