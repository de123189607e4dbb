// The contact book: a paged, searchable table of the contacts in "Contacts.txt", and the
// commands that let scripts ask it.
#include <cstdio>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/command_output.h"
#include "app/exchange_commands.h"
#include "app/main_screen.h"
#include "app/merge_cards_command.h"
#include "app/program_process.h"
#include "app/screen_sync.h"
#include "app/script_commands.h"
#include "app/sync_command.h"
#include "console/console.h"
#include "search/search_filter.h"
#include "store/book_on_disk.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"

namespace {

// The terminal handed back, then what the syncs with the linked folder had to tell, so that
// it lands on the user's own screen.
void leaveScreen() {
    restoreConsole();
    printFolderSyncLines();
}

int runContactBook() {
    // The full-screen book alone needs a terminal that places the cursor: refused before the
    // screen or the contacts file is touched, where nothing it drew could be read.
    if (!terminalPlacesTheCursor()) {
        std::fputs(TERMINAL_CANNOT_SHOW_MESSAGE, stderr);
        std::fputs("\n", stderr);
        return EXIT_TERMINAL_CANNOT_SHOW;
    }
    startConsole();
    // A failing load or save ends the program; the terminal is handed back first, so the
    // message lands on the user's own screen.
    setBeforeFailureExit(leaveScreen);
    try {
        drawBanner();
        loadContacts();
        syncLinkedBookAtStart();
        rebuildVisibleContacts("");
        const int status = runMainScreen();
        leaveScreen();
        printStoreNotices();
        return status;
    } catch (const std::bad_alloc&) {
        // Every change made so far is saved; one that was being saved left the old file,
        // unless its file was in place already: then the change is kept and said to be.
        leaveScreen();
        std::fputs(OUT_OF_MEMORY_MESSAGE, stderr);
        std::fputs("\n", stderr);
        const bool changeKept = lastChangeIsInFile();
        if (changeKept) {
            const std::string kept = "The last change is saved in " + contactsFilePath() + "\n";
            std::fputs(kept.c_str(), stderr);
        }
        printStoreNotices();
        return changeKept ? EXIT_CHANGE_SAVED : EXIT_FAILED;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Everything here is settled before the terminal or the contacts file is touched.
    failWritesPastTheFileSizeLimit();
    const ProgramRequest request = readCommandLine(programArguments(argc, argv));
    if (!request.usageError.empty()) {
        std::fprintf(stderr, "contactbook: %s\n%s", request.usageError.c_str(),
                     usageText().c_str());
        return EXIT_USAGE;
    }
    if (request.request == Request::Help || request.request == Request::Version) {
        const std::string answer = request.request == Request::Help ? helpText() : versionText();
        std::fputs(answer.c_str(), stdout);
        return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FAILED;
    }
    for (const std::string& directory : request.directories) {
        const std::string why = enterDirectory(directory);
        if (!why.empty()) {
            std::fprintf(stderr, "contactbook: cannot change to directory %s: %s\n",
                         directory.c_str(), why.c_str());
            return EXIT_FAILED;
        }
    }
    if (request.request == Request::Book) {
        return runContactBook();
    }
    try {
        if (request.request == Request::Import) {
            return runImportCommand(request);
        }
        if (request.request == Request::Sync) {
            return runSyncCommand(request);
        }
        if (request.request == Request::Export) {
            return runExportCommand(request);
        }
        if (request.request == Request::MergeCards) {
            return runMergeCardsCommand(request);
        }
        return runScriptCommand(request);
    } catch (const std::bad_alloc&) {
        std::fputs(OUT_OF_MEMORY_MESSAGE, stderr);
        std::fputs("\n", stderr);
        return EXIT_FAILED;
    }
}
