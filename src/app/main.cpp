// The contact book: a paged, searchable table of the contacts in "Contacts.txt".
#include <cstdlib>
#include <ctime>

#include "app/main_screen.h"
#include "console/console.h"
#include "search/search_filter.h"
#include "store/contacts_file.h"

int main() {
    startConsole();
    drawBanner();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    loadContacts();
    rebuildVisibleContacts("");
    const int status = runMainScreen();
    restoreConsole();
    return status;
}
