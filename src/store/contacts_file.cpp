#include "store/contacts_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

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
    std::vector<std::size_t> withoutId;
    appendContactsFromText(bytes, contacts, withoutId);
    markContactsChanged();
    if (withoutId.empty()) {
        return;
    }
    // Lines whose first piece gives no number get an id no other contact has.
    std::unordered_set<std::int32_t> used;
    used.reserve(contacts.size());
    for (const Contact& contact : contacts) {
        used.insert(contact.id);
    }
    for (const std::size_t position : withoutId) {
        used.erase(contacts[position].id);  // what the line gave is no id
    }
    for (const std::size_t position : withoutId) {
        contacts[position].id = drawNewContactId(used);
    }
}

void saveContacts() {
    sortContacts();
    // The lines go out in pieces of a bounded size: a million contacts never need a second
    // copy of the whole file in memory.
    const auto writeLines = [](const ByteSink& write) {
        constexpr std::size_t PIECE_SIZE = 1 << 20;
        std::string piece;
        piece.reserve(PIECE_SIZE + 4096);
        for (const Contact& contact : contacts) {
            appendContactLine(piece, contact);
            if (piece.size() >= PIECE_SIZE) {
                if (!write(piece)) {
                    return false;
                }
                piece.clear();
            }
        }
        return piece.empty() || write(piece);
    };
    if (!replaceFileDurably(CONTACTS_FILE_NAME, writeLines)) {
        stopOnFileError();
    }
}
