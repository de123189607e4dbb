#include "store/book_reading.h"

#include <vector>

#include "store/contacts_file.h"
#include "store/durable_file.h"
#include "store/save_journal.h"

BookReading readBookWithoutCreating(const std::string& path, ContactTable& list) {
    // A missing book is known before any lock: on Windows the lock is a file of its own,
    // which a command that only reads must not leave in a folder without a book.
    if (nothingAtPath(path)) {
        return BookReading::Missing;
    }
    // What a save that a kill cut off while it wrote the book in place left is finished
    // first, as a start of the full-screen book does.
    if (interruptedSaveMayBeLeft(path)) {
        const FileChangeLock lock(path, true);
        finishInterruptedSave(path);
    }
    std::vector<std::size_t> withoutId;
    FileIdentity identity;
    bool read = false;
    {
        const FileChangeLock lock(path, false);
        read = readContactsFile(path, list, withoutId, identity);
    }
    if (read) {
        return BookReading::Read;
    }
    // Removed between the look and the read: as good as never there.
    return nothingAtPath(path) ? BookReading::Missing : BookReading::Failed;
}
