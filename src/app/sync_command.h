// sync [--dry-run] [--unlink] [--force-delete] [VDIR]: the book kept in step with a folder of
// cards that vdirsyncer keeps in step with a server, both ways, under the book's lock.
#pragma once

#include "app/command_line.h"

// The run itself is exchange/vdir_sync.h's syncWithFolder; the command reads the book (a
// dry run without making it), and prints the run's lines and a summary of what was done.
int runSyncCommand(const ProgramRequest& request);
