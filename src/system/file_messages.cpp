/*
 * Keeps the latest failure and the waiting notices in variables the whole program shares: a new
 * failure overwrites the one before, while notices add up in order until taken.
 */
#include "system/file_messages.h"

#include <utility>

#include "system/file_system.h"

namespace {

FileError lastError;
std::vector<std::string> notices;

}  // namespace

const FileError& lastFileError() {
    return lastError;
}

void noteFileError(const std::string& path, const std::string& reason) {
    lastError = {absolutePath(path), reason};
}

std::string fileErrorLine() {
    return "contactbook: " + lastError.path + ": " + lastError.reason;
}

void addStoreNotice(std::string notice) {
    notices.push_back(std::move(notice));
}

std::vector<std::string> takeStoreNotices() {
    // Leaves the list empty, so no notice is handed out twice.
    return std::exchange(notices, {});
}
