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
#include "exchange/contacts_import.h"
#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/durable_file.h"
#include "store/file_messages.h"
#include "store/file_system.h"

namespace {

// ---- import ----

std::string shownName(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

// The contacts met so far, book and import alike, found by their three texts: an open
// table of 8-byte slots, each the position and the high half of its texts' hash, so that
// texts are compared only where the hashes agree, and a slot is placed by that half alone:
// the table grows without reading a text again. Position p < bookSize is the book's
// contact p, a later one the add p - bookSize.
class SeenContacts {
  public:
    SeenContacts(const ContactTable& book, const ImportedContacts& adds, std::size_t expected)
        : book_(book), adds_(adds) {
        std::size_t size = 16;
        while (size < 2 * expected) {
            size *= 2;
        }
        slots_.assign(size, FREE);
    }

    // False when a contact with these texts was met already; else it is the one at
    // `position` from now on.
    bool insert(std::string_view first, std::string_view last, std::string_view mobile,
                std::uint32_t position) {
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
        }
        const std::uint64_t hash = hashOf(first, last, mobile);
        const std::uint64_t tag = hash & TAG_BITS;
        std::size_t at = placeOf(tag);
        for (; slots_[at] != FREE; at = (at + 1) & (slots_.size() - 1)) {
            if ((slots_[at] & TAG_BITS) == tag &&
                textsOf(static_cast<std::uint32_t>(slots_[at])) == Texts{first, last, mobile}) {
                return false;
            }
        }
        slots_[at] = tag | position;
        ++count_;
        return true;
    }

  private:
    static constexpr std::uint64_t FREE = UINT64_MAX;
    static constexpr std::uint64_t TAG_BITS = 0xFFFFFFFF00000000ull;
    struct Texts {
        std::string_view first, last, mobile;
        bool operator==(const Texts&) const = default;
    };

    static std::uint64_t hashOf(std::string_view first, std::string_view last,
                                std::string_view mobile) {
        const std::hash<std::string_view> hash;
        std::uint64_t value = hash(first);
        value = (value ^ hash(last)) * 0x9E3779B97F4A7C15ull;
        value = (value ^ hash(mobile)) * 0x9E3779B97F4A7C15ull;
        return value ^ (value >> 31);
    }

    std::size_t placeOf(std::uint64_t tag) const {
        return static_cast<std::size_t>(tag >> 32) & (slots_.size() - 1);
    }

    Texts textsOf(std::uint32_t position) const {
        if (position < book_.size()) {
            return {book_.firstName(position), book_.lastName(position), book_.mobile(position)};
        }
        const std::size_t added = position - book_.size();
        return {adds_.firstName(added), adds_.lastName(added), adds_.mobile(added)};
    }

    void grow() {
        std::vector<std::uint64_t> old(slots_.size() * 2, FREE);
        old.swap(slots_);
        for (const std::uint64_t slot : old) {
            if (slot == FREE) {
                continue;
            }
            std::size_t at = placeOf(slot & TAG_BITS);
            while (slots_[at] != FREE) {
                at = (at + 1) & (slots_.size() - 1);
            }
            slots_[at] = slot;
        }
    }

    const ContactTable& book_;
    const ImportedContacts& adds_;
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

// Reads one input whole: a regular file (never a directory, a FIFO or a device, which
// could wait for ever or never end), or standard input for "-". Empty `why` when it worked.
std::string readInput(const std::string& file, std::string& holder, LargeBytes& large,
                      std::string_view& bytes) {
    std::string why;
    if (file == "-") {
        if (!readStandardInput(holder, why)) {
            return why.empty() ? "it could not be read" : why;
        }
        bytes = holder;
        return {};
    }
    if (!readWholeFile(file, large)) {
        // In words that tell a directory from a missing file on every system; the system's
        // own reason where those words have nothing better.
        const std::string words = whyUnreadable(file);
        const std::string reason = lastFileError().reason;
        return words != "it could not be read" || reason.empty() ? words : reason;
    }
    bytes = large.view();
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
    // The new contacts are kept compactly (their texts in one buffer) until the last file
    // is read: the changes for the save are made once their number is known, with no
    // doubling of a large list on the way.
    ImportedContacts adds;
    std::optional<SeenContacts> seen(std::in_place, contacts, adds, contacts.size());
    for (std::uint32_t i = 0; i < contacts.size(); ++i) {
        seen->insert(contacts.firstName(i), contacts.lastName(i), contacts.mobile(i), i);
    }
    std::string report;
    for (const std::string& file : request.files) {
        const std::string name = shownName(file);
        std::string holder;
        LargeBytes large;
        std::string_view bytes;
        const std::string why = readInput(file, holder, large, bytes);
        if (!why.empty()) {
            return importFailed(name, why);
        }
        // Every contact takes a line of the file at least, and its texts are at most the
        // file's bytes (a charset's letters may take two bytes, which only means a move).
        adds.reserveMore(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1,
                         bytes.size());
        std::size_t added = 0;
        std::size_t alreadyThere = 0;
        const ImportReport read = readContactsExchange(bytes, [&](const ImportedContact& found) {
            const auto position = static_cast<std::uint32_t>(contacts.size() + adds.size());
            if (!seen->insert(found.firstName, found.lastName, found.mobile, position)) {
                ++alreadyThere;
                return;
            }
            adds.push_back(found);
            ++added;
        });
        if (read.refused) {
            return importFailed(name, read.refusal);
        }
        report += reportLines(name, read, added, alreadyThere);
    }
    if (request.dryRun) {
        std::fputs(report.c_str(), stderr);
        std::fputs("contactbook: --dry-run: the book is not changed\n", stderr);
        printStoreNotices();
        return 0;
    }
    if (!adds.empty()) {
        const std::vector<std::int32_t> ids = drawUnusedContactIds(adds.size());
        // Only the new contacts are needed from here on, in the table's compact form.
        seen.reset();
        ContactTable added;
        added.reserve(adds.size());
        for (std::size_t i = 0; i < adds.size(); ++i) {
            Contact contact = adds.contact(i);
            contact.id = ids[i];
            added.push_back(contact);
        }
        adds = ImportedContacts();
        // One lock, one look at the file, one replacement: all of them or, on a failure
        // (the failure exit), none.
        saveAddedContacts(added);
    }
    std::fputs(report.c_str(), stderr);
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
        // Two exports to one file never mix their temporaries.
        const FileChangeLock lock(request.outputPath, true);
        written = replaceFileDurably(request.outputPath, [&request](const ByteSink& sink) {
            return writeContactsExchange(contacts, request.exportFormat, sink);
        });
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
