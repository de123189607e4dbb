#include "store/book_on_disk.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "store/contacts_file.h"
#include "store/unique_ids.h"
#include "system/durable_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/save_journal.h"

namespace {

BeforeFailureExit beforeFailureExit = nullptr;

// The contacts file as this program last read or wrote it, and whether another program's
// write could hide behind that identity (the file clock had not moved on past it). Its
// bytes are those the list kept from the load until the first save, and after a save
// those the save wrote.
FileIdentity knownFile;
bool knownFileMayHideWrites = false;
bool knownFileAsLoaded = false;

// The ids that the last load gave to lines without one (or with a repeated one), in rising
// order: the file does not hold them until the next save writes them.
std::vector<std::int32_t> idsGivenAtLoad;

bool changeInFile = false;
bool changeInFileBeforeSave = false;

void printNotices() {
    for (const std::string& notice : takeStoreNotices()) {
        std::cerr << notice << '\n';
    }
}

[[noreturn]] void stopOnFileError() {
    if (beforeFailureExit != nullptr) {
        beforeFailureExit();
    }
    std::cerr << FILE_ERROR_MESSAGE << '\n';
    if (!lastFileError().path.empty()) {
        std::cerr << fileErrorLine() << '\n';
    }
    printNotices();
    std::cerr.flush();
    std::exit(EXIT_FAILED);
}

// The new file is in place but its directory could not be forced to disk: the change is
// kept, yet a power cut may still take it back.
[[noreturn]] void stopWithChangeNotDurable() {
    if (beforeFailureExit != nullptr) {
        beforeFailureExit();
    }
    std::cerr << "The last change is saved in " << absolutePath(CONTACTS_FILE_NAME)
              << ", but it may not survive a power cut\n"
              << fileErrorLine() << '\n';
    printNotices();
    std::cerr.flush();
    std::exit(EXIT_CHANGE_SAVED);
}

// The bytes of the file as this program last read or wrote it; `list` holds them.
ContentWriter knownBytes(const ContactTable& list) {
    if (knownFileAsLoaded) {
        return [&list](const ByteSink& write) { return write(list.loadedBytes()); };
    }
    return [&list](const ByteSink& write) { return writeContactLines(list, write); };
}

// Whether the file is still the one this program last read or wrote. The identity tells,
// unless the file clock could not tell another program's write of the same size from this
// one's; then the bytes do.
bool fileIsAsKnown(const FileIdentity& now, const ContactTable& list) {
    if (now != knownFile) {
        return false;
    }
    return !knownFileMayHideWrites || fileHolds(CONTACTS_FILE_NAME, knownBytes(list));
}

// The file just read, with `identity`, into `list`, whose lines without an id (or with a
// repeated one) are at `withoutId`.
void noteBookRead(ContactTable& list, const std::vector<std::size_t>& withoutId,
                  const FileIdentity& identity) {
    idsGivenAtLoad = makeIdsUnique(list, withoutId);
    knownFile = identity;
    knownFileMayHideWrites = fileClockMayRepeat(identity);
    knownFileAsLoaded = true;
}

}  // namespace

void setBeforeFailureExit(BeforeFailureExit hook) {
    beforeFailureExit = hook;
}

bool lastChangeIsInFile() {
    return changeInFile;
}

bool idGivenAtLoad(std::int32_t id) {
    return std::binary_search(idsGivenAtLoad.begin(), idsGivenAtLoad.end(), id);
}

void loadBookFromDisk(ContactTable& list) {
    const std::string path = contactsFilePath();
    const bool made = createContactsFileIfMissing(path);
    const FileError makeError = lastFileError();
    std::vector<std::size_t> withoutId;
    FileIdentity identity;
    // Under the shared lock: never a file that a save of another run is writing in place;
    // what a save that a kill cut off left is finished first.
    const GuardedRead read = readAfterInterruptedSave(path, [&path, &list, &withoutId, &identity] {
        return readContactsFile(path, list, withoutId, identity);
    });
    if (read == GuardedRead::ReadFailed && !made && !identityOf(path).exists) {
        noteFileError(makeError.path, makeError.reason);  // why it could not be made
    }
    if (read != GuardedRead::Read) {
        stopOnFileError();
    }
    noteBookRead(list, withoutId, identity);
}

void beginSave() {
    changeInFileBeforeSave = changeInFile;
    changeInFile = false;
    if (!finishInterruptedSave(CONTACTS_FILE_NAME)) {
        stopOnFileError();
    }
}

bool catchUpWithBookOnDisk(ContactTable& list) {
    const FileIdentity now = identityOf(CONTACTS_FILE_NAME);
    if (!now.exists || fileIsAsKnown(now, list)) {
        return false;
    }
    ContactTable read;
    std::vector<std::size_t> withoutId;
    FileIdentity identity;
    if (!readContactsFile(CONTACTS_FILE_NAME, read, withoutId, identity)) {
        stopOnFileError();
    }
    noteBookRead(read, withoutId, identity);
    list = std::move(read);
    return true;
}

void writeBookToDisk(const ContactTable& list) {
    const Replacement written = writeContactsFile(CONTACTS_FILE_NAME, list);
    if (!written.inPlace) {
        stopOnFileError();
    }
    // From here on the change is in the file: nothing may report it as lost.
    changeInFile = true;
    knownFile = written.written;
    knownFileMayHideWrites = written.timeMayHideLaterWrites;
    knownFileAsLoaded = false;
    idsGivenAtLoad.clear();
    if (!written.durable) {
        stopWithChangeNotDurable();
    }
}

void leaveSaveUnwritten() {
    changeInFile = changeInFileBeforeSave;
}
