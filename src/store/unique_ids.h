// The ids of a list just read from the contacts file, made unique.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "store/contact_table.h"

// Ids are unique within the list, so an edit or a delete finds the contact shown. A
// contact keeps the id its line gave unless an earlier line gave the same one; those, and
// the contacts at the positions `withoutId` (whose lines gave none, in rising order), get
// the smallest values no other contact has, in line order. They come from the file's
// content alone, so every program that reads the same file gives the same contact the same
// id. Gives the ids it gave, in rising order.
std::vector<std::int32_t> makeIdsUnique(ContactTable& table,
                                        const std::vector<std::size_t>& withoutId);

// Gives each id of `ids` that a contact of `table` or an earlier entry of `ids` has a new
// value from `draw`, drawn again while the table or any entry has it, so that the ids of a
// batch of new contacts are unused and a new one never takes the id a later entry has. One pass
// over the table, whatever the number of ids: a million contacts added at once are not a million
// scans of the list.
using IdDraw = std::function<std::int32_t(const std::function<bool(std::int32_t)>& taken)>;
void makeIdsUnused(const ContactTable& table, std::vector<std::int32_t>& ids, const IdDraw& draw);

// The ids that occur more than once in `ids`, each once, in rising order; almost always
// none. One pass through the set the two above keep, so a million ids cost little beside
// writing their contacts out.
std::vector<std::int32_t> idsHeldMoreThanOnce(const std::vector<std::int32_t>& ids);
