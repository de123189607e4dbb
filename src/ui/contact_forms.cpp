#include "ui/contact_forms.h"

// The forms come with the next piece of work; until then Ctrl+N and Ctrl+E change nothing.
void showAddForm() {}
void showEditForm(Contact) {}
