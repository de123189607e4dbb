// The full-screen book and the folder of cards its book is linked to (`contactbook sync`):
// it syncs before the screen is drawn, and after each save merges what the save changed
// into its card. What either has to tell waits until the screen is left, and never stops
// the program or changes its exit status.
#pragma once

// When the book has a link file, the whole sync that `contactbook sync` runs, on the book
// just loaded. Without one, nothing beyond finding that it is not there.
void syncLinkedBookAtStart();

// After a save of the dialogs: the contacts the book changed merged into their cards
// (vdir_sync.h syncBookChangesToFolder), when the book has a link file.
void syncSavedChangesToFolder();

// The notices and failures of the syncs above, each once, on standard error: called once
// the terminal is handed back.
void printFolderSyncLines();
