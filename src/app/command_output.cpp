/*
 * Carries what the commands print: results to standard output in large pieces, errors and notices
 * to standard error. KeptOutput holds text back, in memory and past a limit in a temporary file,
 * until sendTo passes it to a StandardOutput. Both classes remember their first failure and write
 * nothing after it. StandardOutput needs finish at the end, or its last piece stays unwritten.
 */
#include "app/command_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/program_process.h"
#include "store/book_reading.h"
#include "store/contacts_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/path_facts.h"

namespace {

constexpr std::size_t PIECE = 1 << 20;

}  // namespace

StandardOutput::StandardOutput() {
    // The extra 4096 bytes let an add run a little past PIECE without a new allocation.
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
    // After a failed send the flush is skipped, so the first reason is not overwritten.
    if (ok_ && std::fflush(stdout) != 0) {
        fail();
    }
    return ok_;
}

void StandardOutput::send() {
    errno = 0;
    if (ok_ && !pending_.empty() &&
        std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
        fail();
    }
    // Emptied after a failure too, so that later adds do not pile up in memory.
    pending_.clear();
}

void StandardOutput::fail() {
    ok_ = false;
    failure_ = errno != 0 ? std::strerror(errno) : "the write failed";
}

KeptOutput::~KeptOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool KeptOutput::add(std::string_view bytes) {
    if (!ok_) {
        return false;
    }
    // At the limit the older text goes to the file and the new bytes start the memory afresh,
    // which keeps the order.
    if (memory_.size() + bytes.size() > IN_MEMORY_BYTES && !moveToFile()) {
        return false;
    }
    memory_.append(bytes);
    return true;
}

bool KeptOutput::moveToFile() {
    if (file_ == nullptr) {
        const TemporaryFile temporary = openUnlinkedTemporaryFile();
        directory_ = temporary.directory;
        file_ = temporary.file;
        if (file_ == nullptr) {
            fail(temporary.failure);
            return false;
        }
    }
    errno = 0;
    if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
        fail(errno != 0 ? std::strerror(errno) : "the write failed");
        return false;
    }
    memory_.clear();
    return true;
}

bool KeptOutput::sendTo(StandardOutput& out) {
    if (ok_ && file_ != nullptr) {
        errno = 0;
        // A stream that was written needs a flush or a seek before it is read.
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
            fail(errno != 0 ? std::strerror(errno) : "the write failed");
            return false;
        }
        std::string piece(PIECE, '\0');
        std::size_t got = 0;
        while ((got = std::fread(piece.data(), 1, piece.size(), file_)) > 0) {
            out.add(std::string_view(piece.data(), got));
        }
        if (std::ferror(file_) != 0) {
            fail(errno != 0 ? std::strerror(errno) : "it could not be read back");
            return false;
        }
    }
    if (!ok_) {
        return false;
    }
    // Memory holds what was added last, so it follows the file. True says only that the kept text
    // was read back; whether it was written, `out` tells.
    out.add(memory_);
    return true;
}

void KeptOutput::fail(const std::string& why) {
    ok_ = false;
    failure_ = "the output could not be kept in a temporary file in " + directory_ + ": " + why;
    memory_.clear();
    memory_.shrink_to_fit();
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
    return EXIT_FAILED;
}

void printStoreNotices() {
    for (const std::string& notice : takeStoreNotices()) {
        std::fprintf(stderr, "%s\n", notice.c_str());
    }
}
