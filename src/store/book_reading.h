// Reading the book for a command that only reads it: the contacts file of the working
// directory, taken as it is, never created.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "store/contact_table.h"

// How a reading went.
enum class BookReading {
    Read,     // `list` holds the file's contacts, in the file's order
    Missing,  // nothing is at the path: the book is empty, and no file is made for it
    Failed,   // something is at the path but cannot be read as a regular file
};

// Appends the contacts of the book at `path` to `list`, under the shared lock a save
// respects, so a save of another run is never read half done; a save that a kill cut off
// while it wrote the book in place is finished first, and where it cannot be (a user who may
// not write the book), the book is not read: Failed, with lastFileError() naming the
// journal. On failure lastFileError() says why.
BookReading readBookWithoutCreating(const std::string& path, ContactTable& list);

// readBookWithoutCreating for a caller that looks at each contact once: the book is read a
// window of lines at a time, and each window's contacts are given to `visit`, in the file's
// order, as a table that holds them alone until the call returns (it may be changed, and
// moved away if it is moved back). A window holds `windowBytes` of whole lines, more where
// one line is longer, so a book of any size takes a window's memory. When the reading
// fails, some windows may have been given already.
inline constexpr std::size_t BOOK_WINDOW_BYTES = std::size_t{1} << 20;
BookReading readBookInWindows(const std::string& path,
                              const std::function<void(ContactTable&)>& visit,
                              std::size_t windowBytes = BOOK_WINDOW_BYTES);
