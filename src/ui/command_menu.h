// The command menu under the search line, and the names of keys shown on any screen.
#pragma once

#include <cstddef>
#include <string>

struct MenuItem {
    std::string name;
    bool needsContacts;  // shown only while the table shows contacts
    int key;
};

struct KeyName {
    std::string name;
    int key;
};

extern const KeyName keyNames[8];
extern const MenuItem menuItems[4];

// The menu on rows 17 to 21: a rule, then one line per entry that applies.
void drawMenu(bool hasContacts);

// One menu line, line end included: "-", the name and the key's name in left-aligned
// fields of the given widths plus one.
std::string formatMenuLine(const std::string& name, int key, int nameWidth, int keyWidth);

// The key's name from `keyNames`, or the empty string.
std::string keyNameFor(int key);

std::size_t longestMenuName();
std::size_t longestKeyName(const KeyName* table, int count);
