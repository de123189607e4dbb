#include "search/search_filter.h"
#include "search/search_filter_internal.h"

#include <numeric>
#include <string_view>

#include "search/folded_search.h"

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

bool useVectorSearch = true;

bool holdsFolded(std::string_view text, std::size_t readableAfter, std::string_view part) {
    return useVectorSearch ? holdsFoldedVector(text, readableAfter, part)
                           : holdsFoldedPortable(text, part);
}

}  // namespace

void setFilterSearchPath(FilterSearchPath path) {
    useVectorSearch = path == FilterSearchPath::Vector;
}

// One pass over the list's own bytes, nothing kept between rebuilds: the texts of most
// contacts stand as one run "first|last|mobile", and none of its three texts holds "|", so
// a part without "|" lies in the run exactly when it lies in one of the texts. The id is
// not in the run, so it is never searched.
void rebuildVisibleContacts(std::string filter) {
    const std::size_t count = contacts.size();
    if (filter.empty()) {
        visibleContacts.resize(count);
        std::iota(visibleContacts.begin(), visibleContacts.end(), std::size_t{0});
        return;
    }
    visibleContacts.clear();
    const std::string part = toLowerCase(std::move(filter));
    const bool partHoldsJoin = part.find('|') != std::string::npos;
    for (std::size_t i = 0; i < count; ++i) {
        const ContactTable::FieldRun run = contacts.fieldRun(i);
        const bool shown = run.joined && !partHoldsJoin
                               ? holdsFolded({run.data, run.size}, run.readableAfter, part)
                               : holdsFolded(contacts.firstName(i), 0, part) ||
                                     holdsFolded(contacts.lastName(i), 0, part) ||
                                     holdsFolded(contacts.mobile(i), 0, part);
        if (shown) {
            visibleContacts.push_back(i);
        }
    }
}

std::size_t searchFilterMemoryBytes() {
    return visibleContacts.capacity() * sizeof(std::size_t);
}
