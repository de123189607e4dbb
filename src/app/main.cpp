// The contact book: a paged, searchable table of the contacts in "Contacts.txt".
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "app/command_line.h"
#include "app/main_screen.h"
#include "console/console.h"
#include "search/search_filter.h"
#include "store/contact_list.h"

int main(int argc, char** argv) {
    // Answered before the terminal or the contacts file is touched.
    if (const std::optional<std::string> answer = answerToArguments(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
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
    setBeforeFailureExit(restoreConsole);
    try {
        drawBanner();
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        loadContacts();
        rebuildVisibleContacts("");
        const int status = runMainScreen();
        restoreConsole();
        return status;
    } catch (const std::bad_alloc&) {
        // Every change made so far is saved; one that was being saved left the old file.
        restoreConsole();
        std::fputs(OUT_OF_MEMORY_MESSAGE, stderr);
        std::fputs("\n", stderr);
        return EXIT_OUT_OF_MEMORY;
    }
}
