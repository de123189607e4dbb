// The one list of all contacts: loaded from the contacts file at start-up, changed by the
// dialogs, and saved to the file after every change.
#pragma once

#include <cstdint>

#include "store/contact.h"
#include "store/contact_table.h"

// All contacts: in file order after loading, sorted by first name after every save. Once
// sorted, the list stays sorted: an add, an edit and a delete each move only the contacts
// between the old place and the new one.
extern ContactTable contacts;

// Counts the changes made to `contacts`, so that what is derived from the list can tell
// that it is out of date. Bumped by every operation here; code that changes `contacts` by
// hand calls markContactsChanged.
extern std::uint64_t contactsRevision;
void markContactsChanged();

// Position of the first contact with this id, or -1.
int findContactIndex(std::int32_t id);

// Appends and saves; gives the position of the first contact with its id in the sorted
// list, where the screens then select it.
int addContact(Contact contact);

// Replaces the first contact with the same id and saves; gives the position of the first
// contact with that id afterwards. Does nothing and gives -1 when no contact has the id.
int updateContact(Contact contact);

// Removes the first contact with the id and saves. Does nothing when no contact has it.
void deleteContact(std::int32_t id);

// Orders `contacts` by first name, comparing unsigned bytes; equal names keep their order.
void sortContacts();

// Fills `contacts` from the contacts file in the working directory, creating it empty when
// it does not exist. Ids are then unique: a contact whose line gave no id, or the id of an
// earlier line, gets the smallest value no other contact has (in line order; written at
// the next save). When the file cannot be read: the failure exit.
void loadContacts();

// Sorts `contacts` and replaces the file with them. When that fails: the failure exit.
void saveContacts();

// One change made to `contacts`, as saveChange takes it.
struct ContactChange {
    enum Kind { Add, Update, Delete } kind;
    Contact contact;  // the contact added, the edited contact, or the one deleted
};

// Saves `contacts` after the change was made to them, holding the file's exclusive lock
// from the check to the replacement. When another program has changed the file since this
// one last read or wrote it, the file is read again and the change made on what it holds
// now (the later save wins where both changed one contact), and `contacts` then is that.
// Gives the changed contact's id, new when an added one's was taken meanwhile.
std::int32_t saveChange(ContactChange change);

// An id for a new contact that no contact in `contacts` has.
std::int32_t drawUnusedContactId();

// The failure exit: the hook runs first (start-up sets it to hand the terminal back, so the
// message lands on the user's own screen), then FILE_ERROR_MESSAGE goes to standard error
// and the process ends with FILE_ERROR_EXIT_STATUS.
using BeforeFailureExit = void (*)();
void setBeforeFailureExit(BeforeFailureExit hook);
