// The one list of all contacts, and the changes the dialogs make to it.
//
// Every change is saved to the contacts file at once and moves the main screen's
// selection and page to the changed contact.
#pragma once

#include <cstdint>
#include <vector>

#include "store/contact.h"

// All contacts: in file order after loading, sorted by first name after every save.
extern std::vector<Contact> contacts;

// Counts the changes made to `contacts`, so that what is derived from the list can tell
// that it is out of date. Bumped by every operation here and by the file reader; code that
// changes `contacts` by hand calls markContactsChanged.
extern std::uint64_t contactsRevision;
void markContactsChanged();

// Position of the first contact with this id, or -1.
int findContactIndex(std::int32_t id);

// Appends, saves, and selects the contact at its sorted position.
void addContact(Contact contact);

// Replaces the first contact with the same id, saves, and selects it. Does nothing when no
// contact has the id.
void updateContact(Contact contact);

// Removes the first contact with the id and saves; then keeps the selection on the page
// shown (or moves the page back to the selection).
void deleteContact(std::int32_t id);

// Orders `contacts` by first name, comparing unsigned bytes; equal names keep their order.
void sortContacts();
