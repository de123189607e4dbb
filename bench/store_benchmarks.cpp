// Load, save and sort of the contact store, each beside the plainest way to do the same
// input or output: counting the file's lines with memchr, and one write and fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench_support.h"
#include "benchmarks.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/link_file.h"

namespace bench {

namespace {

// Lines without an id in the file for the load that draws fresh ids; kept small, since the
// cost grows faster than the count.
constexpr std::size_t WITHOUT_IDS = 20'000;

// One open, one write of all the bytes, fsync, close.
bool writeAndSync(const std::string& path, const std::string& bytes) {
    // Truncating makes each round write the whole file again from empty, over the same path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // There is no second try: a short write counts as a failure, because the yardstick is to be
    // one single write.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // The fsync and the close run even when the write fell short, so the descriptor is closed on
    // every path after the open.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return written == static_cast<ssize_t>(bytes.size()) && synced && closed;
}

void setRatioCounter(benchmark::State& state, const char* name, double mine, double base) {
    // A median that was not recorded is negative, so the counter is left out when the yardstick
    // did not run.
    if (mine > 0 && base > 0) {
        state.counters[name] = mine / base;
    }
}

void lineCountBenchmark(benchmark::State& state, std::size_t count) {
    const Dataset& data = dataset(count);
    // The same file that loadBenchmark reads, so that the ratio compares two ways of going through
    // the same bytes.
    const std::string path = data.loadDirectory + "/" + CONTACTS_FILE_NAME;
    std::vector<double> seconds;
    long long lines = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        lines = countLines(path);
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    // The file holds one line per contact, so the line feeds must equal the count. An unreadable
    // file gives -1 and is caught here too.
    if (lines != static_cast<long long>(count)) {
        state.SkipWithError("the line count differs from the number of contacts");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.fileText.size()));
    // Kept under "linecount", not under the registered name linecount_memchr; loadBenchmark and
    // the closing summary ask for this key.
    recordSeconds(sizeKey("linecount", count), std::move(seconds));
}

// Times loadContacts as start-up runs it: into an empty list that owns no memory yet.
std::vector<double> timeStartupLoads(benchmark::State& state) {
    std::vector<double> seconds;
    for (auto _ : state) {
        // Clearing comes before the clock starts, so letting go of the previous round's contacts
        // is not timed. After the last round the loaded list stays in place for the caller to
        // check.
        contacts.clear();
        const Clock::time_point start = Clock::now();
        loadContacts();
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    return seconds;
}

void loadBenchmark(benchmark::State& state, std::size_t count) {
    const Dataset& data = dataset(count);
    // loadContacts takes no path, so the directory must be entered before the loads. The object
    // has to live until they are done.
    WorkingDirectory here(data.loadDirectory);
    if (!here.ok()) {
        state.SkipWithError("cannot enter the load directory");
        return;
    }
    std::vector<double> seconds = timeStartupLoads(state);
    // The last load is compared with the whole list, order included, before any time is recorded.
    if (contacts != data.sorted) {
        state.SkipWithError("the loaded contacts differ from the ones written to the file");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.fileText.size()));
    // Taken before the vector is moved into recordSeconds on the next line.
    const double own = median(seconds);
    recordSeconds(sizeKey("load", count), std::move(seconds));
    setRatioCounter(state, "x_linecount", own, medianSeconds(sizeKey("linecount", count)));
}

// A hand-made file whose lines have no number in front: each such contact gets a fresh id
// that no other contact has.
void loadWithoutIdsBenchmark(benchmark::State& state, std::size_t count) {
    const std::vector<Contact> list = generateContacts(count, count);
    std::string text;
    for (const Contact& contact : list) {
        // The "x" stands where the number would be, as in "x|Ann|Lee|5550101234".
        text += "x|" + contact.firstName + "|" + contact.lastName + "|" + contact.mobile + "\r\n";
    }
    const std::string directory = scratchDirectory() + "/load-without-ids-" + std::to_string(count);
    // The error is not looked at, because a directory that could not be made shows up when the
    // file is written into it.
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    if (!writeFile(directory + "/" + CONTACTS_FILE_NAME, text)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    WorkingDirectory here(directory);
    if (!here.ok()) {
        state.SkipWithError("cannot enter the directory");
        return;
    }
    std::vector<double> seconds = timeStartupLoads(state);
    std::vector<std::int32_t> ids;
    for (const Contact& contact : contacts) {
        ids.push_back(contact.id);
    }
    // Sorting puts equal ids side by side, so one pass over neighbours finds any repeat: 7, 3, 7
    // becomes 3, 7, 7. The size is compared as well, since a lost line would leave no repeat
    // behind.
    std::sort(ids.begin(), ids.end());
    if (contacts.size() != count || std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
        state.SkipWithError("the contacts did not all get ids of their own");
        return;
    }
    recordSeconds(sizeKey("load_without_ids", count), std::move(seconds));
}

void plainWriteBenchmark(benchmark::State& state, std::size_t count) {
    const Dataset& data = dataset(count);
    // Written in the directory that saveBenchmark saves into, so both are timed on the same file
    // system.
    const std::string path = data.saveDirectory + "/plain-write.txt";
    std::vector<double> seconds;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool written = writeAndSync(path, data.fileText);
        const double elapsed = secondsSince(start);
        if (!written) {
            state.SkipWithError("the plain write failed");
            // Leaves the loop and not the function, so that the file is still removed below.
            break;
        }
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.fileText.size()));
    recordSeconds(sizeKey("write", count), std::move(seconds));
}

void saveBenchmark(benchmark::State& state, std::size_t count) {
    const Dataset& data = dataset(count);
    WorkingDirectory here(data.saveDirectory);
    if (!here.ok()) {
        state.SkipWithError("cannot enter the save directory");
        return;
    }
    // The list is put in place directly and not through the store's own functions, so the change
    // is announced by the call after it. Both happen once, outside the clock.
    contacts = ContactTable::fromList(data.sorted);
    markContactsChanged();
    std::vector<double> seconds;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        saveContacts();
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    std::string written;
    // The name is relative and is found in the save directory because the WorkingDirectory object
    // is still alive. The file must match the expected text byte for byte.
    if (!readFile(CONTACTS_FILE_NAME, written) || written != data.fileText) {
        state.SkipWithError("the saved file differs from the contacts' own text");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.fileText.size()));
    const double own = median(seconds);
    recordSeconds(sizeKey("save", count), std::move(seconds));
    // The plain write of the same size is registered just before this benchmark, so its median is
    // normally there by now.
    setRatioCounter(state, "x_write_fsync", own, medianSeconds(sizeKey("write", count)));
}

void sortBenchmark(benchmark::State& state, std::size_t count) {
    const Dataset& data = dataset(count);
    std::vector<double> seconds;
    for (auto _ : state) {
        // Each round starts again from the shuffled list, since the round before left the contacts
        // sorted and a second sort would time ordered input. The copying stays outside the clock.
        contacts = ContactTable::fromList(data.shuffled);
        markContactsChanged();
        const Clock::time_point start = Clock::now();
        sortContacts();
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    // The order a stable sort by first name gives, names compared as unsigned bytes.
    std::vector<Contact> expected = data.shuffled;
    // Contacts with the same first name must keep their shuffled order: "Ann Zed" ahead of "Ann
    // Bell" stays ahead. A sort that mixed them would fail the comparison below.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Contact& a, const Contact& b) { return a.firstName < b.firstName; });
    if (contacts != expected) {
        state.SkipWithError("the sorted list is not the stable order by first name");
        return;
    }
    // Counted in contacts and not in bytes, as no file is read or written here.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    recordSeconds(sizeKey("sort", count), std::move(seconds));
}

// The link of a book of `count` contacts to their cards, as a first sync leaves it: a UUID
// and its file name per card, the contact's texts and the file's identity.
BookLink linkOf(std::size_t count) {
    BookLink link;
    link.folder = "/home/someone/.contacts/phone";
    const std::vector<Contact> list = generateContacts(count, 0x11f + count);
    for (std::size_t i = 0; i < list.size(); ++i) {
        char uid[40];
        std::snprintf(uid, sizeof uid, "%08zx-4c1d-4a5e-9b7f-%012zx", i * 2654435761u, i);
        LinkedCard card;
        card.id = list[i].id;
        card.uid = uid;
        card.fileName = card.uid + ".vcf";
        card.agreed = {list[i].firstName, list[i].lastName, list[i].mobile};
        card.modifiedSeconds = 1'799'000'000 + static_cast<std::int64_t>(i);
        // The remainder keeps the value below one full second whatever the count. Card 3 gets
        // 23,757.
        card.modifiedNanoseconds = static_cast<std::int64_t>(i * 7919 % 1'000'000'000);
        card.inode = 11'000'000 + i;
        // The sizes run from 150 to 169 and start over every 20 cards, so card 25 gets 155.
        card.size = 150 + i % 20;
        // The product wraps around in 64 bits, which is well defined for unsigned numbers. Adding
        // 1 keeps the first card's hash from being 0.
        card.hash = 0x9E3779B97F4A7C15ull * (i + 1);
        link.cards.push_back(std::move(card));
    }
    return link;
}

void linkEncodeBenchmark(benchmark::State& state, std::size_t count) {
    // Built once before the rounds, so that only the encoding is timed.
    const BookLink link = linkOf(count);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::string encoded = encodeBookLink(link);
        // The elapsed time is read while the encoded text still exists, so freeing it is not part
        // of the figure. Nothing is passed to recordSeconds, so the time shows in the benchmark's
        // own report and not in the summary.
        state.SetIterationTime(secondsSince(start));
        bytes = encoded.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void linkDecodeBenchmark(benchmark::State& state, std::size_t count) {
    const BookLink link = linkOf(count);
    const std::string encoded = encodeBookLink(link);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const LinkDecoding decoding = decodeBookLink(encoded);
        state.SetIterationTime(secondsSince(start));
        // Checked in every round, after the clock has been read. The flag and the number of cards
        // are compared, not the cards' contents.
        if (decoding.damaged || decoding.link.cards.size() != count) {
            state.SkipWithError("the link did not read back whole");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}

// Few iterations for the big lists, so that the whole run stays short.
}  // namespace

void registerStoreBenchmarks() {
    // Within each size the line count comes first, because loadBenchmark divides by its median.
    for (const std::size_t count : {SMALL, MEDIUM, LARGE}) {
        sized(benchmark::RegisterBenchmark(sizeKey("linecount_memchr", count).c_str(),
                                           lineCountBenchmark, count),
              count);
        sized(benchmark::RegisterBenchmark(sizeKey("loadContacts", count).c_str(), loadBenchmark,
                                           count),
              count);
    }
    // Each size gets three rounds, set here and not by sized, because the cost of drawing ids
    // grows faster than the count.
    for (const std::size_t count : {SMALL, WITHOUT_IDS}) {
        benchmark::RegisterBenchmark(sizeKey("loadContacts_lines_without_id", count).c_str(),
                                     loadWithoutIdsBenchmark, count)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    // The plain write goes ahead of the save for the same reason: it is the base of the
    // x_write_fsync counter.
    for (const std::size_t count : {SMALL, MEDIUM, LARGE}) {
        sized(benchmark::RegisterBenchmark(sizeKey("write_fsync", count).c_str(),
                                           plainWriteBenchmark, count),
              count);
        sized(benchmark::RegisterBenchmark(sizeKey("saveContacts", count).c_str(), saveBenchmark,
                                           count),
              count);
    }
    // The sort has no yardstick, so its place among the groups does not matter to a ratio.
    for (const std::size_t count : {SMALL, MEDIUM, LARGE}) {
        sized(benchmark::RegisterBenchmark(sizeKey("sortContacts_shuffled", count).c_str(),
                                           sortBenchmark, count),
              count);
    }
    // The link file a sync reads at every run and writes after every change, at the sync
    // figures' size.
    sized(benchmark::RegisterBenchmark(sizeKey("encodeBookLink", SYNC_CONTACTS).c_str(),
                                       linkEncodeBenchmark, SYNC_CONTACTS),
          SYNC_CONTACTS);
    // Decoding gets a benchmark apart from encoding, so a slowdown in one direction is not hidden
    // by the other.
    sized(benchmark::RegisterBenchmark(sizeKey("decodeBookLink", SYNC_CONTACTS).c_str(),
                                       linkDecodeBenchmark, SYNC_CONTACTS),
          SYNC_CONTACTS);
}

}  // namespace bench
