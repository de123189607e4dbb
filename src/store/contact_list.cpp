#include "store/contact_list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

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
    makeIdsUnique(withoutId);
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
