// The program's command line: contactbook [-C DIR] [COMMAND [ARGS]]. Without a command the
// full-screen book starts; a command for scripts reads the book and prints what it found.
// What cannot be read as one of these is a usage error, and never starts the book.
#pragma once

#include <string>
#include <vector>

#include "exchange/contacts_export.h"

// What the command line asks for.
enum class Request {
    Book,     // the full-screen contact book
    Help,     // -h, --help
    Version,  // -V, --version
    Find,     // find TEXT
    Lookup,   // lookup [--region CC] NUMBER
    List,     // list
    Import,   // import [--dry-run] [--region CC] [--charset NAME] FILE...
    Export,   // export [--format vcard|vcard4|csv] [--output FILE]
    Sync,     // sync [--dry-run] [--unlink] [--force-delete] [VDIR]
};

struct ProgramRequest {
    Request request = Request::Book;
    // The directories of -C, entered one after the other (each relative to the one before,
    // as make -C and git -C take them) before anything else is done.
    std::vector<std::string> directories;
    std::string text;  // the TEXT of find, the NUMBER of lookup
    // lookup and import: the region of --region CC as given (phone_region.h tells the
    // region used); empty when not given.
    std::string region;
    // Not empty: the command line is wrong, and this says how; nothing else is done.
    std::string usageError;
    // import: the files in the order given ("-" is standard input), whether it only
    // reports what it would do, and the character set a file that is not UTF-8 is in (a
    // name characterSetKnown accepts; empty: such text is read as Windows-1252).
    std::vector<std::string> files;
    bool dryRun = false;
    std::string charset;
    // export: the format, and the file written in place of standard output (empty: none,
    // also for "--output -").
    ExportFormat exportFormat = ExportFormat::Vcard3;
    std::string outputPath;
    // sync: the folder of cards (empty: the one the link remembers), and whether the link
    // is dropped first and whether a folder without any of the linked cards may still
    // delete their contacts. dryRun as for import.
    std::string folder;
    bool unlink = false;
    bool forceDelete = false;
};

// Reads the arguments that follow the program's name.
ProgramRequest readCommandLine(const std::vector<std::string>& arguments);

// The texts the program answers with: -h, -V, and the short usage a usage error is
// followed by on standard error.
std::string helpText();
std::string versionText();
std::string usageText();
