/*
 * Draws the menu as a rule and aligned lines, from two tables joined by key code: menuItems gives
 * each entry's key, keyNames the text shown for it. drawMenu measures both tables for the column
 * widths, then formatMenuLine pads each line that applies. An entry whose key is not in keyNames
 * is drawn without a key column.
 */
#include "ui/command_menu.h"

#include <iomanip>
#include <iostream>
#include <sstream>

#include "console/console.h"

const KeyName keyNames[8] = {
    {"Esc", KEY_ESC},       {"Enter", KEY_ENTER},   {"Del", KEY_DEL},       {"Ctrl+Q", KEY_CTRL_Q},
    {"Ctrl+S", KEY_CTRL_S}, {"Ctrl+E", KEY_CTRL_E}, {"Ctrl+F", KEY_CTRL_F}, {"Ctrl+N", KEY_CTRL_N},
};

const MenuItem menuItems[4] = {
    {"Add", false, KEY_CTRL_N},
    {"Edit", true, KEY_CTRL_E},
    {"Delete", true, KEY_DEL},
    {"Exit", false, KEY_CTRL_Q},
};

std::string keyNameFor(int key) {
    for (const KeyName& entry : keyNames) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    return {};
}

std::size_t longestMenuName() {
    std::size_t longest = 0;
    for (const MenuItem& item : menuItems) {
        if (item.name.size() > longest) {
            longest = item.name.size();
        }
    }
    return longest;
}

std::size_t longestKeyName(const KeyName* table, int count) {
    std::size_t longest = 0;
    for (int i = 0; i < count; ++i) {
        if (table[i].name.size() > longest) {
            longest = table[i].name.size();
        }
    }
    return longest;
}

std::string formatMenuLine(const std::string& name, int key, int nameWidth, int keyWidth) {
    // A stream of its own, so the alignment set here never reaches standard output.
    std::ostringstream line;
    // setw holds for the next item only, so each field sets its own. With both widths 6, Add gives
    // "- ", then Add padded to 7, then Ctrl+N padded to 7.
    line << std::left << std::setw(2) << "-" << std::setw(nameWidth + 1) << name;
    const std::string keyName = keyNameFor(key);
    if (!keyName.empty()) {
        line << std::setw(keyWidth + 1) << keyName;
    }
    line << '\n';
    return line.str();
}

void drawMenu(bool hasContacts) {
    constexpr int entries = static_cast<int>(std::size(menuItems));
    // Rows are cleared for every entry, as fewer lines may follow: without contacts only Add and
    // Exit are drawn, and older lines would stay below them.
    for (int i = 1; i <= entries; ++i) {
        clearRow(MENU_ORIGIN.y + i, consoleWidth() / 2);
    }
    gotoXY(MENU_ORIGIN);
    drawRule();
    const int nameWidth = static_cast<int>(longestMenuName());
    const int keyWidth =
        static_cast<int>(longestKeyName(keyNames, static_cast<int>(std::size(keyNames))));
    for (const MenuItem& item : menuItems) {
        if (!item.needsContacts || hasContacts) {
            std::cout << formatMenuLine(item.name, item.key, nameWidth, keyWidth);
        }
    }
}
