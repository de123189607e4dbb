#include "ui/contact_changes.h"

#include "store/contact_list.h"
#include "ui/list_view.h"

namespace {

void selectStoredPosition(int position) {
    selectedIndex = position;
    currentPage = selectedIndex / ROWS_PER_PAGE;
}

}  // namespace

void storeNewContact(Contact contact) {
    selectStoredPosition(addContact(std::move(contact)));
}

void storeEditedContact(Contact contact) {
    const int position = updateContact(std::move(contact));
    if (position != -1) {
        selectStoredPosition(position);
    }
}

void removeStoredContact(std::int32_t id) {
    deleteContact(id);
    // The shown list is still the one the delete was confirmed on, the contact included.
    if (selectedIndex > lastIndexOnPage()) {
        selectedIndex = lastIndexOnPage();
    }
    currentPage = selectedIndex / ROWS_PER_PAGE;
}
