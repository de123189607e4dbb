#include "exchange/contact_reading.h"

#include "store/contact_table.h"

ImportedContactVisitor addedTo(ContactTable& table) {
    return [&table](const ImportedContact& contact) {
        table.push_back(0, contact.firstName, contact.lastName, contact.mobile);
    };
}
