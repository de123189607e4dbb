// The CSV reader: RFC 4180 records with a header row, whose columns are found by the header
// names of the exporters people use; each row is made a contact by the same rules as a card.
#pragma once

#include <string_view>

#include "exchange/contact_reading.h"

// Reads the rows of `bytes`, handing each contact to `visit` in file order. An input
// without a header naming a column it knows, or an empty one, is refused as a whole.
ImportReport readCsvContacts(std::string_view bytes, const ImportedContactVisitor& visit);
