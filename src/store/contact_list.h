// The one list of all contacts: loaded from the contacts file at start-up, changed by the
// dialogs, and saved to the file after every change. What keeps it in step with the file
// on disk, and the ends a failing load or save makes, are in book_on_disk.h.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
// the next save). A save that a kill cut off while it wrote the file in place is finished
// first. When the file cannot be read, or such a save cannot be finished here (the failure
// then names its journal): the failure exit.
void loadContacts();

// Sorts `contacts` and replaces the file with them. When that fails: the failure exit.
void saveContacts();

// One change to `contacts`, as saveChange takes it: besides the new values it carries the
// contact as the user picked it, so that the change finds that contact again in a file
// another program has changed meanwhile.
struct ContactChange {
    enum Kind { Add, Update, Delete } kind;
    Contact picked;   // the contact edited or deleted, as the list held it (unused for Add)
    Contact contact;  // the contact added, or the edited contact
};

// Makes the change and saves `contacts`, holding the file's exclusive lock from the check to
// the replacement. When another program has changed the file since this one last read or
// wrote it (seen by the file's identity, and by its bytes where the file clock cannot tell
// a later write from this one's), the file is read again and the change made on what it
// holds now: a picked contact whose id the file gave is found by that id (the later save
// wins where both changed it), one whose id was given at load by its three texts, the first
// in the file's order; a contact gone meanwhile is not deleted again, and an edit of one
// stores the edited contact. A delete or an edit never changes another contact. When
// `Contacts.txt` is gone (deleted or renamed away) it is written anew with every contact
// held here and the change. Gives the changed contact's id, new when an added one's was
// taken meanwhile. When the file cannot be written: the failure exit; when it is written but
// not forced to disk: the saved-change exit.
std::int32_t saveChange(ContactChange change);

// The same for many changes in one save: one lock, one check of the file, one replacement.
// Gives the changed contacts' ids, in the order of the changes.
std::vector<std::int32_t> saveChanges(std::vector<ContactChange>& changes);

// Adds every contact of `added` (with ids from drawUnusedContactIds) in one save, as
// saveChanges does with as many adds, but with the contacts kept compactly: a million of
// them cost the table's few bytes each, not a change record each. An id the file read again
// holds meanwhile is drawn anew. The table's texts move into the list where they can.
// `recheck`, when given, is called under the lock when the file was read again (another
// program changed it since this one read it), `contacts` holding what it holds now: it takes
// out of `added` what must not be added to that book after all. Nothing is written when
// nothing is left to add.
using AddedRecheck = std::function<void(ContactTable& added)>;
void saveAddedContacts(ContactTable added, const AddedRecheck& recheck = {});

// An id for a new contact that no contact in `contacts` has.
std::int32_t drawUnusedContactId();
// `count` ids for new contacts that no contact in `contacts` has, no two of them equal; as
// quick for a million as a million draws. Ids `drawn` by an earlier call come first, as
// they are: a caller can draw ahead of knowing how many it needs.
std::vector<std::int32_t> drawUnusedContactIds(std::size_t count,
                                               std::vector<std::int32_t> drawn = {});
