#include "search/search_filter.h"
#include "search/search_filter_internal.h"

#include <numeric>
#include <string_view>

#include "search/folded_search.h"

#include "store/contact_list.h"

std::vector<ContactPosition> visibleContacts;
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

std::size_t findFolded(std::string_view text, std::size_t readableAfter, std::string_view part) {
    return useVectorSearch ? findFoldedVector(text, readableAfter, part)
                           : findFoldedPortable(text, part);
}

bool holdsFolded(std::string_view text, std::string_view part) {
    return findFolded(text, 0, part) != FOLDED_NOT_FOUND;
}

// Runs closer than this in memory are searched as one text.
constexpr std::size_t GROUP_GAP = 64;

}  // namespace

void setFilterSearchPath(FilterSearchPath path) {
    useVectorSearch = path == FilterSearchPath::Vector;
}

namespace {

// The contacts of the group [first, end) whose runs hold the part, appended to
// `visibleContacts`. The group's bytes are searched as one text from match to match.
void searchGroup(std::size_t first, std::size_t end, const std::string& part) {
    const ContactTable::FieldRun last = contacts.fieldRun(end - 1);
    const char* const stop = last.data + last.size;
    std::size_t i = first;
    const char* from = contacts.fieldRun(i).data;
    while (i < end) {
        const std::size_t found =
            findFolded({from, static_cast<std::size_t>(stop - from)}, last.readableAfter, part);
        if (found == FOLDED_NOT_FOUND) {
            return;
        }
        const char* const match = from + found;
        // The contacts whose runs end before the match hold none: it is the first.
        ContactTable::FieldRun run = contacts.fieldRun(i);
        while (run.data + run.size <= match) {
            run = contacts.fieldRun(++i);
        }
        if (match < run.data) {
            from = run.data;  // the match lay between runs: search again from this one
            continue;
        }
        if (static_cast<std::size_t>(run.data + run.size - match) >= part.size()) {
            visibleContacts.push_back(static_cast<ContactPosition>(i));
        }
        if (++i < end) {
            from = contacts.fieldRun(i).data;
        }
    }
}

}  // namespace

// One pass over the list's own bytes, nothing kept between rebuilds. The texts of most
// contacts stand as one run "first|last|mobile", and none of its three texts holds "|", so
// a part without "|" lies in the run exactly when it lies in one of the texts. The id is
// not in the run, so it is never searched.
//
// In a list loaded from a sorted file the runs of one contact after another lie a line
// apart in the file's bytes. Such a group of runs is searched as one text, from match to
// match: a match counts for the contact whose run holds it whole. So a part that few
// contacts hold costs one scan of the bytes, not one search per contact.
void rebuildVisibleContacts(std::string filter) {
    const std::size_t count = contacts.size();
    if (filter.empty()) {
        visibleContacts.resize(count);
        std::iota(visibleContacts.begin(), visibleContacts.end(), ContactPosition{0});
        return;
    }
    visibleContacts.clear();
    const std::string part = toLowerCase(std::move(filter));
    const bool partHoldsJoin = part.find('|') != std::string::npos;
    std::size_t i = 0;
    while (i < count) {
        if (!contacts.fieldRun(i).joined || partHoldsJoin) {
            if (holdsFolded(contacts.firstName(i), part) ||
                holdsFolded(contacts.lastName(i), part) || holdsFolded(contacts.mobile(i), part)) {
                visibleContacts.push_back(static_cast<ContactPosition>(i));
            }
            ++i;
            continue;
        }
        const std::size_t end = contacts.runGroupEnd(i, GROUP_GAP);
        searchGroup(i, end, part);
        i = end;
    }
}

std::size_t searchFilterMemoryBytes() {
    return visibleContacts.capacity() * sizeof(ContactPosition);
}
