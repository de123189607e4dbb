#include "store/contact_list.h"

#include <utility>

#include "store/book_on_disk.h"
#include "store/contact_ids.h"
#include "store/contacts_file.h"
#include "store/unique_ids.h"
#include "system/durable_file.h"

ContactTable contacts;
std::uint64_t contactsRevision = 0;

namespace {

// The first contact, in the list's order, with these three texts; -1 when there is none.
int findByTexts(const Contact& contact) {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts.firstName(i) == contact.firstName &&
            contacts.lastName(i) == contact.lastName && contacts.mobile(i) == contact.mobile) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The adds of a batch whose ids the list read again holds (or an add before them) get new
// ones, in one pass over the list.
void giveAddsUnusedIds(std::vector<ContactChange>& changes) {
    std::vector<std::int32_t> ids;
    for (const ContactChange& change : changes) {
        if (change.kind == ContactChange::Add) {
            ids.push_back(change.contact.id);
        }
    }
    makeIdsUnused(contacts, ids, drawNewContactId);
    auto id = ids.begin();
    for (ContactChange& change : changes) {
        if (change.kind == ContactChange::Add) {
            change.contact.id = *id++;
        }
    }
}

// Makes the change on `contacts`, which holds what the user saw, or, when `reread`, what the
// file holds now. In a list read again a picked contact whose id a load gave (the file does
// not hold it) is found by its texts (`pickedByTexts`); an edit of a contact the list no
// longer holds stores the edited contact, so nothing typed is lost; a delete of one already
// gone changes nothing; a contact added or stored there whose id the list already holds gets
// a new one. A sorted list takes the contact where the sort would put it; an unsorted one
// (just loaded from an unsorted file) gets it at the end, and the save sorts it all.
// `oneOfMany`: the change is one of a batch, whose adds go at the end and are sorted in by
// the save at once.
void applyChange(ContactChange& change, bool reread, bool pickedByTexts, bool oneOfMany) {
    const bool sorted = contacts.knownSorted() && !oneOfMany;
    const auto giveUnusedIdIfTaken = [&change, reread] {
        if (reread && findContactIndex(change.contact.id) != -1) {
            change.contact.id = drawUnusedContactId();
        }
    };
    if (change.kind == ContactChange::Add) {
        giveUnusedIdIfTaken();
        if (sorted) {
            contacts.insertSorted(change.contact);
        } else {
            contacts.push_back(change.contact);
        }
        markContactsChanged();
        return;
    }
    const int index =
        pickedByTexts ? findByTexts(change.picked) : findContactIndex(change.picked.id);
    if (change.kind == ContactChange::Delete) {
        if (index != -1) {
            contacts.erase(static_cast<std::size_t>(index));
        }
    } else if (index != -1) {
        change.contact.id = contacts.id(static_cast<std::size_t>(index));
        if (sorted) {
            contacts.replaceSorted(static_cast<std::size_t>(index), change.contact);
        } else {
            contacts.replace(static_cast<std::size_t>(index), change.contact);
        }
    } else {
        giveUnusedIdIfTaken();
        contacts.push_back(change.contact);
    }
    markContactsChanged();
}

// Sorts and writes `contacts`, the save begun.
void sortAndWrite() {
    sortContacts();
    writeBookToDisk(contacts);
}

// Catches up with the file on disk; gives whether `contacts` was read again.
bool catchUp() {
    const bool reread = catchUpWithBookOnDisk(contacts);
    if (reread) {
        markContactsChanged();
    }
    return reread;
}

}  // namespace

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

int addContact(Contact contact) {
    const std::int32_t id = saveChange({ContactChange::Add, {}, std::move(contact)});
    return findContactIndex(id);
}

int updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return -1;
    }
    const Contact picked = contacts.contactAt(static_cast<std::size_t>(index));
    const std::int32_t id = saveChange({ContactChange::Update, picked, std::move(contact)});
    return findContactIndex(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        const Contact picked = contacts.contactAt(static_cast<std::size_t>(index));
        saveChange({ContactChange::Delete, picked, picked});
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
    loadBookFromDisk(contacts);
    markContactsChanged();
}

void saveContacts() {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    beginSave();
    sortAndWrite();
}

std::int32_t saveChange(ContactChange change) {
    std::vector<ContactChange> changes{std::move(change)};
    return saveChanges(changes).front();
}

std::vector<std::int32_t> saveChanges(std::vector<ContactChange>& changes) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    // Whose ids a load gave is known only until the file is read again.
    std::vector<bool> givenAtLoad;
    givenAtLoad.reserve(changes.size());
    for (const ContactChange& change : changes) {
        givenAtLoad.push_back(change.kind != ContactChange::Add && idGivenAtLoad(change.picked.id));
    }
    beginSave();
    const bool reread = catchUp();
    const bool batch = changes.size() > 1;
    if (reread && batch) {
        giveAddsUnusedIds(changes);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A batch's adds have ids the list read again does not hold already.
        const bool checkId = reread && !(batch && changes[i].kind == ContactChange::Add);
        applyChange(changes[i], checkId, reread && givenAtLoad[i], batch);
    }
    sortAndWrite();
    std::vector<std::int32_t> ids;
    ids.reserve(changes.size());
    for (const ContactChange& change : changes) {
        ids.push_back(change.contact.id);
    }
    return ids;
}

// Two contacts with one id would make an edit or a delete act on the wrong one.
std::int32_t drawUnusedContactId() {
    return drawNewContactId([](std::int32_t id) { return findContactIndex(id) != -1; });
}

void saveAddedContacts(ContactTable added, const AddedRecheck& recheck) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    beginSave();
    const bool reread = catchUp();
    if (reread && recheck) {
        recheck(added);
        if (added.empty()) {
            return;
        }
    }
    std::vector<std::int32_t> ids(added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        ids[i] = added.id(i);
    }
    if (reread) {
        makeIdsUnused(contacts, ids, drawNewContactId);
    }
    // At the end, and sorted in at once by the save.
    const std::size_t first = contacts.size();
    contacts.append(std::move(added));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        contacts.setId(first + i, ids[i]);
    }
    markContactsChanged();
    sortAndWrite();
}

std::vector<std::int32_t> drawUnusedContactIds(std::size_t count, std::vector<std::int32_t> drawn) {
    if (drawn.size() >= count) {
        drawn.resize(count);
        return drawn;
    }
    drawn.reserve(count);
    while (drawn.size() < count) {
        drawn.push_back(drawNewContactId([](std::int32_t) { return false; }));
    }
    // The ones drawn before are unused and distinct already, so they keep their values.
    makeIdsUnused(contacts, drawn, drawNewContactId);
    return drawn;
}
