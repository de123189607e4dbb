// The commands that move contacts in and out of the book: import adds the contacts of
// vCard and CSV files in one save, export writes the book as vCard or CSV.
#pragma once

#include <string>

#include "app/command_line.h"
#include "exchange/contacts_import.h"

// import [--dry-run] [--region CC] [--charset NAME] FILE...: every file is read and
// understood before the book is changed; one that cannot be read, or is refused as a whole
// (empty, a CSV without a known column, neither vCard nor CSV), ends the command with
// EXIT_FAILED and nothing imported. A contact that, as it is stored, is one in the book or
// one met earlier in the same import (the same names, the same number in the region
// phoneRegionOfRun gives: contactsMetAlready) is not added again, also when another program
// added it since the book was read (the book is checked again as it is then). Standard error
// tells, per file, how many were added, already there and unusable (each with its line), the
// character set a file not in UTF-8 was read in, and which fields were changed to fit the
// book (importReportLines).
int runImportCommand(const ProgramRequest& request);

// What the import did with one input, `name` as the user knows it, as the lines it writes
// to standard error.
std::string importReportLines(const std::string& name, const ImportedInput& input);

// export [--format vcard|vcard4|csv] [--output FILE]: every contact of the book, in the
// book's order, read without creating the book. FILE is written whole or not at all, always
// replaced by a rename (a file with other names gets a new one under this name); one that is
// the book itself is refused with EXIT_FAILED. A vCard of a contact the book's link holds
// (store/link_file.h) carries the UID of the card it is linked to; a link that cannot be read
// is told on standard error, and the contacts are then written as unlinked.
int runExportCommand(const ProgramRequest& request);

// Whether writing `output` would write the book `bookPath` of the working directory: the
// same file (device and inode), or a file named Contacts.txt (in any case) in the book's
// directory, which would become the book. Both paths count as given and after their
// symbolic links.
bool outputIsTheBook(const std::string& output, const std::string& bookPath);

// Whether writing `output` would write one of the files the store keeps beside the book: a
// name of the book's after a dot, then a dot and anything (".Contacts.txt.journal",
// ".Contacts.txt.saving.12"), in any case, in the book's directory, which the next save or
// start would take up as the book's or remove. Judged as outputIsTheBook judges.
bool outputIsOneOfTheBooksFiles(const std::string& output, const std::string& bookPath);
