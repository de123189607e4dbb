// What a sync does with one linked contact: the book's texts, the card's texts and the texts
// both last agreed on (kept in the link) tell which side changed, and so which side is to
// take the other's change. A pure decision: nothing is read or written here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/link_file.h"

enum class LinkAction {
    Nothing,           // neither side is to be written (both agree already)
    PatchCard,         // only the book changed: the card takes the book's texts
    TakeCard,          // only the card changed: the book takes the card's texts
    MergeFields,       // both changed: field by field; `texts` is what both are to hold
    DeleteContact,     // the card is gone, the contact unchanged since: the contact goes too
    WriteCardAgain,    // the card is gone, but the contact changed: its card is written again
    RemoveCard,        // the contact is gone, the card unchanged since: the file goes too
    BringContactBack,  // the contact is gone, but the card changed: the contact comes back
    ForgetLink,        // both are gone: only the link's line goes
};

// A field both sides changed, to different values: the card's is taken, and the book's is
// to be named to the user so that nothing is lost unseen.
struct FieldConflict {
    std::size_t field = 0;  // 0 first name, 1 last name, 2 mobile
    std::string bookValue;
    std::string cardValue;

    friend bool operator==(const FieldConflict&, const FieldConflict&) = default;
};

struct LinkDecision {
    LinkAction action = LinkAction::Nothing;
    // What both sides hold once the action is done, and so the link's next agreed texts;
    // empty texts for DeleteContact, RemoveCard and ForgetLink.
    ContactTexts texts;
    std::vector<FieldConflict> conflicts;  // for MergeFields only, by field
    bool writesCard = false;               // the card file is to be written (or removed)
    bool writesBook = false;               // the book is to be changed
};

// The decision for a contact whose `book` texts (none: deleted from the book) and `card`
// texts (none: its file is gone) are compared with the `agreed` ones. Where both changed,
// each field takes the side that changed it; a field both changed to different values takes
// the card's.
LinkDecision decideLinkedContact(const std::optional<ContactTexts>& book,
                                 const std::optional<ContactTexts>& card,
                                 const ContactTexts& agreed);
