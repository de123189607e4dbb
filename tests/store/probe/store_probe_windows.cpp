// The store's probe on Windows: it does what the program does with the contacts file in the
// working folder, so that a test can watch a failing load or save end the process.
//
//   store_probe add     loadContacts, then addContact of one new contact (a save)
//   store_probe load    loadContacts only
//
// It prints "loaded N" on standard output once the file is loaded and "saved N" once a save
// is done (N the number of contacts), and ends with status 0; a failing load or save ends
// it as the program ends ("File could not be opened" on standard error, status 1).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "store/contact_list.h"

namespace {

void report(const char* what) {
    std::printf("%s %u\n", what, static_cast<unsigned>(contacts.size()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // As the program's console layer does: line feeds go out as they are, not as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (argc != 2 || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "add") != 0)) {
        std::cerr << "usage: store_probe add|load\n";
        return 2;
    }
    loadContacts();
    report("loaded");
    if (std::strcmp(argv[1], "add") == 0) {
        addContact(Contact{424242, "Probe", "Tester", "5550000"});
        report("saved");
    }
    return 0;
}
