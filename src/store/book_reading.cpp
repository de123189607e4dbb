#include "store/book_reading.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "store/contacts_file.h"
#include "store/contacts_format.h"
#include "system/durable_file.h"
#include "system/path_facts.h"
#include "system/save_journal.h"

namespace {

// The book at `path` read by `read` (true when it worked), as readBookWithoutCreating
// reads it: what an interrupted save left finished first, the read under the shared lock.
BookReading readBookWith(const std::string& path, const std::function<bool()>& read) {
    // A missing book is known before any lock: on Windows the lock is a file of its own,
    // which a command that only reads must not leave in a folder without a book.
    if (nothingAtPath(path)) {
        return BookReading::Missing;
    }
    // What a save that a kill cut off while it wrote the book in place left is finished
    // first, as a start of the full-screen book does; a journal that cannot be finished
    // here keeps the book from being read at all.
    switch (readAfterInterruptedSave(path, read)) {
        case GuardedRead::Read:
            return BookReading::Read;
        case GuardedRead::JournalInTheWay:
            return BookReading::Failed;
        case GuardedRead::ReadFailed:
            break;
    }
    // Removed between the look and the read: as good as never there.
    return nothingAtPath(path) ? BookReading::Missing : BookReading::Failed;
}

// The file's lines, a window of whole lines at a time, each window's contacts given to
// `visit` in `window`. The contacts file splits lines at line feeds alone, and each line
// reads the same wherever it stands, so the windows give the contacts one read would.
bool readLinesInWindows(const PieceReader& read, std::size_t windowBytes, ContactTable& window,
                        const std::function<void(ContactTable&)>& visit) {
    LargeBytes bytes(std::max<std::size_t>(windowBytes, 1));
    std::string unfinished;  // the start of a line the window before did not end
    bool ended = false;
    while (!ended) {
        std::size_t filled = unfinished.size();
        std::memcpy(bytes.data(), unfinished.data(), filled);
        std::size_t cut = 0;
        for (;;) {
            while (filled < bytes.capacity()) {
                const long long got = read(bytes.data() + filled, bytes.capacity() - filled);
                if (got < 0) {
                    return false;
                }
                if (got == 0) {
                    ended = true;
                    break;
                }
                filled += static_cast<std::size_t>(got);
            }
            const std::size_t lastFeed = std::string_view(bytes.data(), filled).rfind('\n');
            if (ended || lastFeed != std::string_view::npos) {
                cut = ended ? filled : lastFeed + 1;
                break;
            }
            // One line fills the window: a larger one, the bytes kept.
            bytes.setSize(filled);
            bytes.reserve(bytes.capacity() * 2);
        }
        unfinished.assign(bytes.data() + cut, filled - cut);
        // Zeros after the window's lines, as after the bytes of a whole file: past the size
        // the bytes are zero, so setting it to what was filled clears what an earlier
        // window left beyond that, and setting it to the cut clears the unfinished line.
        bytes.setSize(filled);
        bytes.setSize(cut);
        std::vector<std::size_t> withoutId;
        appendContactsFromFile(std::move(bytes), window, withoutId);
        visit(window);
        bytes = window.emptyKeepingRoom();
    }
    return true;
}

}  // namespace

BookReading readBookWithoutCreating(const std::string& path, ContactTable& list) {
    return readBookWith(path, [&path, &list] {
        std::vector<std::size_t> withoutId;
        FileIdentity identity;
        return readContactsFile(path, list, withoutId, identity);
    });
}

BookReading readBookInWindows(const std::string& path,
                              const std::function<void(ContactTable&)>& visit,
                              std::size_t windowBytes) {
    return readBookWith(path, [&path, &visit, windowBytes] {
        ContactTable window;
        bool linesRead = true;
        const bool opened =
            readFileInPieces(path, [&](const PieceReader& read, const RangeReader&, std::uint64_t) {
                linesRead = readLinesInWindows(read, windowBytes, window, visit);
            });
        return opened && linesRead;
    });
}
