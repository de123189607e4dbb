#include "search/search_filter.h"

#include "store/contact_list.h"

std::vector<std::size_t> visibleContacts;
std::string searchText;

int visibleCount() { return static_cast<int>(visibleContacts.size()); }

Contact visibleContact(int index) {
    return contacts[visibleContacts[static_cast<std::size_t>(index)]];
}

std::string toLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool containsText(std::string text, std::string part, bool ignoreCase) {
    if (ignoreCase) {
        text = toLowerCase(std::move(text));
        part = toLowerCase(std::move(part));
    }
    return text.find(part) != std::string::npos;
}

void rebuildVisibleContacts(std::string filter) {
    visibleContacts.clear();
    visibleContacts.reserve(contacts.size());
    if (filter.empty()) {
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            visibleContacts.push_back(i);
        }
        return;
    }
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& contact = contacts[i];
        if (containsText(contact.firstName, filter, true) ||
            containsText(contact.lastName, filter, true) ||
            containsText(contact.mobile, filter, true)) {
            visibleContacts.push_back(i);
        }
    }
}
