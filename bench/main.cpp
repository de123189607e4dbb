// Runs every benchmark, then prints the figures the targets are judged by.
//
// The console layer holds standard output in its own buffer until it flushes, and the
// screen benchmarks point standard output at a pseudo-terminal. So the report goes to a
// stream of its own over a copy of the original standard output.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>

#include "bench_support.h"
#include "benchmarks.h"

namespace {

// One row: the figure, its target, the measured value and whether the target is met.
void printRow(std::FILE* out, const char* what, const char* target, double value,
              const char* format, int verdict) {
    // Longer text is cut to fit, since snprintf gets the size of the buffer.
    char measured[48];
    if (value < 0) {
        std::snprintf(measured, sizeof measured, "not run");
    } else {
        // The format comes from the caller and must take exactly one double, as "%.2fx" does.
        std::snprintf(measured, sizeof measured, format, value);
    }
    // The sign of the value is looked at before the verdict. A ratio that was not run is -1, which
    // within would call met for a limit of 5, but the row shows "-". A verdict of 0 leaves the
    // column empty, for figures that are only reported.
    const char* verdictText = value < 0 ? "-" : verdict > 0 ? "met" : verdict < 0 ? "MISSED" : "";
    std::fprintf(out, "| %-46s | %-10s | %-14s | %-6s |\n", what, target, measured, verdictText);
}

double ratio(double mine, double base) {
    // Medians that were not recorded are negative, and a zero base would divide by zero, so both
    // sides must be above 0. 0.060 s over 0.020 s gives 3.
    return mine > 0 && base > 0 ? mine / base : -1.0;
}

int within(double value, double limit) {
    // The limit itself still counts as met: 5.0 against 5 gives 1.
    return value <= limit ? 1 : -1;
}

void printTimes(std::FILE* out, const char* what, const std::string& key) {
    // The endings are the sizes SMALL, MEDIUM and LARGE as sizeKey writes them. If one of those
    // changes, it must change here too, or its column reads "not run".
    std::fprintf(out, "  %-40s %12s %12s %12s\n", what,
                 bench::milliseconds(bench::medianSeconds(key + "/1000")).c_str(),
                 bench::milliseconds(bench::medianSeconds(key + "/100000")).c_str(),
                 bench::milliseconds(bench::medianSeconds(key + "/1000000")).c_str());
}

void printSummary(std::FILE* out) {
    using bench::figure;
    using bench::medianSeconds;
    // Nothing is measured in this function: it looks up what the benchmarks recorded. A benchmark
    // left out by a filter only turns its rows into "not run".
    const double load = ratio(medianSeconds("load/1000000"), medianSeconds("linecount/1000000"));
    const double save = ratio(medianSeconds("save/1000000"), medianSeconds("write/1000000"));
    // Each pass is set against grep twice, once under LC_ALL=C and once under the locale of this
    // run, because grep's cost can depend on the locale.
    const double emptyC = ratio(medianSeconds("pass/empty"), medianSeconds("grep/empty/C"));
    const double abC = ratio(medianSeconds("pass/ab"), medianSeconds("grep/ab/C"));
    const double emptyEnv = ratio(medianSeconds("pass/empty"), medianSeconds("grep/empty/env"));
    const double abEnv = ratio(medianSeconds("pass/ab"), medianSeconds("grep/ab/env"));
    const double writes = figure("pass_most_writes");
    const double bytes = figure("pass_most_bytes");
    const double heap = figure("heap_growth/ab");
    const double resident = figure("rss_growth/ab");
    // LC_ALL overrides LANG, and an empty LC_ALL counts as not set. The value only labels the grep
    // rows at the end.
    const char* locale = std::getenv("LC_ALL");
    if (locale == nullptr || *locale == '\0') {
        locale = std::getenv("LANG");
    }

    std::fprintf(out, "\nSummary (medians of the iterations; ratios are time over time)\n");
    std::fprintf(out, "| %-46s | %-10s | %-14s | %-6s |\n", "Figure", "Target", "Measured", "");
    // Each run of dashes is two longer than its column in printRow, for the spaces beside the
    // bars: 46 gives 48, 10 gives 12. The widths must be changed together.
    std::fprintf(out, "|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(12, '-').c_str(),
                 std::string(16, '-').c_str(), std::string(8, '-').c_str());
    printRow(out, "load 1M / memchr line count 1M", "<= 5x", load, "%.2fx", within(load, 5));
    printRow(out, "save 1M / one write + fsync 1M", "<= 3x", save, "%.2fx", within(save, 3));
    // Exactly one write meets the target, so the verdict is worked out here and not by within,
    // which takes an upper limit.
    printRow(out, "writes per main-screen pass (80x40, 25 shown)", "1", writes, "%.0f",
             writes == 1 ? 1 : -1);
    // The target is strictly below, so 2500 bytes would miss it.
    printRow(out, "bytes per main-screen pass (most)", "< 2500", bytes, "%.0f",
             bytes < 2500 ? 1 : -1);
    printRow(out, "pass 1M, empty filter / grep -c -i '' (C)", "<= 1x", emptyC, "%.2fx",
             within(emptyC, 1));
    printRow(out, "pass 1M, filter ab / grep -c -i ab (C)", "<= 1x", abC, "%.2fx", within(abC, 1));
    printRow(out, "pass 1M, empty filter / grep -c -i '' (own)", "<= 1x", emptyEnv, "%.2fx",
             within(emptyEnv, 1));
    printRow(out, "pass 1M, filter ab / grep -c -i ab (own)", "<= 1x", abEnv, "%.2fx",
             within(abEnv, 1));
    const double filterBytes = figure("filter_bytes/ab");
    const double filterExtra = figure("filter_extra_bytes/ab");
    // Megabytes here are millions of bytes: 12,345,678 is shown as 12.3 MB. A missing figure is
    // passed on as -1 without scaling.
    printRow(out, "searchFilterMemoryBytes() at 1M, filter ab", "reported",
             filterBytes < 0 ? -1 : filterBytes / 1e6, "%.1f MB", 0);
    printRow(out, "  of it beyond visibleContacts", "reported",
             filterExtra < 0 ? -1 : filterExtra / 1e6, "%.1f MB", 0);
    printRow(out, "heap growth over the first filtered pass", "reported",
             heap < 0 ? -1 : heap / 1e6, "%.1f MB", 0);
    printRow(out, "RSS growth over the first filtered pass (MB)", "reported",
             resident < 0 ? -1 : resident / 1e6, "%.1f MB", 0);
    // The first pass after a change is kept as a single figure, not as a list of times, so it is
    // looked up with figure while grep's side is a median.
    const double firstAb = ratio(figure("first_pass/ab"), medianSeconds("grep/ab/C"));
    printRow(out, "first pass ab after a change / grep ab (C)", "<= 1x", firstAb, "%.2fx",
             within(firstAb, 1));

    std::fprintf(out, "\nTimes (median)                             %12s %12s %12s\n", "1,000",
                 "100,000", "1,000,000");
    printTimes(out, "loadContacts", "load");
    printTimes(out, "memchr line count", "linecount");
    // This load runs at two sizes only, the larger being 20,000, so printTimes with its three
    // fixed sizes does not fit.
    std::fprintf(out, "  %-40s %12s %12s   (20,000)\n", "loadContacts, lines without an id",
                 bench::milliseconds(bench::medianSeconds("load_without_ids/1000")).c_str(),
                 bench::milliseconds(bench::medianSeconds("load_without_ids/20000")).c_str());
    printTimes(out, "saveContacts", "save");
    printTimes(out, "one write + fsync", "write");
    printTimes(out, "sortContacts (shuffled)", "sort");
    std::fprintf(out, "  %-40s %12s\n", "main-screen pass, empty filter",
                 bench::milliseconds(medianSeconds("pass/empty")).c_str());
    std::fprintf(out, "  %-40s %12s\n", "main-screen pass, filter ab",
                 bench::milliseconds(medianSeconds("pass/ab")).c_str());
    // The text is both the end of the two keys and the number shown in the row.
    for (const char* letters : {"10000", "100000"}) {
        const double written = figure(std::string("piped_letters_bytes/") + letters);
        std::fprintf(
            out, "  %-40s %12s   (%.0f bytes out)\n",
            (std::string("piped: ") + letters + " letters, Ctrl+Q, Enter").c_str(),
            bench::milliseconds(medianSeconds(std::string("piped_letters/") + letters)).c_str(),
            written);
    }
    std::fprintf(out, "  %-40s %12s\n", "first pass ab after the list changed",
                 bench::milliseconds(figure("first_pass/ab")).c_str());
    std::fprintf(out, "  %-40s %12s   (LC_ALL=C)\n", "grep -c -i ''",
                 bench::milliseconds(medianSeconds("grep/empty/C")).c_str());
    std::fprintf(out, "  %-40s %12s   (LC_ALL=C)\n", "grep -c -i ab",
                 bench::milliseconds(medianSeconds("grep/ab/C")).c_str());
    std::fprintf(out, "  %-40s %12s   (locale %s)\n", "grep -c -i ''",
                 bench::milliseconds(medianSeconds("grep/empty/env")).c_str(),
                 locale == nullptr ? "unset" : locale);
    std::fprintf(out, "  %-40s %12s   (locale %s)\n", "grep -c -i ab",
                 bench::milliseconds(medianSeconds("grep/ab/env")).c_str(),
                 locale == nullptr ? "unset" : locale);
    std::fprintf(out, "Scratch files (removed now) were under %s\n",
                 bench::scratchDirectory().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Copied before any benchmark can redirect standard output, so this descriptor keeps leading
    // to where the program was started with.
    const int reportFd = ::dup(STDOUT_FILENO);
    std::FILE* reportFile = reportFd < 0 ? nullptr : ::fdopen(reportFd, "w");
    if (reportFile == nullptr) {
        std::perror("cannot copy standard output");
        return 1;
    }
    // The library's reporter wants a C++ stream while the tables use fprintf. Both end in the same
    // file, but the stream has a buffer of its own.
    __gnu_cxx::stdio_filebuf<char> reportBuffer(reportFile, std::ios::out);
    std::ostream report(&reportBuffer);

    // --targets-only: the table of targets alone, without the benchmarks before it;
    // --sync-targets-only: the sync's rows of it alone.
    bool targetsOnly = false;
    bench::TargetFigures which = bench::TargetFigures::All;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The loop stops at the first of the two options it finds, so that one decides which
        // figures the table holds.
        if (option == "--targets-only" || option == "--sync-targets-only") {
            targetsOnly = true;
            which = option == "--targets-only" ? bench::TargetFigures::All
                                               : bench::TargetFigures::SyncOnly;
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            break;
        }
    }
    // This path returns before any benchmark is registered; printTargetFigures does its own
    // measuring.
    if (targetsOnly) {
        bench::printTargetFigures(reportFile, which);
        bench::removeScratchDirectory();
        return 0;
    }

    // The library takes its own flags out of argv, so whatever is left afterwards is unknown and
    // ends the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::registerStoreBenchmarks();
    bench::registerScreenBenchmarks();
    bench::registerExchangeBenchmarks();

    // The copy is asked, not standard output, because the copy is where the report goes.
    benchmark::ConsoleReporter reporter(::isatty(reportFd) != 0
                                            ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Without this flush, lines still in the stream's buffer could come out after the summary,
    // which is written to reportFile directly.
    report.flush();

    printSummary(reportFile);
    bench::printExchangeFigures(reportFile);
    // Shows the tables so far before the target figures are measured.
    std::fflush(reportFile);
    bench::printTargetFigures(reportFile);
    // Stays after the last measurement and after the summary, which still names the directory.
    bench::removeScratchDirectory();
    benchmark::Shutdown();
    return 0;
}
