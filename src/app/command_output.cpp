/*
 * Gathers a command's answer in memory and writes it to standard output in large pieces, while
 * messages go to standard error. A caller adds bytes and must call finish, since nothing else
 * sends the last piece.
 */
#include "app/command_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/book_reading.h"
#include "store/contacts_file.h"
#include "store/file_messages.h"

namespace {

constexpr std::size_t PIECE = 1 << 20;

}  // namespace

StandardOutput::StandardOutput() {
    // The size is tested only after appending, so the text can outgrow PIECE by its last addition;
    // the spare room spares a reallocation for additions up to 4096 bytes.
    pending_.reserve(PIECE + 4096);
}

bool StandardOutput::add(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= PIECE) {
        send();
    }
    return ok_;
}

bool StandardOutput::finish() {
    send();
    errno = 0;
    if (ok_ && std::fflush(stdout) != 0) {
        fail();
    }
    return ok_;
}

void StandardOutput::send() {
    // Cleared so that an older error is not reported as this write's reason.
    errno = 0;
    if (ok_ && !pending_.empty() &&
        std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
        fail();
    }
    // Emptied after a failure too, so memory stays bounded.
    pending_.clear();
}

void StandardOutput::fail() {
    ok_ = false;
    failure_ = errno != 0 ? std::strerror(errno) : "the write failed";
}

void reportOutputFailure(const std::string& why) {
    std::fprintf(stderr, "contactbook: standard output could not be written: %s\n", why.c_str());
}

int reportUnreadableBook(const std::string& path) {
    const FileError& error = lastFileError();
    const std::string reason = error.reason.empty() ? whyUnreadable(path) : error.reason;
    std::fprintf(stderr, "%s\ncontactbook: %s: %s\n", FILE_ERROR_MESSAGE,
                 (error.path.empty() ? path : error.path).c_str(), reason.c_str());
    printStoreNotices();
    return FILE_ERROR_EXIT_STATUS;
}

void printStoreNotices() {
    for (const std::string& notice : takeStoreNotices()) {
        std::fprintf(stderr, "%s\n", notice.c_str());
    }
}
