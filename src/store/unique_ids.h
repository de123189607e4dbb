// The ids of a list just read from the contacts file, made unique.
#pragma once

#include <cstddef>
#include <cstdint>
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
