/*
 * Decides from three sets of texts what is to happen to a linked contact. Missing sides are
 * settled first, then equal ones, then a change on one side, and only what remains is merged field
 * by field. Each step relies on the cases before it having returned.
 */
#include "exchange/three_way_merge.h"

namespace {

LinkDecision decided(LinkAction action, ContactTexts texts, bool writesCard, bool writesBook) {
    LinkDecision decision;
    decision.action = action;
    decision.texts = std::move(texts);
    decision.writesCard = writesCard;
    decision.writesBook = writesBook;
    return decision;
}

// With agreed (Ann, Lee, 1), book (Anna, Lee, 1) and card (Ann, Lee, 2) the result is (Anna, Lee,
// 2), and both sides are written.
LinkDecision mergedByField(const ContactTexts& book, const ContactTexts& card,
                           const ContactTexts& agreed) {
    LinkDecision decision;
    decision.action = LinkAction::MergeFields;
    for (std::size_t field = 0; field < CONTACT_TEXTS; ++field) {
        const bool bookChanged = book[field] != agreed[field];
        const bool cardChanged = card[field] != agreed[field];
        decision.texts[field] = cardChanged ? card[field] : book[field];
        if (bookChanged && cardChanged && book[field] != card[field]) {
            decision.conflicts.push_back({field, book[field], card[field]});
        }
    }
    // Compared after the merge, because a side may already hold the result: when the card wins all
    // the fields the book changed, the card needs no writing.
    decision.writesCard = decision.texts != card;
    decision.writesBook = decision.texts != book;
    return decision;
}

}  // namespace

LinkDecision decideLinkedContact(const std::optional<ContactTexts>& book,
                                 const std::optional<ContactTexts>& card,
                                 const ContactTexts& agreed) {
    if (!book && !card) {
        return decided(LinkAction::ForgetLink, {}, false, false);
    }
    if (!card) {
        return *book == agreed ? decided(LinkAction::DeleteContact, {}, false, true)
                               : decided(LinkAction::WriteCardAgain, *book, true, false);
    }
    if (!book) {
        return *card == agreed ? decided(LinkAction::RemoveCard, {}, true, false)
                               : decided(LinkAction::BringContactBack, *card, false, true);
    }
    const bool bookChanged = *book != agreed;
    const bool cardChanged = *card != agreed;
    // Tested before the changes, so the same edit made on both sides writes neither, while `texts`
    // still carries the new values.
    if (*book == *card) {
        return decided(LinkAction::Nothing, *book, false, false);
    }
    if (bookChanged && !cardChanged) {
        return decided(LinkAction::PatchCard, *book, true, false);
    }
    if (cardChanged && !bookChanged) {
        return decided(LinkAction::TakeCard, *card, false, true);
    }
    // Both sides changed here: had neither, they would be equal and have returned above.
    return mergedByField(*book, *card, agreed);
}
