#include "search/search_filter.h"
#include "search/search_filter_internal.h"

#include <numeric>
#include <string_view>

#include "search/folded_search.h"

#include "store/contact_list.h"
#include "store/contact_table_runs.h"

ContactPositions visibleContacts;
std::string searchText;

int visibleCount() {
    return static_cast<int>(visibleContacts.size());
}

Contact visibleContact(int index) {
    return contacts.contactAt(visibleContacts[static_cast<std::size_t>(index)]);
}

std::string toLowerCase(std::string text) {
    for (char& c : text) {
        c = asciiLower(c);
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

bool holdsFolded(std::string_view text, const FoldedPart& part) {
    return useVectorSearch ? part.inTextVector(text, 0) : part.inTextPortable(text);
}

// The field by field search, for a contact whose texts stand apart or a part holding "|".
bool fieldsHold(std::size_t position, const FoldedPart& part) {
    return holdsFolded(contacts.firstName(position), part) ||
           holdsFolded(contacts.lastName(position), part) ||
           holdsFolded(contacts.mobile(position), part);
}

// Every position is written and the count of the shown ones moves on by one or none: no
// branch to mispredict where about half the contacts match (a filter of one letter).
template <bool VECTOR>
void appendMatches(const FoldedPart& part) {
    const std::size_t count = contacts.size();
    visibleContacts.resize(count);
    ContactPosition* const shownAt = visibleContacts.data();
    std::size_t shown = 0;
    contacts.forEachFieldRun([&](std::size_t i, const ContactTable::FieldRun& run) {
        const bool holds = !run.joined ? fieldsHold(i, part)
                           : VECTOR    ? part.inTextVector({run.data, run.size}, run.readableAfter)
                                       : part.inTextPortable({run.data, run.size});
        shownAt[shown] = static_cast<ContactPosition>(i);
        shown += holds ? 1 : 0;
    });
    visibleContacts.resize(shown);
}

}  // namespace

void setFilterSearchPath(FilterSearchPath path) {
    useVectorSearch = path == FilterSearchPath::Vector;
}

// One pass over the list's own bytes, nothing kept between rebuilds. The texts of most
// contacts stand as one run "first|last|mobile", and none of its three texts holds "|", so
// a part without "|" lies in the run exactly when it lies in one of the texts; the run of
// a contact is searched in one step. The id is not in the run, so it is never searched.
namespace {

// A filter up to this long is searched for at once. A longer one, which few texts can hold,
// has the texts measured first: one that none is as long as is neither folded nor searched.
constexpr std::size_t FILTER_SEARCHED_AT_ONCE = 255;

bool someTextIsAsLongAs(std::size_t length) {
    if (length <= FILTER_SEARCHED_AT_ONCE) {
        return true;
    }
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts.firstName(i).size() >= length || contacts.lastName(i).size() >= length ||
            contacts.mobile(i).size() >= length) {
            return true;
        }
    }
    return false;
}

}  // namespace

void rebuildVisibleContacts(const std::string& filter) {
    const std::size_t count = contacts.size();
    // Room for a few more than all: an add then grows no copy of the list beside it. A list
    // that became much shorter (the file read again) gives the rest back.
    const std::size_t room = count + count / 16 + 16;
    if (visibleContacts.capacity() < count || visibleContacts.capacity() > 2 * room) {
        ContactPositions fresh;
        fresh.reserve(room);
        visibleContacts.swap(fresh);
    }
    if (filter.empty()) {
        visibleContacts.resize(count);
        std::iota(visibleContacts.begin(), visibleContacts.end(), ContactPosition{0});
        return;
    }
    visibleContacts.clear();
    if (!someTextIsAsLongAs(filter.size())) {
        return;
    }
    const FoldedPart part(toLowerCase(filter));
    if (part.text().find('|') != std::string::npos) {
        for (std::size_t i = 0; i < count; ++i) {
            if (fieldsHold(i, part)) {
                visibleContacts.push_back(static_cast<ContactPosition>(i));
            }
        }
    } else if (useVectorSearch) {
        appendMatches<true>(part);
    } else {
        appendMatches<false>(part);
    }
}

std::size_t searchFilterMemoryBytes() {
    return visibleContacts.capacity() * sizeof(ContactPosition);
}
