// The changes the dialogs make: each hands the contact to the store, which saves it, and
// then moves the main screen's selection and page to the result, before the main loop's
// next pass rebuilds the shown list.
#pragma once

#include <cstdint>

#include "store/contact.h"

// Adds the contact; the selection goes to its position in the sorted `contacts`, on its
// page.
void storeNewContact(Contact contact);

// Replaces the stored contact with the same id; the selection goes to its new position.
// Nothing changes when no contact has the id.
void storeEditedContact(Contact contact);

// Removes the first contact with the id; then the selection is kept on the page shown (the
// list as it was shown when the delete was confirmed), or the page moves back to it.
void removeStoredContact(std::int32_t id);
