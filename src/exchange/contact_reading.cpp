/*
 * Fills a table from the contacts read, and corrects a report once some of them are dropped, in
 * one pass over two rising lists.
 */
#include "exchange/contact_reading.h"

#include "store/contact_table.h"

ImportedContactVisitor addedTo(ContactTable& table) {
    // The table is held by reference, so it must outlive the visitor.
    return [&table](const ImportedContact& contact) {
        table.push_back(contact.broughtId, contact.firstName, contact.lastName, contact.mobile);
    };
}

void takeBackCounts(ImportReport& report, const std::uint32_t* positions,
                    const std::uint32_t* positionsEnd, std::size_t base) {
    std::size_t kept = 0;
    const std::uint32_t* met = positions;
    for (ContactTally& tally : report.tallies) {
        // Also steps past dropped contacts that have no tally; `met` never moves back.
        while (met != positionsEnd && *met - base < tally.contact) {
            ++met;
        }
        if (met != positionsEnd && *met - base == tally.contact) {
            report.missingFields -= tally.missingFields;
            report.barsReplaced -= tally.barsReplaced;
            report.lineEndsReplaced -= tally.lineEndsReplaced;
            report.controlsReplaced -= tally.controlsReplaced;
            report.notKept.emails -= tally.emails;
            report.notKept.numbers -= tally.numbers;
            report.notKept.photos -= tally.photos;
            report.notKept.addresses -= tally.addresses;
            continue;
        }
        // Moves down by the dropped contacts before it: with base 10 and positions 11 and 14,
        // tally 3 becomes 2 and tally 5 becomes 3.
        tally.contact -= static_cast<std::uint32_t>(met - positions);
        report.tallies[kept++] = tally;
    }
    report.tallies.resize(kept);
}
