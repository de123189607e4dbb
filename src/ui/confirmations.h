// The two questions answered with one key: Enter confirms, Esc declines.
#pragma once

#include "store/contact.h"

// Both return without a change when standard input ends; the main screen then finds the
// end of input at its next key read.

// Asks whether to delete the contact; deletes it on Enter.
void confirmDelete(Contact contact);

// Asks whether to leave the program; true on Enter, false on Esc.
bool confirmExit();
