#include "store/contact_list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

#include "store/contact_ids.h"
#include "store/contacts_file.h"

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

bool firstNameBefore(const Contact& a, const Contact& b) {
    return a.firstName < b.firstName;
}

// Lines whose first piece gives no number get an id no other contact has.
void giveIdsTo(const std::vector<std::size_t>& withoutId) {
    if (withoutId.empty()) {
        return;
    }
    std::unordered_set<std::int32_t> used;
    used.reserve(contacts.size());
    for (const Contact& contact : contacts) {
        used.insert(contact.id);
    }
    for (const std::size_t position : withoutId) {
        used.erase(contacts[position].id);  // what the line gave is no id
    }
    for (const std::size_t position : withoutId) {
        contacts[position].id = drawNewContactId(used);
    }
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
    const std::int32_t id = contact.id;
    contacts.push_back(std::move(contact));
    markContactsChanged();
    saveContacts();
    return findContactIndex(id);
}

int updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return -1;
    }
    const std::int32_t id = contact.id;
    contacts[static_cast<std::size_t>(index)] = std::move(contact);
    markContactsChanged();
    saveContacts();
    return findContactIndex(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        contacts.erase(contacts.begin() + index);
        markContactsChanged();
        saveContacts();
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
    std::vector<std::size_t> withoutId;
    if (!readContactsFile(contactsFilePath(), contacts, withoutId)) {
        stopOnFileError();
    }
    markContactsChanged();
    giveIdsTo(withoutId);
}

void saveContacts() {
    sortContacts();
    if (!writeContactsFile(CONTACTS_FILE_NAME, contacts)) {
        stopOnFileError();
    }
}

// Two contacts with one id would make an edit or a delete act on the wrong one.
std::int32_t drawUnusedContactId() {
    return drawNewContactId([](std::int32_t id) { return findContactIndex(id) != -1; });
}
