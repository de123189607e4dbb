#include "store/contacts_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "console/console.h"
#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/contacts_format.h"
#include "store/durable_file.h"

namespace {

[[noreturn]] void stopOnFileError() {
    // The terminal first, so that the message lands on the user's own screen.
    restoreConsole();
    std::cerr << FILE_ERROR_MESSAGE << std::endl;
    std::exit(FILE_ERROR_EXIT_STATUS);
}

}  // namespace

bool fileExists(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void createEmptyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
    }
}

std::string currentDirectory() {
    std::string directory(256, '\0');
    for (;;) {
        if (::getcwd(directory.data(), directory.size()) != nullptr) {
            directory.resize(directory.find('\0'));
            return directory;
        }
        if (errno != ERANGE) {
            std::cerr << errno;
            return {};
        }
        directory.resize(directory.size() * 2);
    }
}

std::string contactsFilePath() {
    const std::string directory = currentDirectory();
    if (directory.empty()) {
        return CONTACTS_FILE_NAME;
    }
    return directory + "/" + CONTACTS_FILE_NAME;
}

void loadContacts() {
    const std::string path = contactsFilePath();
    if (!fileExists(path)) {
        createEmptyFile(path);
    }
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        stopOnFileError();
    }
    ParsedFile file = parseContactsText(bytes);
    contacts = std::move(file.contacts);
    markContactsChanged();
    // Lines whose first piece gives no number get an id no other contact has.
    for (const std::size_t position : file.withoutId) {
        contacts[position].id = drawNewContactId();
    }
}

void saveContacts() {
    sortContacts();
    if (!replaceFileDurably(CONTACTS_FILE_NAME, formatContactsText(contacts))) {
        stopOnFileError();
    }
}
