// Shared by the unit tests: the program's state set to a known value, and standard output
// caught in a string.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "search/search_filter.h"
#include "store/contact_list.h"
#include "ui/list_view.h"

// The state of a freshly started program over the given contacts, with the table showing
// all of them.
inline void resetProgramState(std::vector<Contact> list = {}) {
    contacts = ContactTable::fromList(list);
    markContactsChanged();
    searchText.clear();
    rebuildVisibleContacts("");
    selectedIndex = 0;
    currentPage = 0;
}

// Contacts named by first name only, with ids 1, 2, 3, ...
inline std::vector<Contact> contactsNamed(const std::vector<std::string>& firstNames) {
    std::vector<Contact> list;
    for (const std::string& name : firstNames) {
        const auto id = static_cast<std::int32_t>(list.size() + 1);
        list.push_back({id, name, name + "son", "555" + std::to_string(id)});
    }
    return list;
}

// First names N100, N101, ... in rising order.
inline std::vector<std::string> numberedNames(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        list.push_back("N" + std::to_string(100 + i));
    }
    return list;
}

// Catches what is written to standard output while it lives. The console sends cursor and
// colour sequences only while `terminal` is set.
class CapturedOutput {
  public:
    explicit CapturedOutput(bool terminal = false)
        : wasTerminal_(outputIsTerminal()), saved_(std::cout.rdbuf(caught_.rdbuf())) {
        setOutputIsTerminal(terminal);
    }
    ~CapturedOutput() {
        std::cout.rdbuf(saved_);
        setOutputIsTerminal(wasTerminal_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const { return caught_.str(); }

  private:
    bool wasTerminal_;
    std::ostringstream caught_;
    std::streambuf* saved_;
};
