#include "app/exchange_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_output.h"
#include "app/phone_region.h"
#include "app/program_process.h"
#include "exchange/contacts_import.h"
#include "store/ascii_text.h"
#include "store/book_reading.h"
#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/link_file.h"
#include "system/durable_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/folder_files.h"
#include "system/path_facts.h"

namespace {

// ---- import ----

std::string shownName(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

// The book first, so that what the files give is checked against what it holds; a missing
// book is not made unless there is something to add. False when it cannot be read; a book
// to be changed is loaded as the screens load it, with the failure exit.
bool bookRead(const std::string& path, bool dryRun) {
    if (dryRun || nothingAtPath(path)) {
        return readBookWithoutCreating(path, contacts) != BookReading::Failed;
    }
    loadContacts();
    return true;
}

// The ids of the new contacts are drawn while the files are read, for as many as an input
// of `bytes` usually holds (a card of a name and a number takes some 150 bytes); none for
// a dry run, which adds nothing.
void drawIdsAhead(IdsDrawnAhead* ids, std::uint64_t bytes) {
    if (ids != nullptr) {
        ids->drawMore(static_cast<std::size_t>(bytes / 128));
    }
}

// Why a file could not be read, in words that tell a directory from a missing file on
// every system; the system's own reason where those words have nothing better.
std::string whyFileUnread(const std::string& file) {
    const std::string words = whyUnreadable(file);
    const std::string reason = lastFileError().reason;
    return words != "it could not be read" || reason.empty() ? words : reason;
}

// The input `file` names: standard input for "-", read to its end and handed over whole,
// else a regular file (never a directory, a FIFO or a device, which could wait for ever or
// never end), handed over to be read from any offset, a piece at a time.
InputOpener inputOf(const std::string& file, IdsDrawnAhead* ids) {
    if (file == "-") {
        return [ids](const InputReader& read) -> std::string {
            std::string bytes;
            std::string why;
            if (!readStandardInput(bytes, why)) {
                return why.empty() ? "it could not be read" : why;
            }
            drawIdsAhead(ids, bytes.size());
            return read({bytes, {}, 0}) ? "" : "it could not be read";
        };
    }
    return [file, ids](const InputReader& read) -> std::string {
        bool worked = true;
        const bool opened = readFileInPieces(
            file, [&](const PieceReader&, const RangeReader& readAt, std::uint64_t size) {
                drawIdsAhead(ids, size);
                worked = read({{}, readAt, size});
            });
        return opened && worked ? std::string() : whyFileUnread(file);
    };
}

std::string countOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the contacts added held that the book has no place for, as one line; none when
// nothing is lost.
std::string notKeptLine(const std::string& name, const NotKept& notKept) {
    struct Kind {
        std::size_t count;
        const char* one;
        const char* many;
    };
    const Kind kinds[] = {
        {notKept.emails, "e-mail address", "e-mail addresses"},
        {notKept.numbers, "further number", "further numbers"},
        {notKept.photos, "photo", "photos"},
        {notKept.addresses, "postal address", "postal addresses"},
    };
    std::string counts;
    for (const Kind& kind : kinds) {
        if (kind.count > 0) {
            counts += (counts.empty() ? "" : ", ") + countOf(kind.count, kind.one, kind.many);
        }
    }
    if (counts.empty()) {
        return {};
    }
    return "contactbook: " + name + ": " + counts +
           " not kept: the book keeps a name and one number\n";
}

}  // namespace

std::string importReportLines(const std::string& name, const ImportedInput& input) {
    const ImportReport& report = input.read;
    std::string lines = "contactbook: " + name + ": " +
                        std::to_string(report.contactsRead - input.alreadyThere) + " added, " +
                        std::to_string(input.alreadyThere) + " already there, " +
                        std::to_string(report.unusableCount) + " unusable\n";
    if (!report.textReadAs.empty()) {
        lines += "contactbook: " + name + ": not UTF-8, read as " + report.textReadAs + "\n";
    }
    // The first of them one by one (the report keeps no more), then how many more there are.
    for (const UnusableEntry& entry : report.unusable) {
        lines += "contactbook: " + name + ":" + std::to_string(entry.line) +
                 ": unusable: " + entry.reason + "\n";
    }
    if (report.unusableCount > report.unusable.size()) {
        lines += "contactbook: " + name + ": ... and " +
                 std::to_string(report.unusableCount - report.unusable.size()) + " more\n";
    }
    if (report.cardsSkipped > 0) {
        lines += "contactbook: " + name + ": " +
                 countOf(report.cardsSkipped, "group or nested card", "group or nested cards") +
                 " skipped\n";
    }
    struct Changed {
        std::size_t count;
        const char* one;
        const char* many;
        const char* how;
    };
    const Changed kinds[] = {
        {report.missingFields, "missing field", "missing fields", " stored as \"-\""},
        {report.barsReplaced, "field", "fields", " with \"|\" changed to \"/\""},
        {report.lineEndsReplaced, "field", "fields", " with line ends or tabs changed to blanks"},
        {report.controlsReplaced, "field", "fields", " with control characters changed to \"?\""},
    };
    std::vector<std::string> changes;
    for (const Changed& kind : kinds) {
        if (kind.count > 0) {
            changes.push_back(countOf(kind.count, kind.one, kind.many) + kind.how);
        }
    }
    if (!changes.empty()) {
        lines += "contactbook: " + name + ": changed to fit the book: ";
        for (std::size_t i = 0; i < changes.size(); ++i) {
            lines += (i == 0 ? "" : ", ") + changes[i];
        }
        lines += "\n";
    }
    lines += notKeptLine(name, report.notKept);
    return lines;
}

namespace {

int importFailed(const std::string& name, const std::string& why) {
    std::fprintf(stderr,
                 "contactbook: %s: %s\ncontactbook: nothing was imported; the book is as it "
                 "was\n",
                 name.c_str(), why.c_str());
    return EXIT_FAILED;
}

// What the import did with each file, as lines for standard error.
std::string reportOf(const std::vector<std::string>& files,
                     const std::vector<ImportedInput>& inputs) {
    std::string lines;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        lines += importReportLines(shownName(files[i]), inputs[i]);
    }
    return lines;
}

// Adds the contacts the import left to add in one lock, one look at the file and one
// replacement: all of them or, on a failure (the failure exit), none. A contact keeps the id
// its UID brings (one this program's export wrote) where the book and the contacts before
// it do not hold that id, so that an export imported into an empty book exports as the same
// bytes; every other gets a new one. A book
// another program changed since it was read (an import of the same file at the same time,
// say) is checked again as it now is, so that what it holds by then is not added twice, and
// the inputs' counts say so.
void saveImported(ContactsImport& import, IdsDrawnAhead& ids, const std::string& region) {
    std::vector<std::int32_t> brought(import.adds.size());
    for (std::size_t i = 0; i < import.adds.size(); ++i) {
        brought[i] = import.adds.id(i);
    }
    const std::vector<std::int32_t> given = ids.takeFor(std::move(brought));
    for (std::size_t i = 0; i < import.adds.size(); ++i) {
        import.adds.setId(i, given[i]);
    }
    saveAddedContacts(std::move(import.adds), [&import, &region](ContactTable& left) {
        takeOutMetAlready(contacts, left, import.inputs, region);
    });
}

}  // namespace

int runImportCommand(const ProgramRequest& request) {
    prepareCommandOutput();
    const std::string path = contactsFilePath();
    if (!bookRead(path, request.dryRun)) {
        return reportUnreadableBook(path);
    }
    IdsDrawnAhead ids;
    std::vector<InputOpener> inputs;
    for (const std::string& file : request.files) {
        inputs.push_back(inputOf(file, request.dryRun ? nullptr : &ids));
    }
    const std::string region = phoneRegionOfRun(request.region);
    ContactsImport import = importContacts(contacts, inputs, region, request.charset);
    if (import.failed) {
        return importFailed(shownName(request.files[import.failedInput]), import.failure);
    }
    if (!request.dryRun && !import.adds.empty()) {
        saveImported(import, ids, region);
    }
    std::fputs(reportOf(request.files, import.inputs).c_str(), stderr);
    if (request.dryRun) {
        std::fputs("contactbook: --dry-run: the book is not changed\n", stderr);
    }
    printStoreNotices();
    return EXIT_DONE;
}

// ---- export ----

namespace {

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool sameDirectory(const std::string& a, const std::string& b) {
    return sameFile(identityOf(a), identityOf(b)) || absolutePath(a) == absolutePath(b);
}

// Whether a file of `output` would stand in the directory of `book` under a name that
// `named` accepts, for the paths as given and after their symbolic links: a link may lead
// to such a name, and the book's files stand beside the file it leads to.
bool namedInTheBooksDirectory(
    const std::string& output, const std::string& bookPath,
    const std::function<bool(std::string_view name, std::string_view bookName)>& named) {
    for (const std::string& outputPath : {output, pathAfterLinks(output)}) {
        // A name with "\" in it is judged by the same split, which at worst refuses a name
        // like the book's.
        const FileInFolder out = fileInFolderOf(outputPath);
        for (const std::string& bookName : {bookPath, pathAfterLinks(bookPath)}) {
            const FileInFolder book = fileInFolderOf(bookName);
            if (named(out.name, book.name) && sameDirectory(out.folder, book.folder)) {
                return true;
            }
        }
    }
    return false;
}

// The UIDs of the cards the book's contacts are linked to: none without a link. A link that
// cannot be read is told and left out, the contacts then exported as if unlinked.
LinkedUids linkedUidsOf(const std::string& bookPath) {
    LinkReading reading;
    {
        const FileChangeLock lock(bookPath, false);
        reading = readBookLink(bookPath);
    }
    if (reading.outcome != LinkReading::Read) {
        if (!reading.problem.empty()) {
            addStoreNotice(reading.problem);
        }
        return {};
    }
    LinkedUids uids;
    for (LinkedCard& card : reading.link.cards) {
        uids.emplace(card.id, std::move(card.uid));
    }
    return uids;
}

}  // namespace

bool outputIsTheBook(const std::string& output, const std::string& bookPath) {
    return sameFile(identityOf(output), identityOf(bookPath)) ||
           namedInTheBooksDirectory(output, bookPath,
                                    [](std::string_view name, std::string_view bookName) {
                                        return equalsIgnoringCase(name, bookName);
                                    });
}

bool outputIsOneOfTheBooksFiles(const std::string& output, const std::string& bookPath) {
    return namedInTheBooksDirectory(
        output, bookPath, [](std::string_view name, std::string_view bookName) {
            // "." NAME "." and anything.
            return name.size() >= bookName.size() + 2 && name.front() == '.' &&
                   startsWithIgnoringCase(name.substr(1), bookName) &&
                   name[bookName.size() + 1] == '.';
        });
}

int runExportCommand(const ProgramRequest& request) {
    const bool toStandardOutput = request.outputPath.empty();
    // Also before any file is opened: a closed standard output is held by the null device.
    if (!prepareCommandOutput() && toStandardOutput) {
        reportOutputFailure("it is closed");
        return EXIT_FAILED;
    }
    const std::string path = contactsFilePath();
    if (!toStandardOutput && outputIsTheBook(request.outputPath, path)) {
        std::fprintf(stderr,
                     "contactbook: %s: that is the book itself; export writes to another "
                     "file\n",
                     request.outputPath.c_str());
        return EXIT_FAILED;
    }
    if (!toStandardOutput && outputIsOneOfTheBooksFiles(request.outputPath, path)) {
        std::fprintf(stderr,
                     "contactbook: %s: that name is kept for the book's own files (its "
                     "temporaries and journals); export writes to another file\n",
                     request.outputPath.c_str());
        return EXIT_FAILED;
    }
    if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
        return reportUnreadableBook(path);
    }
    const LinkedUids linkedUids =
        request.exportFormat == ExportFormat::Csv ? LinkedUids{} : linkedUidsOf(path);
    if (toStandardOutput) {
        StandardOutput out;
        writeContactsExchange(
            contacts, request.exportFormat,
            [&out](std::string_view bytes) { return out.add(bytes); }, linkedUids);
        if (!out.finish()) {
            reportOutputFailure(out.failure());
            return EXIT_FAILED;
        }
        printStoreNotices();
        return EXIT_DONE;
    }
    Replacement written;
    {
        // Two exports to one file never mix their temporaries. The file is replaced by a
        // rename whatever it is (one with other names, one of another user): whoever reads
        // it next finds it whole, old or new, and no journal is needed.
        const FileChangeLock lock(request.outputPath, true);
        written = replaceFileDurably(
            request.outputPath,
            [&request, &linkedUids](const ByteSink& sink) {
                return writeContactsExchange(contacts, request.exportFormat, sink, linkedUids);
            },
            Replacing::AlwaysByRename);
    }
    if (!written.inPlace) {
        const FileError& error = lastFileError();
        std::fprintf(stderr, "contactbook: %s: %s\n", request.outputPath.c_str(),
                     error.reason.empty() ? "it could not be written" : error.reason.c_str());
        return EXIT_FAILED;
    }
    if (!written.durable) {
        std::fprintf(stderr, "contactbook: %s is written, but it may not survive a power cut: %s\n",
                     request.outputPath.c_str(), lastFileError().reason.c_str());
        return EXIT_CHANGE_SAVED;
    }
    printStoreNotices();
    return EXIT_DONE;
}
