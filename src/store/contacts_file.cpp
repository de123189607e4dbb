#include "store/contacts_file.h"

#include <cstring>
#include <utility>
#include <vector>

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
    LargeBytes bytes;
    if (!readWholeFile(path, bytes, &identity)) {
        return false;
    }
    appendContactsFromFile(std::move(bytes), list, withoutId);
    return true;
}

bool writeContactsFile(const std::string& path, const ContactTable& list) {
    // The lines go out in pieces of a bounded size: a million contacts never need a second
    // copy of the whole file in memory. A line read from the file just as it is written
    // again is copied from the bytes read; a run of such lines that lie one after another
    // there, as the lines of a sorted file do, goes out from those bytes as it stands.
    const auto writeLines = [&list](const ByteSink& write) {
        constexpr std::size_t PIECE_SIZE = 1 << 20;
        constexpr std::size_t WRITTEN_AS_IT_STANDS = 1 << 16;
        std::vector<char> piece(PIECE_SIZE);
        std::size_t used = 0;
        const auto flushPiece = [&] {
            const bool ok = used == 0 || write({piece.data(), used});
            used = 0;
            return ok;
        };
        // Lines kept as read, not yet sent.
        const char* keptStart = nullptr;
        std::size_t keptSize = 0;
        const auto flushKept = [&] {
            if (keptSize >= WRITTEN_AS_IT_STANDS) {
                if (!flushPiece() || !write({keptStart, keptSize})) {
                    return false;
                }
            } else if (keptSize > 0) {
                if (used + keptSize > piece.size() && !flushPiece()) {
                    return false;
                }
                std::memcpy(piece.data() + used, keptStart, keptSize);
                used += keptSize;
            }
            keptSize = 0;
            return true;
        };
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string_view line = list.lineAsRead(i);
            if (!line.empty()) {
                if (keptSize > 0 && line.data() == keptStart + keptSize) {
                    keptSize += line.size();
                    continue;
                }
                if (!flushKept()) {
                    return false;
                }
                keptStart = line.data();
                keptSize = line.size();
                continue;
            }
            if (!flushKept()) {
                return false;
            }
            const std::size_t room = contactLineRoom(list, i);
            if (used + room > piece.size()) {
                if (!flushPiece()) {
                    return false;
                }
                if (room > piece.size()) {
                    piece.resize(room);  // a line of long texts
                }
            }
            used = static_cast<std::size_t>(writeContactLine(piece.data() + used, list, i) -
                                            piece.data());
        }
        return flushKept() && flushPiece();
    };
    return replaceFileDurably(path, writeLines);
}
