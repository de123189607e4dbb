// The search filter: which contacts the main screen shows for the typed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"
#include "system/large_memory.h"

// A position in `contacts`; four bytes hold it, since positions are counted in int.
using ContactPosition = std::uint32_t;
// A list of positions, a large one on large pages.
using ContactPositions = std::vector<ContactPosition, LargeBlockAllocator<ContactPosition>>;

// The contacts that match the search text, as positions in `contacts`, in the order of
// `contacts`, each at most once. Rebuilt in full from `contacts` at the start of every pass
// of the main screen; every index of the list view counts in it.
extern ContactPositions visibleContacts;

// The text typed on the main screen; only a-z and 0-9 are ever added to it.
extern std::string searchText;

// Replaces `visibleContacts` by the contacts whose first name, last name or mobile contains
// `filter`, ignoring the case of A to Z; all contacts for the empty filter. A filter longer
// than every text of every contact is known to match none without being looked at, so a
// long typed filter costs a rebuild no more than the list does.
void rebuildVisibleContacts(const std::string& filter);

// Number of contacts shown, and a copy of the one at a position of `visibleContacts`.
int visibleCount();
Contact visibleContact(int index);

// Whether `part` occurs in `text`; with `ignoreCase`, A to Z match a to z.
bool containsText(std::string text, std::string part, bool ignoreCase);

// The text with A to Z turned into a to z; every other byte kept.
std::string toLowerCase(std::string text);
