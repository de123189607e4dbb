// The positions of a table's contacts by id, for a run of many lookups (a sync asks for the
// contact of every linked card, more than once): one pass over the table, then each lookup a
// search of the ids, where findContactIndex walks the whole list every time.
//
// The table may change meanwhile (a contact replaced, erased, added): every position given
// is checked against the table first, and one that no longer holds makes a new pass; an id
// the last pass did not see is looked for in the table itself, so a contact added since is
// found too. Ids are taken to be unique, as a load and every change leave them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "store/contact_table.h"

class ContactPositions {
  public:
    // Keeps a reference to `table`, which must outlive it.
    explicit ContactPositions(const ContactTable& table);

    // The position of the contact with this id in the table as it is now, or -1.
    int find(std::int32_t id);

  private:
    void index();

    const ContactTable& table_;
    std::vector<std::pair<std::int32_t, std::uint32_t>> byId_;  // sorted by id
};
