// The figures the contact book's speed and memory are judged by, each measured beside its
// yardstick in the same run, the two interleaved round by round, at 1,000, 100,000 and
// 1,000,000 contacts of a sorted file warm in the page cache; medians of ROUNDS rounds.
//
// Whole-process figures run the built program with its keys piped in and its output piped
// out, and take the peak resident memory that wait4 reports for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "bench_support.h"
#include "benchmarks.h"
#include "console/console.h"
#include "exchange/contacts_export.h"
#include "process_runs.h"
#include "pseudo_terminal.h"
#include "search/search_filter.h"
#include "search/search_filter_internal.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/contacts_format_internal.h"
#include "ui/list_view.h"

namespace bench {

namespace {

// An odd number makes the median the time of one real round, and a few disturbed rounds do not
// move it far.
constexpr int ROUNDS = 7;

// The key strings below all end with the same two keys, so that a run finishes by itself and its
// exit status can be checked.
const char* const KEYS_QUIT = "\x11\r";  // Ctrl+Q, Enter
// The literal is split because a hex escape takes in all the hex digits that follow it. Written as
// one string, the B of Bob would become part of the escape.
const char* const KEYS_ADD =
    "\x0e"
    "Bob Lee 5551234567\n\x11\r";                     // Ctrl+N, three words
const char* const KEYS_EDIT = "\x05zzz . .\n\x11\r";  // the first row sorts last
const char* const KEYS_DELETE = "\x1b[3~\r\x11\r";    // Del, Enter

struct Row {
    std::string figure;
    std::size_t count;
    std::string measured;
    std::string yardstick;
    std::string ratio;
    std::string target;
    bool met;
    // Judged whatever `count` is: a figure whose size is not the book's.
    bool judgedAtAnyCount = false;
};

// One table shared by all measurements, created at the first call. Rows stay in the order they
// were added, which is also the order the printed figures follow.
std::vector<Row>& rows() {
    static std::vector<Row> table;
    return table;
}

// The format must take exactly one double. Text beyond 31 characters is cut off.
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A time against its yardstick: the ratio must stay within `limit`.
void addTimeRow(const std::string& figure, std::size_t count, double seconds, double yardstick,
                const std::string& yardstickName, double limit) {
    // A yardstick of zero or less gives -1, which fails the test below instead of dividing by
    // zero. The limit itself still passes: 30 ms beside 10 ms is 3 and meets a limit of 3.
    const double ratio = yardstick > 0 ? seconds / yardstick : -1;
    // The printed ratio is rounded but the verdict is not, so 3.004 prints as 3.00x and still
    // misses a limit of 3.
    rows().push_back({figure, count, milliseconds(seconds),
                      milliseconds(yardstick) + " " + yardstickName, formatted("%.2fx", ratio),
                      formatted("<= %.2fx", limit), ratio >= 0 && ratio <= limit});
}

void addRow(const std::string& figure, std::size_t count, const std::string& measured,
            const std::string& target, bool met) {
    rows().push_back({figure, count, measured, "-", "-", target, met});
}

// Reports at once on standard error and also leaves a row that is not met, so a measurement that
// broke off shows up in the table. The callers return its result, which works because both sides
// are void.
void failed(const char* what, std::size_t count) {
    std::fprintf(stderr, "target figures at %zu contacts: %s\n", count, what);
    addRow(std::string("FAILED: ") + what, count, "-", "-", false);
}

// The yardstick of loading: the file read into memory and its line feeds counted.
double readAndCountLines(const std::string& path, long long& lines) {
    // The clock starts ahead of the open, so the allocation and zero-filling of the buffer count
    // as part of the yardstick.
    const Clock::time_point start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // Tells the caller that nothing was read; -1 cannot equal a number of contacts.
        lines = -1;
        return 0;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    ssize_t got = 0;
    // A read may deliver less than asked for, so it goes on where the last one ended. It stops at
    // the end of the file or at an error, and just the bytes that arrived are searched below.
    while (filled < bytes.size() &&
           (got = ::read(fd, bytes.data() + filled, bytes.size() - filled)) > 0) {
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    lines = 0;
    const char* at = bytes.data();
    const char* const end = at + filled;
    // The search restarts one past the last hit with the length that is left. After a line feed at
    // the very end that length is 0 and memchr returns null.
    while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
        ++lines;
        ++at;
    }
    return secondsSince(start);
}

// The yardstick of a save: one write of the bytes to a fresh file and fsync.
double writeFreshAndSync(const std::string& path, const std::string& bytes) {
    ::unlink(path.c_str());
    // The old file is removed before the clock starts, and O_EXCL makes the open fail if one is
    // still there, so the time is that of creating a file and not of overwriting one.
    const Clock::time_point start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // Taken after the close and before the removal, so cleaning up costs nothing. A failure comes
    // back as -1, which no elapsed time can be.
    const double seconds = secondsSince(start);
    ::unlink(path.c_str());
    return written && synced ? seconds : -1;
}

// Puts the sorted file back, on disk before the next run starts.
bool restoreFile(const std::string& path, const std::string& bytes) {
    if (!writeFile(path, bytes)) {
        return false;
    }
    // fsync works on the file and not on the descriptor that wrote it, so opening it again is
    // enough. Otherwise the kernel could write these pages out during the next timed run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return synced;
}

// Counts line feeds, so a last line without one would not be counted. The checks of the changed
// files depend on that.
long long lineCount(const std::string& text) {
    long long lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

void measureLoad(const Dataset& data, std::size_t count) {
    const std::string path = data.loadDirectory + "/" + CONTACTS_FILE_NAME;
    std::vector<double> program;
    std::vector<double> yardstick;
    WorkingDirectory here(data.loadDirectory);
    for (int round = 0; round < ROUNDS; ++round) {
        long long lines = 0;
        // The yardstick comes first, so by the time the program loads the file it is in the page
        // cache, even in the first round.
        yardstick.push_back(readAndCountLines(path, lines));
        contacts.clear();
        const Clock::time_point start = Clock::now();
        loadContacts();
        program.push_back(secondsSince(start));
        // A wrong count on either side ends the measurement without a ratio, since the two would
        // not have handled the same data.
        if (lines != static_cast<long long>(count) || contacts.size() != count) {
            return failed("load counted other lines", count);
        }
    }
    addTimeRow("load, in the program", count, median(program), median(yardstick),
               "(read + memchr count)", 3);
    // The contacts of the last round are still loaded here. At 1,000,000 contacts, 40,000,000
    // bytes would print as 40.0 B.
    const double bytesPerContact =
        static_cast<double>(contacts.memoryBytes()) / static_cast<double>(count);
    addRow("  the list's own memory, per contact", count, formatted("%.1f B", bytesPerContact),
           "reported", true);
}

// In each round runs wc, the program quitting at once, and the program with one add, one edit and
// one delete. The file is checked after each change and put back before the next run, so the runs
// start from the same sorted list.
void measureWholeProcess(const Dataset& data, std::size_t count) {
    const std::string directory = scratchDirectory() + "/run-" + std::to_string(count);
    ::mkdir(directory.c_str(), 0700);
    // The runs change their file, so they work on a copy and leave the shared data in the load
    // directory as it is.
    const std::string path = directory + "/" + CONTACTS_FILE_NAME;
    if (!restoreFile(path, data.fileText)) {
        return failed("cannot write the run's file", count);
    }
    std::vector<double> quit, add, edit, remove, wc, write;
    std::vector<double> waitAdd, waitEdit, waitRemove;
    std::vector<double> peakQuit, peakAdd, peakEdit;
    std::string after;
    for (int round = 0; round < ROUNDS; ++round) {
        const ProcessRun lines = runProcess({"wc", "-l", CONTACTS_FILE_NAME}, directory, "");
        const ProcessRun quitRun = runProcess({programPath()}, directory, KEYS_QUIT);
        if (!lines.ok || quitRun.status != 0) {
            return failed("wc or the program did not run", count);
        }
        wc.push_back(lines.seconds);
        quit.push_back(quitRun.seconds);
        peakQuit.push_back(quitRun.peakMiB);

        const ProcessRun addRun = runProcess({programPath()}, directory, KEYS_ADD);
        // The status alone would not show that the contact was saved. At 1,000 contacts the file
        // must now have 1,001 lines, one of them with the typed words in their three fields.
        if (addRun.status != 0 || !readFile(path, after) ||
            lineCount(after) != static_cast<long long>(count) + 1 ||
            after.find("|Bob|Lee|5551234567\r\n") == std::string::npos) {
            return failed("the add did not reach the file", count);
        }
        restoreFile(path, data.fileText);
        const ProcessRun editRun = runProcess({programPath()}, directory, KEYS_EDIT);
        // The search for a line feed starts before the final one, so it finds the end of the last
        // line but one, and zzz must lie after it. In a file of 20 bytes whose lines end at 8 and
        // 19, the search starts at 18 and finds 8; zzz at 10 passes.
        if (editRun.status != 0 || !readFile(path, after) ||
            lineCount(after) != static_cast<long long>(count) ||
            after.rfind("|zzz|") == std::string::npos ||
            after.rfind("|zzz|") < after.rfind('\n', after.size() - 2)) {
            return failed("the edit did not move the first contact last", count);
        }
        restoreFile(path, data.fileText);
        const ProcessRun removeRun = runProcess({programPath()}, directory, KEYS_DELETE);
        if (removeRun.status != 0 || !readFile(path, after) ||
            lineCount(after) != static_cast<long long>(count) - 1) {
            return failed("the delete did not reach the file", count);
        }
        restoreFile(path, data.fileText);
        // Written in the same directory with the same bytes as the program's file, so it meets the
        // same disk in the same round.
        const double written = writeFreshAndSync(directory + "/fresh-beside.txt", data.fileText);
        if (written < 0) {
            return failed("the plain write failed", count);
        }
        write.push_back(written);
        add.push_back(addRun.seconds);
        edit.push_back(editRun.seconds);
        remove.push_back(removeRun.seconds);
        // Subtracting the quit run of the same round removes start-up, loading and exit, which
        // both runs share. An add of 90 ms beside a quit of 60 ms leaves 30 ms; against a plain
        // write of 25 ms that is 1.20x, within the 1.5 allowed.
        waitAdd.push_back(addRun.seconds - quitRun.seconds);
        waitEdit.push_back(editRun.seconds - quitRun.seconds);
        waitRemove.push_back(removeRun.seconds - quitRun.seconds);
        peakAdd.push_back(addRun.peakMiB);
        peakEdit.push_back(editRun.peakMiB);
    }
    addTimeRow("start-up and exit, whole process", count, median(quit), median(wc), "(wc -l)", 6);
    // The limit is the same at all three sizes and is compared with the median before rounding, so
    // 64 MiB exactly is already too much.
    const auto memoryRow = [count](const char* figure, const std::vector<double>& peaks) {
        const double peak = median(peaks);
        addRow(figure, count, formatted("%.1f MiB", peak), "< 64 MiB", peak < 64);
    };
    memoryRow("peak memory, quit at once", peakQuit);
    memoryRow("peak memory, one add then quit", peakAdd);
    memoryRow("peak memory, one edit then quit", peakEdit);
    const double plainWrite = median(write);
    addTimeRow("wait an add adds, whole process", count, median(waitAdd), plainWrite,
               "(write + fsync)", 1.5);
    addTimeRow("wait an edit adds (first row to last)", count, median(waitEdit), plainWrite,
               "(write + fsync)", 1.5);
    addTimeRow("wait a delete adds, whole process", count, median(waitRemove), plainWrite,
               "(write + fsync)", 1.5);
}

// What the main loop does in one pass before it reads a key, and the flush the key read
// starts with.
void mainScreenPass() {
    drawMainScreen();
    flushConsole();
}

// Times the screen pass inside this process, with standard output on a pseudo-terminal for the
// whole function. For each filter it compares the first pass after a load with grep, and a second
// pass with both.
void measureKeyPasses(const Dataset& data, std::size_t count) {
    PseudoTerminalOutput terminal(80, 40);
    if (!terminal.error().empty()) {
        // Messages still reach the user while the terminal is in place, because they go to
        // standard error and only standard output is redirected.
        return failed(terminal.error().c_str(), count);
    }
    const std::vector<std::string> plain = plainLocaleEnvironment();
    WorkingDirectory here(data.loadDirectory);
    double mostKept = 0;
    for (const std::string filter : {"a", "an", "anto", "5550"}) {
        std::vector<double> first, later, grep;
        for (int round = 0; round < ROUNDS; ++round) {
            // grep searches for "an" whatever the filter is, so all four filters are held against
            // the same yardstick. The C locale spares it the cost of multibyte characters.
            const ProcessRun grepRun = runProcess({"grep", "-c", "-i", "an", CONTACTS_FILE_NAME},
                                                  data.loadDirectory, "", true, plain);
            if (!grepRun.ok) {
                return failed("grep did not run", count);
            }
            grep.push_back(grepRun.seconds);
            // A fresh start: the first filtered pass of the run comes right after the load.
            contacts.clear();
            loadContacts();
            // The unfiltered list is built before the clock starts, as it would be on screen
            // before someone types. The filter is set afterwards, so the timed pass is the first
            // one to see it.
            rebuildVisibleContacts("");
            selectedIndex = 0;
            currentPage = 0;
            searchText = filter;
            Clock::time_point start = Clock::now();
            mainScreenPass();
            first.push_back(secondsSince(start));
            // Nothing changed since the pass above, so the difference between the two is what the
            // first use of the filter costs.
            start = Clock::now();
            mainScreenPass();
            later.push_back(secondsSince(start));
            // Only this filter has the same pattern as grep. The line feed is added because grep's
            // output is compared as the raw text it printed, such as "1234\n".
            if (filter == "an" && std::to_string(visibleContacts.size()) + "\n" != grepRun.output) {
                return failed("the filter an shows another count than grep", count);
            }
            // Keeps the largest value over all filters and rounds, so the row shows the worst case
            // and not the last one.
            mostKept = std::max(mostKept, static_cast<double>(searchFilterMemoryBytes()));
        }
        const double grepTime = median(grep);
        addTimeRow("key pass '" + filter + "', the first of the run", count, median(first),
                   grepTime, "(grep -c -i an)", 0.25);
        addTimeRow("key pass '" + filter + "', a later one", count, median(later), grepTime,
                   "(grep -c -i an)", 0.25);
        // Here the yardstick is the program's own later pass: the first may take at most a quarter
        // longer, so 12 ms beside 10 ms meets the target and 13 ms does not.
        addTimeRow("  first over later, '" + filter + "'", count, median(first), median(later),
                   "(later pass)", 1.25);
    }
    // At 1,000,000 contacts the 8 bytes allow 8,000,000 in total.
    const double perContact = mostKept / static_cast<double>(count);
    addRow("memory the filter keeps, per contact", count, formatted("%.1f B", perContact), "<= 8 B",
           perContact <= 8);
    contacts.clear();
    // The shown list holds positions in the contacts, so it is rebuilt after they are cleared;
    // otherwise it would point at contacts that are gone.
    rebuildVisibleContacts("");
}

// The commands for scripts, whole process, beside grep over the same file with its output
// piped: find prints every contact it matched, lookup sieves every mobile by its last
// digits and reads those left with libphonenumber.
// And the peak memory of a find that matches every contact: what it found beyond a few
// megabytes waits in a temporary file, so the peak stays the same at every size.
void measureCommands(const Dataset& data, std::size_t count) {
    const std::vector<std::string> plain = plainLocaleEnvironment();
    std::vector<double> find, lookup, lookupInRegion, grep, peakAll;
    for (int round = 0; round < ROUNDS; ++round) {
        const ProcessRun grepRun = runProcess({"grep", "-c", "-i", "an", CONTACTS_FILE_NAME},
                                              data.loadDirectory, "", true, plain);
        if (!grepRun.ok) {
            return failed("grep did not run", count);
        }
        grep.push_back(grepRun.seconds);
        const ProcessRun findRun =
            runProcess({programPath(), "find", "an"}, data.loadDirectory, "", true);
        if (findRun.status != 0 ||
            std::to_string(lineCount(findRun.output)) + "\n" != grepRun.output) {
            return failed("find an printed another count than grep", count);
        }
        find.push_back(findRun.seconds);
        // Without a region (ZZ, whatever this machine's locale says) and in one: about one
        // mobile in 10,000 ends with 5550 and is read by libphonenumber, in the region.
        const ProcessRun lookupRun =
            runProcess({programPath(), "lookup", "--region", "ZZ", "5550"}, data.loadDirectory, "");
        if (lookupRun.status != 0 && lookupRun.status != 4) {
            return failed("lookup did not run", count);
        }
        lookup.push_back(lookupRun.seconds);
        const ProcessRun inRegionRun =
            runProcess({programPath(), "lookup", "--region", "US", "5550"}, data.loadDirectory, "");
        if (inRegionRun.status != 0 && inRegionRun.status != 4) {
            return failed("lookup in a region did not run", count);
        }
        lookupInRegion.push_back(inRegionRun.seconds);
        const ProcessRun allRun = runProcess({programPath(), "find", ""}, data.loadDirectory, "");
        if (allRun.status != 0) {
            return failed("find matching every contact did not run", count);
        }
        peakAll.push_back(allRun.peakMiB);
    }
    const double grepTime = median(grep);
    addTimeRow("command find an, whole process", count, median(find), grepTime, "(grep -c -i an)",
               1.5);
    addTimeRow("command lookup 5550, whole process", count, median(lookup), grepTime,
               "(grep -c -i an)", 1.5);
    addTimeRow("command lookup 5550 in US, whole process", count, median(lookupInRegion), grepTime,
               "(grep -c -i an)", 1.5);
    const double peak = median(peakAll);
    addRow("peak memory, find matching every contact", count, formatted("%.1f MiB", peak),
           "< 32 MiB", peak < 32);
}

// find with texts beyond ASCII, whole process, beside the same grep: the fullwidth "ＡＮ",
// which folds to "an" and so prints as many contacts as grep counts; "müller", which no
// ASCII text can hold; and "an" in the same contacts with every last name ending in "ü",
// where each contact is folded before it is searched (beside grep over that book).
void measureFoldedFind(const Dataset& data, std::size_t count) {
    std::vector<Contact> beyondAscii = data.sorted;
    for (Contact& contact : beyondAscii) {
        contact.lastName += "\xc3\xbc";
    }
    const std::string beyondDirectory =
        scratchDirectory() + "/beyond-ascii-" + std::to_string(count);
    std::error_code error;
    std::filesystem::create_directories(beyondDirectory, error);
    if (error ||
        !writeFile(beyondDirectory + "/" + CONTACTS_FILE_NAME, formatContactsText(beyondAscii))) {
        return failed("the book beyond ASCII could not be written", count);
    }
    const std::vector<std::string> plain = plainLocaleEnvironment();
    std::vector<double> grep, grepBeyond, fullwidth, umlaut, beyond;
    for (int round = 0; round < ROUNDS; ++round) {
        const ProcessRun grepRun = runProcess({"grep", "-c", "-i", "an", CONTACTS_FILE_NAME},
                                              data.loadDirectory, "", true, plain);
        const ProcessRun grepBeyondRun = runProcess({"grep", "-c", "-i", "an", CONTACTS_FILE_NAME},
                                                    beyondDirectory, "", true, plain);
        if (!grepRun.ok || !grepBeyondRun.ok) {
            return failed("grep did not run", count);
        }
        grep.push_back(grepRun.seconds);
        grepBeyond.push_back(grepBeyondRun.seconds);
        const ProcessRun fullwidthRun = runProcess(
            {programPath(), "find", "\xef\xbc\xa1\xef\xbc\xae"}, data.loadDirectory, "", true);
        if (fullwidthRun.status != 0 ||
            std::to_string(lineCount(fullwidthRun.output)) + "\n" != grepRun.output) {
            return failed("find of a fullwidth AN printed another count than grep an", count);
        }
        fullwidth.push_back(fullwidthRun.seconds);
        const ProcessRun umlautRun =
            runProcess({programPath(), "find", "m\xc3\xbcller"}, data.loadDirectory, "", true);
        if (umlautRun.status != 4 || !umlautRun.output.empty()) {
            return failed("find m\xc3\xbcller found a contact of ASCII names", count);
        }
        umlaut.push_back(umlautRun.seconds);
        const ProcessRun beyondRun =
            runProcess({programPath(), "find", "an"}, beyondDirectory, "", true);
        if (beyondRun.status != 0 ||
            std::to_string(lineCount(beyondRun.output)) + "\n" != grepBeyondRun.output) {
            return failed("find an beyond ASCII printed another count than grep", count);
        }
        beyond.push_back(beyondRun.seconds);
    }
    const double grepTime = median(grep);
    addTimeRow("command find fullwidth AN, whole process", count, median(fullwidth), grepTime,
               "(grep -c -i an)", 1.5);
    addTimeRow("command find muller with u-umlaut, whole", count, median(umlaut), grepTime,
               "(grep -c -i an)", 1.5);
    // Every contact folded: the cost of a book of other scripts, reported beside grep.
    const double beyondRatio = median(beyond) / median(grepBeyond);
    rows().push_back({"command find an, last names end in u-umlaut", count,
                      milliseconds(median(beyond)),
                      milliseconds(median(grepBeyond)) + " (grep, that book)",
                      formatted("%.2fx", beyondRatio), "reported", true});
    std::filesystem::remove_all(beyondDirectory, error);
}

// Fewer rounds for import and export: each round of the 1,000,000 sizes moves hundreds of
// megabytes.
constexpr int EXCHANGE_ROUNDS = 3;

// Collects in one string the pieces the writer hands over. It serves both to make the import file
// and to give the exact bytes an export must produce.
std::string vcardOf(const std::vector<Contact>& list, ExportFormat format) {
    std::string text;
    writeContactsExchange(list, format, [&text](std::string_view bytes) {
        text.append(bytes);
        return true;
    });
    return text;
}

// The file imported at `count`: vCard 3.0 cards of contacts other than the book's, made
// once per size.
const std::string& importFile(std::size_t count) {
    static std::vector<std::pair<std::size_t, std::string>> made;
    for (const auto& [size, path] : made) {
        if (size == count) {
            return path;
        }
    }
    const std::string path = scratchDirectory() + "/import-" + std::to_string(count) + ".vcf";
    writeFile(path, vcardOf(generateContacts(count, 0x1f0 + count), ExportFormat::Vcard3));
    made.emplace_back(count, path);
    return made.back().second;
}

// import of a vCard 3.0 file, whole process, into an empty book and into the 1,000,000
// book, beside reading the file and counting its line feeds; its peak memory against the
// file's size, the book's own peak (about 60 MiB at 1,000,000) and 64 MiB more.
void measureImport(std::size_t count) {
    // The file is made here, before a clock runs; later calls with the same size get the path back
    // without writing it again.
    const std::string& cards = importFile(count);
    struct stat info {};
    if (::stat(cards.c_str(), &info) != 0) {
        return failed("the import file was not written", count);
    }
    const double fileMiB = static_cast<double>(info.st_size) / (1 << 20);
    const Dataset& large = dataset(LARGE);
    const std::string empty = scratchDirectory() + "/import-empty-" + std::to_string(count);
    const std::string full = scratchDirectory() + "/import-full-" + std::to_string(count);
    ::mkdir(empty.c_str(), 0700);
    ::mkdir(full.c_str(), 0700);
    std::vector<double> intoEmpty, intoFull, yardstick, peakEmpty, peakFull;
    std::string after;
    for (int round = 0; round < EXCHANGE_ROUNDS; ++round) {
        long long lines = 0;
        yardstick.push_back(readAndCountLines(cards, lines));
        ::unlink((empty + "/" + CONTACTS_FILE_NAME).c_str());
        // The contacts file was just removed, so the import starts without a book, and the
        // resulting line count must be exactly the number of cards.
        const ProcessRun emptyRun = runProcess({programPath(), "import", cards}, empty, "");
        if (emptyRun.status != 0 || !readFile(empty + "/" + CONTACTS_FILE_NAME, after) ||
            lineCount(after) != static_cast<long long>(count)) {
            return failed("import into an empty book did not add every card", count);
        }
        // The previous round's import made this book larger, so it is written anew each time and
        // synced before the timed run.
        if (!restoreFile(full + "/" + CONTACTS_FILE_NAME, large.fileText)) {
            return failed("cannot write the 1,000,000 book", count);
        }
        const ProcessRun fullRun = runProcess({programPath(), "import", cards}, full, "");
        // With 100,000 cards the file must end up with 1,100,000 lines, so a card dropped or
        // merged into an existing contact fails the round.
        if (fullRun.status != 0 || !readFile(full + "/" + CONTACTS_FILE_NAME, after) ||
            lineCount(after) != static_cast<long long>(LARGE + count)) {
            return failed("import into the 1,000,000 book did not add every card", count);
        }
        intoEmpty.push_back(emptyRun.seconds);
        intoFull.push_back(fullRun.seconds);
        peakEmpty.push_back(emptyRun.peakMiB);
        peakFull.push_back(fullRun.peakMiB);
    }
    const double readTime = median(yardstick);
    addTimeRow("import vCard 3.0 into an empty book", count, median(intoEmpty), readTime,
               "(read + memchr count)", 4);
    addTimeRow("import vCard 3.0 into the 1M book", count, median(intoFull), readTime,
               "(read + memchr count)", 4);
    // A file of 100 MiB gives a limit of 224 MiB. The empty book gets the same limit as the full
    // one, although it has no large list to hold.
    const double limit = fileMiB + 60 + 64;
    const auto memoryRow = [count, limit](const char* figure, double peak) {
        addRow(figure, count, formatted("%.1f MiB", peak), "< " + formatted("%.0f MiB", limit),
               peak < limit);
    };
    memoryRow("peak memory, import into an empty book", median(peakEmpty));
    memoryRow("peak memory, import into the 1M book", median(peakFull));
    addRow("  the imported file's size", count, formatted("%.1f MiB", fileMiB), "reported", true);
}

// export --output of the book as vCard 3.0, whole process, beside one write of as many
// bytes and fsync in a fresh file beside it.
void measureExport(const Dataset& data, std::size_t count) {
    const std::string directory = scratchDirectory() + "/export-" + std::to_string(count);
    ::mkdir(directory.c_str(), 0700);
    const std::string output = directory + "/out.vcf";
    std::vector<double> exported, written;
    std::string bytes;
    for (int round = 0; round < EXCHANGE_ROUNDS; ++round) {
        const ProcessRun run =
            runProcess({programPath(), "export", "--output", output}, data.loadDirectory, "");
        if (run.status != 0 || !readFile(output, bytes) ||
            bytes != vcardOf(data.sorted, ExportFormat::Vcard3)) {
            return failed("export --output wrote other bytes", count);
        }
        const double plain = writeFreshAndSync(directory + "/fresh-beside.vcf", bytes);
        if (plain < 0) {
            return failed("the plain write failed", count);
        }
        exported.push_back(run.seconds);
        written.push_back(plain);
    }
    addTimeRow("export --output vCard 3.0, whole process", count, median(exported), median(written),
               "(write + fsync)", 3);
}

// Reading a CSV file whose header holds 400,000 numbered phones, beside one of 100,000,
// in-process, the two interleaved: four times the width within five times the time. The
// file holds one contact.
void measureCsvHeader() {
    const std::string narrow = csvWithPhoneColumns(CSV_NARROW_COLUMNS);
    const std::string wide = csvWithPhoneColumns(CSV_WIDE_COLUMNS);
    std::vector<double> narrowTimes, wideTimes;
    for (int round = 0; round < ROUNDS; ++round) {
        narrowTimes.push_back(csvReadSeconds(narrow));
        wideTimes.push_back(csvReadSeconds(wide));
        if (narrowTimes.back() < 0 || wideTimes.back() < 0) {
            return failed("the CSV file's one contact was not read", 1);
        }
    }
    addRow("read a CSV header of 100,000 phone columns", 1, milliseconds(median(narrowTimes)),
           "reported", true);
    addTimeRow("read a CSV header of 400,000 phone columns", 1, median(wideTimes),
               median(narrowTimes), "(100,000 columns)", 5);
    rows().back().judgedAtAnyCount = true;
}

// abook's own conversion of the same cards into its book (written to standard output, which
// the runner reads), for scale.
void measureAbook(std::size_t count) {
    // A missing program is no failure: the row is marked as reported, so it does not affect the
    // verdicts.
    if (::access("/usr/bin/abook", X_OK) != 0) {
        return addRow("abook --convert (not installed)", count, "-", "reported", true);
    }
    const std::string home = scratchDirectory() + "/abook-home";
    ::mkdir(home.c_str(), 0700);
    std::vector<std::string> environment;
    // The inherited HOME is dropped and replaced by a scratch directory, so that the name occurs
    // once and the conversion does not work in the user's own home.
    for (const std::string& entry : plainLocaleEnvironment()) {
        if (!entry.starts_with("HOME=")) {
            environment.push_back(entry);
        }
    }
    environment.push_back("HOME=" + home);
    std::vector<double> times;
    for (int round = 0; round < EXCHANGE_ROUNDS; ++round) {
        const ProcessRun run = runProcess({"/usr/bin/abook", "--convert", "--informat", "vcard",
                                           "--infile", importFile(count), "--outformat", "abook"},
                                          home, "", false, environment);
        // The output is read by the runner but not kept, so this checks that the conversion ended
        // well and not what it wrote.
        if (run.status != 0) {
            return failed("abook --convert did not run", count);
        }
        times.push_back(run.seconds);
    }
    addRow("abook --convert of the same cards, for scale", count, milliseconds(median(times)),
           "reported", true);
}

// The sync of 10,000 contacts with a folder of their cards, whole process: with nothing
// changed beside `ls -l` of the folder; what 100 cards changed by another program add to it,
// beside the work those changes need (the listing and the reading of the link a sync does
// whatever changed, and `ls -l` is their yardstick); and the first link into an empty folder
// against 2 seconds.
void measureSync() {
    const SyncFigures figures = measureSyncFigures();
    if (!figures.failure.empty()) {
        return failed(figures.failure.c_str(), SYNC_CONTACTS);
    }
    addTimeRow("sync, nothing changed, whole process", SYNC_CONTACTS, median(figures.unchanged),
               median(figures.listing), "(ls -l VDIR > /dev/null)", 3);
    rows().back().judgedAtAnyCount = true;
    addRow("sync, 100 cards changed, whole process", SYNC_CONTACTS,
           milliseconds(median(figures.changed)), "reported", true);
    // What the changes add to a sync, beside what they cannot do without, as the waits of the
    // whole-process edits above are judged.
    addTimeRow("wait 100 changed cards add to a sync", SYNC_CONTACTS, median(figures.changedWait),
               median(figures.changedYardstick), "(read 100 + write + fsync)", 3);
    rows().back().judgedAtAnyCount = true;
    addTimeRow("  the same beside replacing book and link", SYNC_CONTACTS,
               median(figures.changedWait), median(figures.bothReplaced),
               "(read 100, book, link durably)", 3);
    rows().back().target = "reported";
    const double firstLink = median(figures.firstLink);
    addRow("sync, first link into an empty folder", SYNC_CONTACTS, milliseconds(firstLink),
           "<= 2 s", firstLink <= 2);
    rows().back().judgedAtAnyCount = true;
}

}  // namespace

void printTargetFigures(std::FILE* out, TargetFigures which) {
    if (which == TargetFigures::All) {
        for (const std::size_t count : {SMALL, MEDIUM, LARGE}) {
            const Dataset& data = dataset(count);
            measureLoad(data, count);
            measureWholeProcess(data, count);
            measureKeyPasses(data, count);
            measureCommands(data, count);
            measureFoldedFind(data, count);
            measureImport(count);
            measureExport(data, count);
            if (count == MEDIUM) {
                measureAbook(count);
            }
        }
        measureCsvHeader();
    }
    measureSync();
    // Grouped by figure, the three sizes together, so the growth shows.
    std::vector<std::string> order;
    for (const Row& row : rows()) {
        if (std::find(order.begin(), order.end(), row.figure) == order.end()) {
            order.push_back(row.figure);
        }
    }
    std::fprintf(out, "\nTargets (medians of %d interleaved rounds)\n", ROUNDS);
    std::fprintf(out, "| %-44s | %9s | %10s | %-30s | %7s | %-9s | %-6s |\n", "figure", "contacts",
                 "measured", "yardstick", "ratio", "target", "");
    std::fprintf(out, "|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
                 std::string(11, '-').c_str(), std::string(12, '-').c_str(),
                 std::string(32, '-').c_str(), std::string(9, '-').c_str(),
                 std::string(11, '-').c_str(), std::string(8, '-').c_str());
    for (const std::string& figure : order) {
        for (const Row& row : rows()) {
            if (row.figure != figure) {
                continue;
            }
            const bool judged =
                row.target != "reported" && (row.count == LARGE || row.judgedAtAnyCount);
            std::fprintf(out, "| %-44s | %9zu | %10s | %-30s | %7s | %-9s | %-6s |\n",
                         row.figure.c_str(), row.count, row.measured.c_str(), row.yardstick.c_str(),
                         row.ratio.c_str(), row.target.c_str(),
                         !judged   ? ""
                         : row.met ? "met"
                                   : "MISSED");
        }
    }
    std::fprintf(out,
                 "Targets are judged at 1,000,000 contacts (the CSV header at its width, the sync "
                 "at its 10,000, in %d rounds, the first link in %d); the smaller lists show the "
                 "growth.\n",
                 SYNC_ROUNDS, SYNC_FIRST_LINK_ROUNDS);
    std::fflush(out);
}

}  // namespace bench
