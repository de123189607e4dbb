// The main screen: what one pass sends to an 80-column terminal, and what one pass costs
// over a million contacts beside `grep -c -i` reading the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/main_screen.h"
#include "bench_support.h"
#include "benchmarks.h"
#include "console/console.h"
#include "console/console_internal.h"
#include "process_runs.h"
#include "pseudo_terminal.h"
#include "search/search_filter.h"
#include "search/search_filter_internal.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "ui/list_view.h"

namespace bench {

namespace {

constexpr int TERMINAL_COLUMNS = 80;
constexpr int TERMINAL_ROWS = 40;

// What the main loop does in one pass before it reads a key, and the flush the key read
// starts with.
void mainScreenPass() {
    drawMainScreen();
    flushConsole();
}

// The screen takes its filter and position from globals, so this puts a benchmark on the first row
// of the first page whatever ran before it.
void resetScreenState(const std::string& filter) {
    searchText = filter;
    selectedIndex = 0;
    currentPage = 0;
}

// Measures size rather than speed: the console's own counters are read around each pass, and their
// sum is checked at the end against what the terminal really received.
void passOutputBenchmark(benchmark::State& state) {
    PseudoTerminalOutput terminal(TERMINAL_COLUMNS, TERMINAL_ROWS);
    if (!terminal.error().empty()) {
        state.SkipWithError(terminal.error().c_str());
        return;
    }
    contacts = ContactTable::fromList(generateContacts(25, 25));
    markContactsChanged();
    resetScreenState("");
    rebuildVisibleContacts("");
    std::uint64_t bytes = 0;
    std::uint64_t writes = 0;
    std::uint64_t mostBytes = 0;
    std::uint64_t mostWrites = 0;
    // The console's totals run on from earlier output, so the figures are differences from this
    // snapshot. It is taken once the terminal is in place, which lets the same difference be
    // compared with the terminal's count.
    const ConsoleOutputStats start = consoleOutputStats();
    for (auto _ : state) {
        const ConsoleOutputStats before = consoleOutputStats();
        mainScreenPass();
        const ConsoleOutputStats after = consoleOutputStats();
        bytes += after.bytes - before.bytes;
        writes += after.writes - before.writes;
        // The mean could hide a single heavy pass, so the largest pass is kept too. Passes of 900,
        // 900 and 3000 bytes would give a mean of 1600 and a most of 3000.
        mostBytes = std::max(mostBytes, after.bytes - before.bytes);
        mostWrites = std::max(mostWrites, after.writes - before.writes);
    }
    // A page with fewer rows would send fewer bytes and look like an improvement, so the figures
    // count only when the page was full and the list took three pages.
    const bool shownFullPage = pageSize() == ROWS_PER_PAGE && pageCount() == 3;
    const ConsoleOutputStats end = consoleOutputStats();
    // The reader thread may lag behind the last write, hence a wait instead of a direct
    // comparison.
    const bool allArrived = terminal.waitForReceived(end.bytes - start.bytes);
    if (!shownFullPage) {
        state.SkipWithError("the pass did not show a full page of 25 contacts");
        return;
    }
    if (!allArrived) {
        state.SkipWithError("the terminal did not receive the bytes the console counted");
        return;
    }
    const auto passes = static_cast<double>(state.iterations());
    state.counters["bytes_per_pass"] = static_cast<double>(bytes) / passes;
    state.counters["writes_per_pass"] = static_cast<double>(writes) / passes;
    state.counters["most_bytes"] = static_cast<double>(mostBytes);
    state.counters["most_writes"] = static_cast<double>(mostWrites);
    recordFigure("pass_bytes", static_cast<double>(bytes) / passes);
    recordFigure("pass_writes", static_cast<double>(writes) / passes);
    recordFigure("pass_most_bytes", static_cast<double>(mostBytes));
    recordFigure("pass_most_writes", static_cast<double>(mostWrites));
}

// ---------------------------------------------------------------------------------------
// grep over the same file

std::string grepKey(const std::string& pattern, bool plainLocale) {
    // The pattern "ab" gives "grep/ab/C" or "grep/ab/env", and the empty pattern "grep/empty/C".
    // largePassBenchmark builds the same key to find the times, so both must keep using this
    // function.
    return "grep/" + (pattern.empty() ? std::string("empty") : pattern) +
           (plainLocale ? "/C" : "/env");
}

// The environment grep runs in: this process's own, or with LC_ALL=C on top.
std::vector<std::string> grepEnvironment(bool plainLocale) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited LC_ALL is left out before the new one is added, so that the name does not
        // occur twice with two values.
        if (plainLocale && std::strncmp(*entry, "LC_ALL=", 7) == 0) {
            continue;
        }
        variables.emplace_back(*entry);
    }
    if (plainLocale) {
        variables.emplace_back("LC_ALL=C");
    }
    return variables;
}

// Runs `grep -c -i pattern path` and gives the count it prints, or -1 when it could not be
// run or did not end with status 0 or 1. Its output goes through a pipe: GNU grep stops at
// the first match when its output is /dev/null, which would not read the file through.
long long runGrep(const std::string& pattern, const std::string& path,
                  const std::vector<std::string>& environment) {
    std::string program = "grep";
    std::string countFlag = "-c";
    std::string caseFlag = "-i";
    std::string patternArgument = pattern;
    std::string pathArgument = path;
    // The spawn call wants pointers to writable characters, so the arguments live in named strings
    // that outlast the call. The null pointer marks the end of the list.
    char* arguments[] = {program.data(),         countFlag.data(),    caseFlag.data(),
                         patternArgument.data(), pathArgument.data(), nullptr};
    // The pointers collected below point into these copies, so the vector must not change between
    // here and the spawn.
    std::vector<std::string> environmentCopy = environment;
    std::vector<char*> variables;
    for (std::string& variable : environmentCopy) {
        variables.push_back(variable.data());
    }
    variables.push_back(nullptr);
    int pipeEnds[2];
    // Both ends close by themselves when grep starts. The copy that dup2 puts on standard output
    // does not carry the flag, so grep keeps exactly that one.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so the result is compared with 0 and errno is
    // not consulted.
    const int spawned =
        ::posix_spawnp(&child, "grep", &actions, nullptr, arguments, variables.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    // The count is a few bytes: it fits the pipe, so reading after the end is safe.
    int status = 0;
    // A signal can interrupt the wait while grep still runs, so EINTR means waiting again; another
    // error gives up after closing the pipe.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ::close(pipeEnds[0]);
            return -1;
        }
    }
    char text[64] = {};
    // One byte less than the buffer is read, so the text ends in a zero for strtoll, which stops
    // at the line feed after the number.
    const ssize_t got = ::read(pipeEnds[0], text, sizeof text - 1);
    ::close(pipeEnds[0]);
    // Status 1 means that nothing matched, and grep -c still prints 0 then. An empty output
    // therefore counts as a failure whatever the status.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1) || got <= 0) {
        return -1;
    }
    return std::strtoll(text, nullptr, 10);
}

void grepBenchmark(benchmark::State& state, std::string pattern, bool plainLocale) {
    const Dataset& data = dataset(LARGE);
    const std::string path = data.loadDirectory + "/" + CONTACTS_FILE_NAME;
    const std::vector<std::string> environment = grepEnvironment(plainLocale);
    std::vector<double> seconds;
    long long count = -1;
    for (auto _ : state) {
        // The clock covers starting grep, its whole run and reading the count, so process start-up
        // is part of the yardstick.
        const Clock::time_point start = Clock::now();
        count = runGrep(pattern, path, environment);
        const double elapsed = secondsSince(start);
        if (count < 0) {
            state.SkipWithError("grep could not be run");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    state.counters["lines_matched"] = static_cast<double>(count);
    // This name takes the pattern as it is, so the empty one is stored as "grep_count/" and not
    // under "empty". largePassBenchmark looks it up in the same form. Both locales write to the
    // same name.
    recordFigure("grep_count/" + pattern, static_cast<double>(count));
    recordSeconds(grepKey(pattern, plainLocale), std::move(seconds));
}

// ---------------------------------------------------------------------------------------
// One pass over a million contacts

// The contacts a field-by-field search finds, A to Z folded and nothing else.
ContactPositions referenceMatches(const std::vector<Contact>& list, const std::string& filter) {
    // Bytes outside A to Z pass through unchanged, so letters beyond ASCII match only in the same
    // case.
    const auto fold = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + ('a' - 'A'));
            }
        }
        return text;
    };
    const std::string part = fold(filter);
    ContactPositions found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Contact& c = list[i];
        // An empty filter is found at position 0 of any string, so it keeps the whole list. The
        // positions come out ascending, which the comparison in largePassBenchmark relies on.
        if (fold(c.firstName).find(part) != std::string::npos ||
            fold(c.lastName).find(part) != std::string::npos ||
            fold(c.mobile).find(part) != std::string::npos) {
            found.push_back(static_cast<ContactPosition>(i));
        }
    }
    return found;
}

// Times the first pass after a list change apart from the repeated ones, then checks the shown
// contacts twice, against the plain search and against grep's count, before a figure is recorded.
void largePassBenchmark(benchmark::State& state, std::string filter) {
    const Dataset& data = dataset(LARGE);
    PseudoTerminalOutput terminal(TERMINAL_COLUMNS, TERMINAL_ROWS);
    if (!terminal.error().empty()) {
        state.SkipWithError(terminal.error().c_str());
        return;
    }
    contacts = ContactTable::fromList(data.sorted);
    markContactsChanged();
    resetScreenState(filter);
    const ConsoleOutputStats outputStart = consoleOutputStats();

    // The first pass after the list changed builds whatever the filter keeps.
    const std::uint64_t heapBefore = heapBytesInUse();
    const std::uint64_t residentBefore = residentBytes();
    const Clock::time_point firstStart = Clock::now();
    mainScreenPass();
    const double firstSeconds = secondsSince(firstStart);
    // Both readings become doubles before the subtraction: the unsigned difference would wrap to a
    // huge number if memory had shrunk.
    const auto heapGrowth = static_cast<double>(heapBytesInUse()) - static_cast<double>(heapBefore);
    const auto residentGrowth =
        static_cast<double>(residentBytes()) - static_cast<double>(residentBefore);

    // From here on neither the filter nor the list changes, so these passes show the cost of a
    // redraw with the first pass's work already done.
    std::vector<double> seconds;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        mainScreenPass();
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    const ConsoleOutputStats outputEnd = consoleOutputStats();
    if (!terminal.waitForReceived(outputEnd.bytes - outputStart.bytes)) {
        state.SkipWithError("the terminal did not receive the bytes the console counted");
        return;
    }
    // The slow search runs outside the timed spans. It compares positions and their order, so a
    // right number of wrong contacts is caught.
    if (visibleContacts != referenceMatches(contacts.toList(), filter)) {
        state.SkipWithError("the shown contacts differ from a field-by-field search");
        return;
    }
    const double grepLines = figure("grep_count/" + filter);
    // grep looks at the whole line while the filter looks at three fields. The counts can agree
    // because "ab" cannot occur in a numeric id or across a separator, and the empty pattern
    // matches each line. A digit filter could match an id and break this check.
    if (grepLines >= 0 && grepLines != static_cast<double>(visibleContacts.size())) {
        state.SkipWithError("grep counts a different number of matching lines");
        return;
    }
    const std::string name = filter.empty() ? "empty" : filter;
    // The median is taken here because the next line moves the vector away.
    const double own = median(seconds);
    recordSeconds("pass/" + name, std::move(seconds));
    recordFigure("first_pass/" + name, firstSeconds);
    recordFigure("heap_growth/" + name, heapGrowth);
    recordFigure("rss_growth/" + name, residentGrowth);
    // What the filter itself says it keeps, and the part of it beyond the shown list.
    const auto filterBytes = static_cast<double>(searchFilterMemoryBytes());
    // Capacity counts rather than size, since the reserved part of the vector takes memory too.
    const auto shownListBytes =
        static_cast<double>(visibleContacts.capacity() * sizeof(visibleContacts[0]));
    recordFigure("filter_bytes/" + name, filterBytes);
    recordFigure("filter_extra_bytes/" + name, filterBytes - shownListBytes);
    state.counters["filter_MB"] = filterBytes / 1e6;
    state.counters["filter_extra_MB"] = (filterBytes - shownListBytes) / 1e6;
    state.counters["shown"] = static_cast<double>(visibleContacts.size());
    state.counters["first_pass_ms"] = firstSeconds * 1e3;
    state.counters["heap_kept_MB"] = heapGrowth / 1e6;
    state.counters["rss_growth_MB"] = residentGrowth / 1e6;
    for (const bool plainLocale : {true, false}) {
        const double grep = medianSeconds(grepKey(filter, plainLocale));
        if (grep > 0 && own > 0) {
            // Below 1 the pass beats grep: 50 ms beside 200 ms gives 0.25. The counter is left out
            // when there is no time for grep.
            state.counters[plainLocale ? "x_grep_C" : "x_grep_env"] = own / grep;
        }
    }
}

}  // namespace

// The whole program with `letters` typed letters piped in, then Ctrl+Q and Enter, its output
// piped out: every letter is a pass that draws the main screen for an output that is no
// terminal. Time and output grow with the number of letters, not with its square.
void pipedLettersBenchmark(benchmark::State& state) {
    // The count comes from the Arg of the registration. The keys run through the alphabet and
    // start over, so letter 26 is an a again.
    const auto letters = static_cast<std::size_t>(state.range(0));
    std::string keys;
    for (std::size_t i = 0; i < letters; ++i) {
        keys += static_cast<char>('a' + i % 26);
    }
    keys += "\x11\r";
    const std::string& directory = dataset(SMALL).loadDirectory;
    std::vector<double> seconds;
    double outputBytes = 0;
    for (auto _ : state) {
        // The last argument keeps the output, whose size is needed for the figure per letter.
        const ProcessRun run = runProcess({programPath()}, directory, keys, true);
        if (!run.ok) {
            state.SkipWithError("the contact book did not end with status 0");
            return;
        }
        state.SetIterationTime(run.seconds);
        seconds.push_back(run.seconds);
        outputBytes = static_cast<double>(run.output.size());
    }
    // With linear growth this comes out about the same for 10,000 and 100,000 letters; with
    // quadratic growth it would be about ten times as large for the second. The output of start-up
    // and quitting is included, spread over the letters.
    state.counters["output_bytes_per_letter"] = outputBytes / static_cast<double>(letters);
    recordSeconds("piped_letters/" + std::to_string(letters), seconds);
    recordFigure("piped_letters_bytes/" + std::to_string(letters), outputBytes);
}

void registerScreenBenchmarks() {
    // Manual time makes the report use the seconds measured by the runner instead of the time
    // spent in the loop here.
    for (const int letters : {10'000, 100'000}) {
        benchmark::RegisterBenchmark("piped_letters", pipedLettersBenchmark)
            ->Arg(letters)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("main_screen_pass_output/25_contacts_80x40", passOutputBenchmark)
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);
    // grep is registered ahead of the pass with the same filter, because the pass reads grep's
    // recorded count and times. Run on its own, the pass has nothing to compare with and leaves
    // those parts out.
    for (const std::string filter : {"", "ab"}) {
        const std::string name = filter.empty() ? "empty" : filter;
        for (const bool plainLocale : {true, false}) {
            benchmark::RegisterBenchmark(
                ("grep_c_i/" + name + (plainLocale ? "/LC_ALL=C" : "/own_locale")).c_str(),
                grepBenchmark, filter, plainLocale)
                ->UseManualTime()
                ->Iterations(9)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("main_screen_pass/1000000/" + name).c_str(),
                                     largePassBenchmark, filter)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
