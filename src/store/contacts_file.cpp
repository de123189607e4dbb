#include "store/contacts_file.h"

#include <utility>

#include "store/contacts_format.h"
#include "store/durable_file.h"
#include "store/file_system.h"

std::string contactsFilePath() {
    const std::string directory = currentDirectory();
    if (directory.empty()) {
        return CONTACTS_FILE_NAME;
    }
    return pathInDirectory(directory, CONTACTS_FILE_NAME);
}

void createContactsFileIfMissing(const std::string& path) {
    if (!fileExists(path)) {
        createEmptyFile(path);
    }
}

bool readContactsFile(const std::string& path, ContactTable& list,
                      std::vector<std::size_t>& withoutId, FileIdentity& identity) {
    std::string bytes;
    if (!readWholeFile(path, bytes, &identity)) {
        return false;
    }
    appendContactsFromFile(std::move(bytes), list, withoutId);
    return true;
}

bool writeContactsFile(const std::string& path, const ContactTable& list) {
    // The lines go out in pieces of a bounded size: a million contacts never need a second
    // copy of the whole file in memory.
    const auto writeLines = [&list](const ByteSink& write) {
        constexpr std::size_t PIECE_SIZE = 1 << 20;
        std::string piece;
        piece.reserve(PIECE_SIZE + 4096);
        for (std::size_t i = 0; i < list.size(); ++i) {
            appendContactLine(piece, list, i);
            if (piece.size() >= PIECE_SIZE) {
                if (!write(piece)) {
                    return false;
                }
                piece.clear();
            }
        }
        return piece.empty() || write(piece);
    };
    return replaceFileDurably(path, writeLines);
}
