#include "store/contact_list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "store/contact_ids.h"
#include "store/contacts_file.h"
#include "store/durable_file.h"

std::vector<Contact> contacts;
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

bool firstNameBefore(const Contact& a, const Contact& b) {
    return a.firstName < b.firstName;
}

// Ids are unique within the list, so an edit or a delete finds the contact shown. A
// contact keeps the id its line gave unless an earlier line gave the same one; those, and
// the lines that gave none, get the smallest values no other contact has, in line order.
// They come from the file's content alone, so every program that reads the same file gives
// the same contact the same id.
void makeIdsUnique(const std::vector<std::size_t>& withoutId) {
    std::vector<bool> needsId(contacts.size(), false);
    for (const std::size_t position : withoutId) {
        needsId[position] = true;
    }
    // Each id with the lines that gave it, first line first.
    std::vector<std::pair<std::int32_t, std::size_t>> given;
    given.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (!needsId[i]) {
            given.emplace_back(contacts[i].id, i);
        }
    }
    std::sort(given.begin(), given.end());
    std::vector<std::int32_t> kept;
    kept.reserve(given.size());
    bool anyNeeded = !withoutId.empty();
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i > 0 && given[i].first == given[i - 1].first) {
            needsId[given[i].second] = true;
            anyNeeded = true;
        } else {
            kept.push_back(given[i].first);
        }
    }
    if (!anyNeeded) {
        return;
    }
    std::int32_t candidate = 0;
    std::size_t next = 0;  // the first kept id not below the candidate
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (!needsId[i]) {
            continue;
        }
        for (;;) {
            while (next < kept.size() && kept[next] < candidate) {
                ++next;
            }
            if (next == kept.size() || kept[next] != candidate) {
                break;
            }
            ++candidate;
        }
        contacts[i].id = candidate++;
    }
}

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
                contacts[static_cast<std::size_t>(index)] = change.contact;
            }
            break;
        case ContactChange::Delete:
            if (index != -1) {
                contacts.erase(contacts.begin() + index);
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
        if (contacts[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int addContact(Contact contact) {
    contacts.push_back(contact);
    markContactsChanged();
    const std::int32_t id = saveChange({ContactChange::Add, contact});
    return findContactIndex(id);
}

int updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return -1;
    }
    contacts[static_cast<std::size_t>(index)] = contact;
    markContactsChanged();
    const std::int32_t id = saveChange({ContactChange::Update, contact});
    return findContactIndex(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        const Contact removed = contacts[static_cast<std::size_t>(index)];
        contacts.erase(contacts.begin() + index);
        markContactsChanged();
        saveChange({ContactChange::Delete, removed});
    }
}

// A stable sort by first name, comparing unsigned bytes (std::string compares through
// char_traits<char>, which orders as unsigned char). After one add or one edit the list is
// sorted but for a short tail, so the sorted front is kept and only the rest is sorted and
// merged in.
void sortContacts() {
    const auto sortedEnd = std::is_sorted_until(contacts.begin(), contacts.end(), firstNameBefore);
    if (sortedEnd == contacts.end()) {
        return;
    }
    std::stable_sort(sortedEnd, contacts.end(), firstNameBefore);
    std::inplace_merge(contacts.begin(), sortedEnd, contacts.end(), firstNameBefore);
    markContactsChanged();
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
    makeIdsUnique(withoutId);
}

void saveContacts() {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    writeUnderLock();
}

std::int32_t saveChange(ContactChange change) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    if (identityOf(CONTACTS_FILE_NAME) != knownFile) {
        // Another program changed the file since this one last read or wrote it: the change
        // made here goes into the file as it is now, so both programs' changes survive.
        std::vector<Contact> current;
        std::vector<std::size_t> withoutId;
        if (!readContactsFile(CONTACTS_FILE_NAME, current, withoutId, knownFile)) {
            stopOnFileError();
        }
        contacts = std::move(current);
        makeIdsUnique(withoutId);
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
