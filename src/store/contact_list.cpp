#include "store/contact_list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "store/contact_ids.h"
#include "store/contacts_file.h"
#include "store/durable_file.h"
#include "store/unique_ids.h"

ContactTable contacts;
std::uint64_t contactsRevision = 0;

namespace {

BeforeFailureExit beforeFailureExit = nullptr;

[[noreturn]] void stopOnFileError() {
    if (beforeFailureExit != nullptr) {
        beforeFailureExit();
    }
    std::cerr << FILE_ERROR_MESSAGE << std::endl;
    std::exit(FILE_ERROR_EXIT_STATUS);
}

// The contacts file as this program last read or wrote it.
FileIdentity knownFile;

// Makes the change again on a list just read from the file: an edit of a contact the file
// no longer holds stores the edited contact, so nothing typed is lost; a delete of one
// already gone changes nothing; an add whose id the file already holds draws a new one.
void applyChange(ContactChange& change) {
    const int index = findContactIndex(change.contact.id);
    switch (change.kind) {
        case ContactChange::Add:
            if (index != -1) {
                change.contact.id = drawUnusedContactId();
            }
            contacts.push_back(change.contact);
            break;
        case ContactChange::Update:
            if (index == -1) {
                contacts.push_back(change.contact);
            } else {
                contacts.replace(static_cast<std::size_t>(index), change.contact);
            }
            break;
        case ContactChange::Delete:
            if (index != -1) {
                contacts.erase(static_cast<std::size_t>(index));
            }
            break;
    }
    markContactsChanged();
}

// Sorts and writes `contacts`; the caller holds the exclusive lock.
void writeUnderLock() {
    sortContacts();
    if (!writeContactsFile(CONTACTS_FILE_NAME, contacts)) {
        stopOnFileError();
    }
    knownFile = identityOf(CONTACTS_FILE_NAME);
}

}  // namespace

void setBeforeFailureExit(BeforeFailureExit hook) {
    beforeFailureExit = hook;
}

void markContactsChanged() {
    ++contactsRevision;
}

int findContactIndex(std::int32_t id) {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts.id(i) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A sorted list takes the new contact where the sort would put it; an unsorted one (just
// loaded from an unsorted file) gets it at the end, and the save sorts it all.
int addContact(Contact contact) {
    if (contacts.knownSorted()) {
        contacts.insertSorted(contact);
    } else {
        contacts.push_back(contact);
    }
    markContactsChanged();
    const std::int32_t id = saveChange({ContactChange::Add, contact});
    return findContactIndex(id);
}

int updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return -1;
    }
    if (contacts.knownSorted()) {
        contacts.replaceSorted(static_cast<std::size_t>(index), contact);
    } else {
        contacts.replace(static_cast<std::size_t>(index), contact);
    }
    markContactsChanged();
    const std::int32_t id = saveChange({ContactChange::Update, contact});
    return findContactIndex(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        const Contact removed = contacts[static_cast<std::size_t>(index)];
        contacts.erase(static_cast<std::size_t>(index));
        markContactsChanged();
        saveChange({ContactChange::Delete, removed});
    }
}

// A stable sort by first name, comparing unsigned bytes. A list that the changes here kept
// sorted costs nothing; otherwise its sorted front is kept and the rest sorted and merged
// in.
void sortContacts() {
    if (contacts.knownSorted()) {
        return;
    }
    if (contacts.sortByFirstName()) {
        markContactsChanged();
    }
}

void loadContacts() {
    const std::string path = contactsFilePath();
    createContactsFileIfMissing(path);
    std::vector<std::size_t> withoutId;
    {
        // Shared: never a file that a save of another run is writing in place.
        const FileChangeLock lock(path, false);
        if (!readContactsFile(path, contacts, withoutId, knownFile)) {
            stopOnFileError();
        }
    }
    markContactsChanged();
    makeIdsUnique(contacts, withoutId);
}

void saveContacts() {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    writeUnderLock();
}

std::int32_t saveChange(ContactChange change) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    if (identityOf(CONTACTS_FILE_NAME) != knownFile) {
        // Another program changed the file since this one last read or wrote it: the change
        // made here goes into the file as it is now, so both programs' changes survive. The
        // list made here goes first: the one read takes its place, never beside it.
        contacts.clear();
        std::vector<std::size_t> withoutId;
        if (!readContactsFile(CONTACTS_FILE_NAME, contacts, withoutId, knownFile)) {
            stopOnFileError();
        }
        makeIdsUnique(contacts, withoutId);
        markContactsChanged();
        applyChange(change);
    }
    writeUnderLock();
    return change.contact.id;
}

// Two contacts with one id would make an edit or a delete act on the wrong one.
std::int32_t drawUnusedContactId() {
    return drawNewContactId([](std::int32_t id) { return findContactIndex(id) != -1; });
}
