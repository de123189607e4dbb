// The import's duplicate check: which of the contacts to be added the book, or an import
// before them, holds already, so that importing a file twice adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/contact_table.h"

// The positions among `adds`, rising, of each contact whose three texts, byte for byte, are
// those of a contact of `book` or of one before it among `adds`. The book's texts are taken
// as an import of the book's export stores them (storedAsImported), so that such an import
// adds nothing, also where the book holds bytes that are not UTF-8 or control characters.
// The work is shared by up to `threads` threads, each deciding the adds of a share of the
// texts' hashes in their order, so the answer is the same for any number of threads.
std::vector<std::uint32_t> contactsMetAlready(const ContactTable& book, const ContactTable& adds,
                                              std::size_t threads);
