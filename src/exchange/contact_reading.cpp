#include "exchange/contact_reading.h"

#include "store/contact_table.h"

ImportedContactVisitor addedTo(ContactTable& table) {
    return [&table](const ImportedContact& contact) {
        table.push_back(contact.broughtId, contact.firstName, contact.lastName, contact.mobile);
    };
}
