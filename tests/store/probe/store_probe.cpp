// A small program for the store's failure tests: it does what the program does with the
// contacts file in the working directory, so that it can run under fault injection
// (fiu-run) or as another user.
//
//   store_probe add     loadContacts, then addContact of one new contact (a save)
//   store_probe load    loadContacts only
//   store_probe script  loadContacts, then one change per line of standard input:
//                       "add FIRST LAST MOBILE", "delete FIRST", "edit FIRST NEWLAST"
//                       (the first contact with that first name); "saved N" after each
//   store_probe symbol NAME   status 0 when NAME is in the program's dynamic symbols
//   store_probe hold    takes the file's exclusive lock, as a save does, prints "locked",
//                       and keeps it until standard input ends
//
// It prints "loaded N" on standard output once the file is loaded and "saved N" once a save
// is done (N the number of contacts), and ends with status 0; a failing load or save ends
// it as the program ends ("File could not be opened" on standard error, status 1).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "system/durable_file.h"

namespace {

// Through stdio, not std::cout: the console layer keeps std::cout's bytes until a key read.
void report(const char* what) {
    std::printf("%s %zu\n", what, contacts.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "symbol") == 0) {
        return ::dlsym(RTLD_DEFAULT, argv[2]) != nullptr ? 0 : 1;
    }
    if (argc != 2) {
        std::cerr << "usage: store_probe add|load|script|hold|symbol NAME\n";
        return 2;
    }
    if (std::strcmp(argv[1], "load") == 0) {
        loadContacts();
        report("loaded");
        return 0;
    }
    if (std::strcmp(argv[1], "script") == 0) {
        loadContacts();
        report("loaded");
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string verb, first, second, third;
            words >> verb >> first >> second >> third;
            int at = -1;
            for (std::size_t i = 0; i < contacts.size() && at == -1; ++i) {
                if (contacts.firstName(i) == first) {
                    at = static_cast<int>(i);
                }
            }
            if (verb == "add") {
                addContact(Contact{drawUnusedContactId(), first, second, third});
            } else if (verb == "delete" && at != -1) {
                deleteContact(contacts.id(static_cast<std::size_t>(at)));
            } else if (verb == "edit" && at != -1) {
                Contact edited = contacts.contactAt(static_cast<std::size_t>(at));
                edited.lastName = second;
                updateContact(edited);
            }
            report("saved");
        }
        return 0;
    }
    if (std::strcmp(argv[1], "hold") == 0) {
        const FileChangeLock lock(CONTACTS_FILE_NAME, true);
        std::printf("locked\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (std::strcmp(argv[1], "add") == 0) {
        loadContacts();
        report("loaded");
        addContact(Contact{424242, "Probe", "Tester", "5550000"});
        report("saved");
        return 0;
    }
    std::cerr << "unknown mode " << argv[1] << '\n';
    return 2;
}
