// The contacts file "Contacts.txt" in the working directory: reading a list from it and
// writing a list to it.
#pragma once

#include <string>
#include <vector>

#include "store/contact_table.h"
#include "system/durable_file.h"

inline constexpr const char* CONTACTS_FILE_NAME = "Contacts.txt";

// Printed on standard error, before the program ends with EXIT_FAILED, when the contacts
// file cannot be read or saved.
inline constexpr const char* FILE_ERROR_MESSAGE = "File could not be opened";

// The path the contacts are read from: the file in the working directory; the bare file
// name when the working directory is unknown.
std::string contactsFilePath();

// Appends the contacts of the file at `path` to `list`, which keeps the file's bytes as the
// texts; the positions in `list` of contacts whose line gave no id are appended to
// `withoutId`, and `identity` tells which version of the file was read. False when the
// file cannot be read.
bool readContactsFile(const std::string& path, ContactTable& list,
                      std::vector<std::size_t>& withoutId, FileIdentity& identity);

// Creates the file empty when nothing exists at `path`. False, with lastFileError() set,
// when it was missing and could not be made.
bool createContactsFileIfMissing(const std::string& path);

// Passes the lines of `list`, in its order, to `write`, in pieces; false as soon as `write`
// gives false. The lines of a large list are made by several threads.
bool writeContactLines(const ContactTable& list, const ByteSink& write);
// The same with the lines made by `threads` threads, `linesAStretch` lines at a time, while
// the lines made before are passed on (1: all of them in order, on the calling thread);
// writeContactLines chooses these from the list's size and the processors.
bool writeContactLinesWith(const ContactTable& list, const ByteSink& write, std::size_t threads,
                           std::size_t linesAStretch);

// Replaces the file at `path` with the lines of `list`, in its order. The old file stays
// whole until the new one is safely on disk; the result says how far the replacement came.
Replacement writeContactsFile(const std::string& path, const ContactTable& list);
