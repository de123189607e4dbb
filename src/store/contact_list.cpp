#include "store/contact_list.h"

#include <algorithm>

#include "store/contacts_file.h"
#include "ui/list_view.h"

std::vector<Contact> contacts;
std::uint64_t contactsRevision = 0;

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

namespace {

void selectContact(std::int32_t id) {
    selectedIndex = findContactIndex(id);
    currentPage = selectedIndex / ROWS_PER_PAGE;
}

bool firstNameBefore(const Contact& a, const Contact& b) {
    return a.firstName < b.firstName;
}

}  // namespace

void addContact(Contact contact) {
    const std::int32_t id = contact.id;
    contacts.push_back(std::move(contact));
    markContactsChanged();
    saveContacts();
    selectContact(id);
}

void updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return;
    }
    const std::int32_t id = contact.id;
    contacts[static_cast<std::size_t>(index)] = std::move(contact);
    markContactsChanged();
    saveContacts();
    selectContact(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        contacts.erase(contacts.begin() + index);
        markContactsChanged();
        saveContacts();
    }
    // The shown list is still the one the delete was confirmed on, the contact included.
    if (selectedIndex > lastIndexOnPage()) {
        selectedIndex = lastIndexOnPage();
    }
    currentPage = selectedIndex / ROWS_PER_PAGE;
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
