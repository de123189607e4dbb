// The add and edit forms: words read from standard input in line mode, with echo.
#pragma once

#include "store/contact.h"

inline constexpr const char* KEEP_VALUE_MARK = ".";

void showAddForm();
void showEditForm(Contact contact);
