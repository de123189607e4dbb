/*
 * Runs the full-screen book as a loop in which a pass rebuilds and draws the list, waits for one
 * key and applies it. Key handling changes the shared search text, selection and page directly,
 * and returns an action only when a dialog must open, so the loop alone opens dialogs. An edited
 * search text takes effect when the next pass rebuilds the list. While the terminal is too small,
 * a separate branch shows a notice instead and ignores nearly all keys.
 */
#include "app/main_screen.h"

#include <cstdint>

#include "app/screen_sync.h"
#include "console/console.h"
#include "search/search_filter.h"
#include "store/contact_list.h"
#include "ui/command_menu.h"
#include "ui/confirmations.h"
#include "ui/contact_forms.h"
#include "ui/list_view.h"
#include "ui/terminal_fit.h"

// A narrower search can leave the page number past the end: on page index 4, when only 2 pages
// remain, it becomes 1.
void clampCurrentPage() {
    if (currentPage >= pageCount()) {
        currentPage = pageCount() - 1;
    }
}

// With no selection on the page, the first row counts as the highlighted one (see targetIndex), so
// moving up from it wraps to the last row.
void moveSelectionUp() {
    if (!isSelectionOnPage()) {
        selectedIndex = lastIndexOnPage();
        return;
    }
    selectedIndex -= 1;
    if (selectedIndex < firstIndexOnPage()) {
        selectedIndex = lastIndexOnPage();
    }
}

void moveSelectionDown() {
    if (!isSelectionOnPage()) {
        // The first row is already shown highlighted, so the first press of Down goes to the
        // second.
        selectedIndex = firstIndexOnPage() + 1;
        return;
    }
    selectedIndex += 1;
    if (selectedIndex > lastIndexOnPage()) {
        selectedIndex = firstIndexOnPage();
    }
}

// Page indexes start at 0 and wrap: with 3 pages, going back from 0 gives -1 and then 2. The
// selected index is left as it was.
void showPreviousPage() {
    currentPage -= 1;
    if (currentPage < 0) {
        currentPage = pageCount() - 1;
    }
}

void showNextPage() {
    currentPage += 1;
    if (currentPage > pageCount() - 1) {
        currentPage = 0;
    }
}

int targetIndex() {
    return isSelectionOnPage() ? selectedIndex : firstIndexOnPage();
}

MainScreenAction applyMainScreenKey(int code, bool hasContacts) {
    if (code == KEY_CTRL_N) {
        return MainScreenAction::AddContact;
    }
    if (code == KEY_CTRL_Q) {
        return MainScreenAction::ConfirmExit;
    }
    // The search text is edited before the check for contacts, so a search that matches nothing
    // can still be shortened.
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) {
        searchText.push_back(static_cast<char>(code));
    } else if (code == KEY_BACKSPACE && !searchText.empty()) {
        searchText.pop_back();
    }
    if (!hasContacts) {
        return MainScreenAction::None;
    }
    switch (code) {
        case KEY_UP:
            moveSelectionUp();
            break;
        case KEY_DOWN:
            moveSelectionDown();
            break;
        case KEY_CTRL_E:
            return MainScreenAction::EditContact;
        case KEY_DEL:
            return MainScreenAction::DeleteContact;
        case KEY_LEFT:
            if (pageCount() > 1) {
                showPreviousPage();
            }
            break;
        case KEY_RIGHT:
            if (pageCount() > 1) {
                showNextPage();
            }
            break;
        default:
            break;
    }
    return MainScreenAction::None;
}

namespace {

void enterMainScreen() {
    clearScreen();
    hideCursor();
}

}  // namespace

bool drawMainScreen() {
    rebuildVisibleContacts(searchText);
    const bool hasContacts = visibleCount() > 0;
    drawMenu(hasContacts);
    drawSearchBar();
    // Must follow the rebuild, which can change the page count, and precede the drawing of rows,
    // which depends on the page.
    clampCurrentPage();
    if (!hasContacts) {
        drawNoContacts();
    } else {
        drawListHeader();
        drawPageBar();
        drawContactRows(isSelectionOnPage() ? -1 : firstIndexOnPage());
    }
    return hasContacts;
}

int runMainScreen() {
    enterMainScreen();
    bool noticeShown = false;
    for (;;) {
        if (!terminalHoldsTheScreens()) {
            // Keys are not acted on while the notice shows, but for Ctrl+Q: every change is
            // saved already, so it leaves as a confirmed exit does.
            if (!noticeShown) {
                drawTerminalTooSmall();
                noticeShown = true;
            }
            const int code = readKey();
            if (code == KEY_INPUT_ENDED) {
                return EXIT_INPUT_ENDED;
            }
            if (code == KEY_CTRL_Q) {
                return EXIT_DONE;
            }
            if (code == KEY_SCREEN_CHANGED) {
                noticeShown = false;
                if (terminalHoldsTheScreens()) {
                    enterMainScreen();
                }
            }
            continue;
        }
        const bool hasContacts = drawMainScreen();
        const int code = readKey();
        if (code == KEY_INPUT_ENDED) {
            return EXIT_INPUT_ENDED;
        }
        if (code == KEY_SCREEN_CHANGED) {
            enterMainScreen();
            continue;
        }
        const std::uint64_t revisionBefore = contactsRevision;
        switch (applyMainScreenKey(code, hasContacts)) {
            case MainScreenAction::None:
                // Goes on to the next pass without clearing, so the screen is redrawn in place.
                continue;
            case MainScreenAction::AddContact:
                showAddForm();
                break;
            case MainScreenAction::EditContact:
                // The index is valid here because this action is returned only when the list just
                // drawn has contacts.
                showEditForm(visibleContact(targetIndex()));
                break;
            case MainScreenAction::DeleteContact:
                confirmDelete(visibleContact(targetIndex()));
                break;
            case MainScreenAction::ConfirmExit:
                if (confirmExit()) {
                    return EXIT_DONE;
                }
                break;
        }
        // A cancelled dialog leaves the revision unchanged, so no sync is run for it.
        if (contactsRevision != revisionBefore) {
            syncSavedChangesToFolder();  // a dialog saved a change
        }
        enterMainScreen();
    }
}
