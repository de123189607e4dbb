// The import's duplicate check: which of the contacts to be added the book, or an import
// before them, holds already, so that importing a file twice adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact_table.h"

// The positions among `adds`, rising, of each contact that is one of `book` or one kept
// before it among `adds`: the same first and last name, byte for byte, and the same mobile,
// byte for byte or as the same phone number (samePhoneNumber in `region`, a region
// libphonenumber knows or empty for none). The book's texts are taken as an import of the
// book's export stores them (storedAsImported), so that such an import adds nothing, also
// where the book holds bytes that are not UTF-8 or control characters. Contacts are looked
// up by their names and the last TAIL_DIGITS digits of their mobile (phoneTail), and only
// those that agree on all three reach libphonenumber.
// The work is shared by up to `threads` threads, each deciding the adds of a share of the
// texts' hashes in their order, so the answer is the same for any number of threads.
std::vector<std::uint32_t> contactsMetAlready(const ContactTable& book, const ContactTable& adds,
                                              std::size_t threads, const std::string& region);
