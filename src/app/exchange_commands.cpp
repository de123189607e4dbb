#include "app/exchange_commands.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_output.h"
#include "app/program_process.h"
#include "app/seen_contacts.h"
#include "exchange/contacts_import.h"
#include "store/book_reading.h"
#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/durable_file.h"
#include "store/file_messages.h"
#include "store/file_system.h"
#include "store/worker_threads.h"

namespace {

// ---- import ----

std::string shownName(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

// Reads one input and adds its contacts at the end of `into` (with id 0), after its size
// to `sized`: a regular file (never a directory, a FIFO or a device, which could wait for
// ever or never end) a piece at a time, or standard input for "-". Empty when it worked,
// else why not.
std::string readInput(const std::string& file, const std::function<void(std::size_t)>& sized,
                      ContactTable& into, ImportReport& report) {
    if (file == "-") {
        std::string bytes;
        std::string why;
        if (!readStandardInput(bytes, why)) {
            return why.empty() ? "it could not be read" : why;
        }
        sized(bytes.size());
        report = readContactsExchange(bytes, addedTo(into));
        return {};
    }
    bool read = true;
    // A large vCard file is read in parts side by side, one a processor.
    const bool opened = readFileInPieces(file, [&](const PieceReader&, const RangeReader& readAt,
                                                   std::uint64_t size) {
        sized(static_cast<std::size_t>(size));
        read = readContactsExchangeInPartsInto(readAt, size, processorsAvailable(), into, report);
    });
    if (!opened || !read) {
        // In words that tell a directory from a missing file on every system; the system's
        // own reason where those words have nothing better.
        const std::string words = whyUnreadable(file);
        const std::string reason = lastFileError().reason;
        return words != "it could not be read" || reason.empty() ? words : reason;
    }
    return {};
}

std::string countOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the import did with one file, as lines for standard error.
std::string reportLines(const std::string& name, const ImportReport& report, std::size_t added,
                        std::size_t alreadyThere) {
    std::string lines = "contactbook: " + name + ": " + std::to_string(added) + " added, " +
                        std::to_string(alreadyThere) + " already there, " +
                        std::to_string(report.unusable.size()) + " unusable\n";
    for (const UnusableEntry& entry : report.unusable) {
        lines += "contactbook: " + name + ":" + std::to_string(entry.line) +
                 ": unusable: " + entry.reason + "\n";
    }
    if (report.cardsSkipped > 0) {
        lines += "contactbook: " + name + ": " +
                 countOf(report.cardsSkipped, "group or nested card", "group or nested cards") +
                 " skipped\n";
    }
    std::vector<std::string> changes;
    if (report.missingFields > 0) {
        changes.push_back(countOf(report.missingFields, "missing field", "missing fields") +
                          " stored as \"-\"");
    }
    if (report.barsReplaced > 0) {
        changes.push_back(countOf(report.barsReplaced, "field", "fields") +
                          " with \"|\" changed to \"/\"");
    }
    if (report.lineEndsReplaced > 0) {
        changes.push_back(countOf(report.lineEndsReplaced, "field", "fields") +
                          " with line ends changed to blanks");
    }
    if (!changes.empty()) {
        lines += "contactbook: " + name + ": changed to fit the book: ";
        for (std::size_t i = 0; i < changes.size(); ++i) {
            lines += (i == 0 ? "" : ", ") + changes[i];
        }
        lines += "\n";
    }
    return lines;
}

int importFailed(const std::string& name, const std::string& why) {
    std::fprintf(stderr,
                 "contactbook: %s: %s\ncontactbook: nothing was imported; the book is as it "
                 "was\n",
                 name.c_str(), why.c_str());
    return FILE_ERROR_EXIT_STATUS;
}

}  // namespace

int runImportCommand(const ProgramRequest& request) {
    prepareCommandOutput();
    const std::string path = contactsFilePath();
    // The book first, so that what the files give is checked against what it holds; a
    // missing book is not made unless there is something to add.
    if (request.dryRun || nothingAtPath(path)) {
        if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
            return reportUnreadableBook(path);
        }
    } else {
        loadContacts();  // the failure exit when it cannot be read
    }
    // The new contacts are kept compactly, in the table's own form, until the last file is
    // read; each file is read a piece at a time, so that its size costs no memory.
    ContactTable adds;
    // What each file gave, told once the contacts met already are known.
    struct FileRead {
        std::string name;
        ImportReport read;
        std::size_t firstAdd = 0;
        std::size_t endAdd = 0;
    };
    std::vector<FileRead> filesRead;
    // The ids of the new contacts are drawn on a thread of their own while the files are
    // read, for as many as their sizes usually hold (a card of a name and a number takes
    // some 150 bytes); more are drawn at the end when that was too few.
    std::vector<std::int32_t> idsDrawn;
    std::size_t idsExpected = 0;
    std::optional<TaskThreads> drawing;
    const auto idsWaitedFor = [&drawing]() {
        if (drawing) {
            drawing->waitFor(0);
            drawing.reset();
        }
    };
    for (const std::string& file : request.files) {
        FileRead done{shownName(file), {}, adds.size(), 0};
        // Room made for as many contacts as the input could hold (a card takes some 30 bytes
        // at the least) and for texts as long as it: memory asked for but never written
        // costs nothing, where growing by copies would touch it twice.
        const auto sized = [&](std::size_t size) {
            adds.reserve(adds.size() + size / 30 + 1);
            adds.reserveTexts(size);
            if (request.dryRun) {
                return;
            }
            idsWaitedFor();
            idsExpected += size / 128;
            drawing.emplace(1,
                            [&idsDrawn, idsExpected, seed = seedForAnotherThread()](std::size_t) {
                                seedThisThread(seed);
                                idsDrawn = drawUnusedContactIds(idsExpected, std::move(idsDrawn));
                            });
        };
        const std::string why = readInput(file, sized, adds, done.read);
        if (!why.empty()) {
            return importFailed(done.name, why);
        }
        if (done.read.refused) {
            return importFailed(done.name, done.read.refusal);
        }
        done.endAdd = adds.size();
        filesRead.push_back(std::move(done));
    }
    // A contact the book or an earlier file holds already is not added again.
    constexpr std::size_t MOST_CHECKING_THREADS = 8;
    const std::size_t checkingThreads = std::min(processorsAvailable(), MOST_CHECKING_THREADS);
    const std::vector<std::uint32_t> duplicates =
        contactsMetAlready(contacts, adds, checkingThreads);
    // Per file: how many of its contacts are there already, and where its contacts end among
    // those left to add.
    std::vector<std::size_t> alreadyThere;
    std::vector<std::size_t> endLeft;
    for (const FileRead& done : filesRead) {
        const auto before = [&duplicates](std::size_t position) {
            return static_cast<std::size_t>(
                std::lower_bound(duplicates.begin(), duplicates.end(), position) -
                duplicates.begin());
        };
        alreadyThere.push_back(before(done.endAdd) - before(done.firstAdd));
        endLeft.push_back(done.endAdd - before(done.endAdd));
    }
    const auto report = [&filesRead, &alreadyThere] {
        std::string lines;
        for (std::size_t f = 0; f < filesRead.size(); ++f) {
            const FileRead& done = filesRead[f];
            lines += reportLines(done.name, done.read, done.read.contactsRead - alreadyThere[f],
                                 alreadyThere[f]);
        }
        return lines;
    };
    if (request.dryRun) {
        std::fputs(report().c_str(), stderr);
        std::fputs("contactbook: --dry-run: the book is not changed\n", stderr);
        printStoreNotices();
        return 0;
    }
    if (adds.size() > duplicates.size()) {
        adds.eraseEach(duplicates);
        idsWaitedFor();
        const std::vector<std::int32_t> ids =
            drawUnusedContactIds(adds.size(), std::move(idsDrawn));
        for (std::size_t i = 0; i < adds.size(); ++i) {
            adds.setId(i, ids[i]);
        }
        // One lock, one look at the file, one replacement: all of them or, on a failure
        // (the failure exit), none. A book another program changed since it was read (an
        // import of the same file at the same time, say) is checked again as it now is, so
        // that what it holds by then is not added twice, and the report says so.
        saveAddedContacts(std::move(adds), [&](ContactTable& left) {
            const std::vector<std::uint32_t> metNow =
                contactsMetAlready(contacts, left, checkingThreads);
            std::size_t file = 0;
            for (const std::uint32_t position : metNow) {
                while (position >= endLeft[file]) {
                    ++file;
                }
                ++alreadyThere[file];
            }
            left.eraseEach(metNow);
        });
    }
    std::fputs(report().c_str(), stderr);
    printStoreNotices();
    return 0;
}

// ---- export ----

namespace {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

}  // namespace

bool outputIsTheBook(const std::string& output, const std::string& bookPath) {
    if (sameFile(identityOf(output), identityOf(bookPath))) {
        return true;
    }
    // Windows takes "\" as a separator too; a POSIX name with one is rare enough to be
    // judged by the same rule, which at worst refuses a file named like the book.
    const std::size_t cut = output.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? output : output.substr(cut + 1);
    if (!equalIgnoringAsciiCase(name, CONTACTS_FILE_NAME)) {
        return false;
    }
    std::string directory = cut == std::string::npos ? "." : output.substr(0, cut);
    if (directory.empty()) {
        directory = output.substr(0, 1);  // the root
    }
    return sameFile(identityOf(directory), identityOf(".")) ||
           absolutePath(directory) == absolutePath(".");
}

int runExportCommand(const ProgramRequest& request) {
    const bool toStandardOutput = request.outputPath.empty();
    // Also before any file is opened: a closed standard output is held by the null device.
    if (!prepareCommandOutput() && toStandardOutput) {
        reportOutputFailure("it is closed");
        return FILE_ERROR_EXIT_STATUS;
    }
    const std::string path = contactsFilePath();
    if (!toStandardOutput && outputIsTheBook(request.outputPath, path)) {
        std::fprintf(stderr,
                     "contactbook: %s: that is the book itself; export writes to another "
                     "file\n",
                     request.outputPath.c_str());
        return FILE_ERROR_EXIT_STATUS;
    }
    if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
        return reportUnreadableBook(path);
    }
    if (toStandardOutput) {
        StandardOutput out;
        writeContactsExchange(contacts, request.exportFormat,
                              [&out](std::string_view bytes) { return out.add(bytes); });
        if (!out.finish()) {
            reportOutputFailure(out.failure());
            return FILE_ERROR_EXIT_STATUS;
        }
        printStoreNotices();
        return 0;
    }
    Replacement written;
    {
        // Two exports to one file never mix their temporaries. The file is replaced by a
        // rename whatever it is (one with other names, one of another user): whoever reads
        // it next finds it whole, old or new, and no journal is needed.
        const FileChangeLock lock(request.outputPath, true);
        written = replaceFileDurably(
            request.outputPath,
            [&request](const ByteSink& sink) {
                return writeContactsExchange(contacts, request.exportFormat, sink);
            },
            Replacing::AlwaysByRename);
    }
    if (!written.inPlace) {
        const FileError& error = lastFileError();
        std::fprintf(stderr, "contactbook: %s: %s\n", request.outputPath.c_str(),
                     error.reason.empty() ? "it could not be written" : error.reason.c_str());
        return FILE_ERROR_EXIT_STATUS;
    }
    if (!written.durable) {
        std::fprintf(stderr, "contactbook: %s is written, but it may not survive a power cut: %s\n",
                     request.outputPath.c_str(), lastFileError().reason.c_str());
        return CHANGE_SAVED_EXIT_STATUS;
    }
    printStoreNotices();
    return 0;
}
