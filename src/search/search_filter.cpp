#include "search/search_filter.h"
#include "search/search_filter_internal.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

#include "store/contact_list.h"

std::vector<std::size_t> visibleContacts;
std::string searchText;

int visibleCount() {
    return static_cast<int>(visibleContacts.size());
}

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

namespace {

// The filter runs on every key, over every contact. To keep that to one scan of memory, the
// three fields of all contacts are kept lower-cased, one after another in one text, each
// field ended by a line feed. No field read from the file or typed in a form holds a line
// feed, so a match found in that text lies inside one field, and searching it finds exactly
// the contacts that a search of each field would.
struct FoldedFields {
    std::uint64_t revision = ~std::uint64_t{0};
    std::string text;
    std::vector<std::size_t> contactEnds;  // where each contact's fields end in `text`
    bool fieldHoldsSeparator = false;      // then the plain search is used instead
};

constexpr char FIELD_END = '\n';

FoldedFields folded;

// Copies the field to `at`, ends it, and returns the end.
char* putField(char* at, const std::string& field) {
    std::memcpy(at, field.data(), field.size());
    at += field.size();
    *at++ = FIELD_END;
    return at;
}

// Lower-cases A to Z in one run over the whole copy, which the compiler turns into wide
// instructions; field by field it could not.
void foldAll(std::string& text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(byte + (static_cast<unsigned char>(byte - 'A') < 26 ? 32 : 0));
    }
}

void refreshFoldedFields() {
    // The size is checked too, for code that changed the list without saying so.
    if (folded.revision == contactsRevision && folded.contactEnds.size() == contacts.size()) {
        return;
    }
    std::size_t size = 0;
    bool separator = false;
    for (const Contact& contact : contacts) {
        size += contact.firstName.size() + contact.lastName.size() + contact.mobile.size() + 3;
        separator = separator || contact.firstName.find(FIELD_END) != std::string::npos ||
                    contact.lastName.find(FIELD_END) != std::string::npos ||
                    contact.mobile.find(FIELD_END) != std::string::npos;
    }
    folded.fieldHoldsSeparator = separator;
    folded.text.resize(size);
    folded.contactEnds.resize(contacts.size());
    char* const begin = folded.text.data();
    char* at = begin;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        at = putField(at, contacts[i].firstName);
        at = putField(at, contacts[i].lastName);
        at = putField(at, contacts[i].mobile);
        folded.contactEnds[i] = static_cast<std::size_t>(at - begin);
    }
    foldAll(folded.text);
    folded.revision = contactsRevision;
}

bool matchesPlainly(const Contact& contact, const std::string& filter) {
    return containsText(contact.firstName, filter, true) ||
           containsText(contact.lastName, filter, true) ||
           containsText(contact.mobile, filter, true);
}

void rebuildByFields(const std::string& filter) {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (matchesPlainly(contacts[i], filter)) {
            visibleContacts.push_back(i);
        }
    }
}

void rebuildByFoldedText(const std::string& filter) {
    const std::string part = toLowerCase(filter);
    const std::string_view text = folded.text;
    std::size_t from = 0;
    std::size_t contact = 0;
    while (from < text.size()) {
        const std::size_t at = text.find(part, from);
        if (at == std::string_view::npos) {
            break;
        }
        // The contact whose fields hold the match; the search goes on after its fields.
        contact = static_cast<std::size_t>(
            std::upper_bound(folded.contactEnds.begin() + static_cast<std::ptrdiff_t>(contact),
                             folded.contactEnds.end(), at) -
            folded.contactEnds.begin());
        visibleContacts.push_back(contact);
        from = folded.contactEnds[contact];
        ++contact;
    }
}

}  // namespace

void rebuildVisibleContacts(std::string filter) {
    visibleContacts.resize(filter.empty() ? contacts.size() : 0);
    if (filter.empty()) {
        std::iota(visibleContacts.begin(), visibleContacts.end(), std::size_t{0});
        return;
    }
    refreshFoldedFields();
    if (folded.fieldHoldsSeparator || filter.find(FIELD_END) != std::string::npos) {
        rebuildByFields(filter);
    } else {
        rebuildByFoldedText(filter);
    }
}

std::size_t searchFilterMemoryBytes() {
    return folded.text.capacity() + folded.contactEnds.capacity() * sizeof(std::size_t) +
           visibleContacts.capacity() * sizeof(std::size_t);
}
