#include "app/sync_command.h"

#include <cstdio>
#include <string>

#include "app/command_output.h"
#include "app/phone_region.h"
#include "app/program_process.h"
#include "exchange/vdir_sync.h"
#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"

namespace {

void printReport(const SyncCounts& counts, bool dryRun) {
    std::fprintf(stderr,
                 "contactbook: sync%s: %zu linked; book: %zu added, %zu changed, %zu deleted; "
                 "folder: %zu added, %zu changed, %zu deleted; %zu left alone\n",
                 dryRun ? " (--dry-run, nothing written)" : "", counts.linked, counts.addedToBook,
                 counts.changedInBook, counts.deletedFromBook, counts.addedToFolder,
                 counts.changedInFolder, counts.deletedFromFolder, counts.leftAlone);
}

}  // namespace

int runSyncCommand(const ProgramRequest& request) {
    prepareCommandOutput();
    const std::string path = contactsFilePath();
    // A dry run reads the book without making it; a sync makes a missing one, as a save would.
    if (request.dryRun) {
        if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
            return reportUnreadableBook(path);
        }
    } else {
        loadContacts();
    }
    SyncRequest sync;
    sync.folder = request.folder;
    sync.dryRun = request.dryRun;
    sync.unlink = request.unlink;
    sync.forceDelete = request.forceDelete;
    sync.region = phoneRegionOfRun("");
    const SyncOutcome outcome = syncWithFolder(sync);
    for (const std::string& line : outcome.lines) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (outcome.ranToEnd) {
        printReport(outcome.counts, request.dryRun);
    }
    printStoreNotices();
    return outcome.status;
}
