// The write in place that the journal makes safe, which the POSIX replacement of a file
// (durable_file_posix.cpp) asks for where a rename would change the file beyond its bytes.
// Defined in save_journal_posix.cpp; for the system library's POSIX files only.
#pragma once

#include <string>

#include "system/durable_file.h"

// Writes the file at `target` where it stands, under the journal of save_journal.h; the
// caller holds the exclusive lock and signals are held.
Replacement writeInPlaceUnderJournal(const std::string& target, const ContentWriter& content);
