/*
 * Looks contacts up by id through byId_, a sorted list of id and position pairs that may lag
 * behind the table. An entry counts once table_ confirms it. A stale one makes index() run again,
 * and an id missing from the list sends find through the table itself.
 */
#include "store/contact_positions.h"

#include <algorithm>

ContactPositions::ContactPositions(const ContactTable& table) : table_(table) {
    index();
}

void ContactPositions::index() {
    byId_.clear();
    byId_.reserve(table_.size());
    for (std::size_t i = 0; i < table_.size(); ++i) {
        byId_.emplace_back(table_.id(i), static_cast<std::uint32_t>(i));
    }
    // Stable, so that of two contacts with one id the first is found, as findContactIndex
    // finds it.
    std::stable_sort(byId_.begin(), byId_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int ContactPositions::find(std::int32_t id) {
    // The second pass searches the list just rebuilt, so one rebuild per call is enough.
    for (int pass = 0; pass < 2; ++pass) {
        const auto found =
            std::lower_bound(byId_.begin(), byId_.end(), id,
                             [](const std::pair<std::int32_t, std::uint32_t>& entry,
                                std::int32_t wanted) { return entry.first < wanted; });
        if (found == byId_.end() || found->first != id) {
            break;
        }
        if (found->second < table_.size() && table_.id(found->second) == id) {
            return static_cast<int>(found->second);
        }
        index();  // the table moved it since the last pass
    }
    // An id that no contact has costs this full walk on every call.
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (table_.id(i) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
