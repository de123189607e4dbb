// merge-cards A B: the conflict resolution vdirsyncer runs when one card was changed on both
// of its sides since its last run. It is given the two versions, the one of the folder the
// book is kept in step with first, and takes the one file both are to become.
#pragma once

#include "app/command_line.h"

// merge-cards A B: the result is B whole, with each of the book's three texts (first name,
// last name, mobile) patched in from A where A's differs from the texts the book's link last
// agreed on for the card's UID and B's does not; where both differ, B's is kept and A's
// named on standard error. A card the link does not hold gives B whole. The link is read
// under the book's lock; the book itself is neither read nor made.
//
// Both files get the result, each replaced as a folder of cards wants it (a temporary
// beside it, forced to disk, renamed over it). EXIT_FAILED, and nothing written, when either
// file cannot be read or is not one card that gives a contact, when their UIDs differ, or
// when the link cannot be read; EXIT_FAILED too when a file could not be written.
int runMergeCardsCommand(const ProgramRequest& request);
