// The add and edit forms: words typed on lines, each line edited on the screen and handed
// over by Enter. A form is drawn afresh, with what was typed so far, when the terminal
// changes size.
#pragma once

#include "store/contact.h"

inline constexpr const char* KEEP_VALUE_MARK = ".";

void showAddForm();
void showEditForm(Contact contact);
