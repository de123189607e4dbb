// The main screen: one pass draws it and reads one key; the key edits the search text,
// moves the selection, turns the page or opens a dialog.
#pragma once

#include "store/contact.h"
#include "system/exit_statuses.h"

// Memory ran out: the message on standard error, the terminal handed back. Status
// EXIT_FAILED when the change being saved did not reach the file; when the last change is in
// the file, the second line says so and the status is EXIT_CHANGE_SAVED.
inline constexpr const char* OUT_OF_MEMORY_MESSAGE = "Out of memory";
// The terminal cannot show the book (it cannot place the cursor), with
// EXIT_TERMINAL_CANNOT_SHOW: nothing was touched.
inline constexpr const char* TERMINAL_CANNOT_SHOW_MESSAGE =
    "contactbook: this terminal cannot place the cursor (TERM=dumb), so the contact book "
    "cannot be shown on it";

// Runs the main screen until the user confirms the exit or standard input ends; returns
// the exit status.
int runMainScreen();

// One pass's drawing: rebuilds the shown list from the search text and draws the menu, the
// search line and the table (or the empty notice) in place. Returns whether the table shows
// contacts.
bool drawMainScreen();

// What a key asks of the main loop once its effect on the screen state is made.
enum class MainScreenAction { None, AddContact, EditContact, DeleteContact, ConfirmExit };

// Applies one key code to the search text, the selection and the page, as the main screen
// does with `hasContacts` as found at the start of the pass.
MainScreenAction applyMainScreenKey(int code, bool hasContacts);

// The selection and page moves of the arrow keys.
void moveSelectionUp();
void moveSelectionDown();
void showPreviousPage();
void showNextPage();

// Lowers `currentPage` to the last page.
void clampCurrentPage();

// Index in `visibleContacts` of the row that is highlighted, which Ctrl+E and Del act on.
int targetIndex();
