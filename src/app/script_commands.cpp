#include "app/script_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/program_process.h"
#include "search/phone_numbers.h"
#include "search/search_filter.h"
#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store/contacts_file.h"
#include "store/file_messages.h"

namespace {

// Lines gathered into pieces of this size go out in one write each: a million contacts
// take a few dozen writes, not a million.
constexpr std::size_t OUTPUT_PIECE = 1 << 20;

void appendLine(std::string& out, const ContactTable& book, std::size_t position) {
    out += book.firstName(position);
    out += '\t';
    out += book.lastName(position);
    out += '\t';
    out += book.mobile(position);
    out += '\n';
}

// Standard output taken piece by piece; the first failed write is kept, with its reason.
class CommandOutput {
  public:
    CommandOutput() { pending_.reserve(OUTPUT_PIECE + 4096); }

    void add(const ContactTable& book, std::size_t position) {
        appendLine(pending_, book, position);
        if (pending_.size() >= OUTPUT_PIECE) {
            send();
        }
    }

    // Sends the rest; false when any write failed, `failure` telling why.
    bool finish() {
        send();
        errno = 0;
        if (ok_ && std::fflush(stdout) != 0) {
            fail();
        }
        return ok_;
    }

    const std::string& failure() const { return failure_; }

  private:
    void send() {
        errno = 0;
        if (ok_ && !pending_.empty() &&
            std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
            fail();
        }
        pending_.clear();
    }
    void fail() {
        ok_ = false;
        failure_ = errno != 0 ? std::strerror(errno) : "the write failed";
    }

    std::string pending_;
    bool ok_ = true;
    std::string failure_;
};

void reportOutputFailure(const std::string& why) {
    std::fprintf(stderr, "contactbook: standard output could not be written: %s\n", why.c_str());
}

}  // namespace

std::vector<std::size_t> contactsWithNumber(const ContactTable& book, const std::string& number) {
    std::vector<std::size_t> found;
    const std::optional<PhoneDigits> asked = phoneDigits(number);
    if (!asked) {
        return found;
    }
    const char last = asked->digits.back();
    for (std::size_t i = 0; i < book.size(); ++i) {
        const std::string_view mobile = book.mobile(i);
        if (lastPhoneDigit(mobile) != last) {
            continue;
        }
        const std::optional<PhoneDigits> stored = phoneDigits(mobile);
        if (stored && samePhoneNumber(*asked, *stored)) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<std::size_t> contactsFound(const ProgramRequest& request) {
    std::vector<std::size_t> found;
    switch (request.request) {
        case Request::Find:
            // The main screen's own filter, so a script finds what typing would show.
            rebuildVisibleContacts(request.text);
            found.assign(visibleContacts.begin(), visibleContacts.end());
            break;
        case Request::Lookup:
            found = contactsWithNumber(contacts, request.text);
            break;
        default:
            found.resize(contacts.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                found[i] = i;
            }
            break;
    }
    return found;
}

std::string contactLines(const ContactTable& book, const std::vector<std::size_t>& positions) {
    std::string lines;
    for (const std::size_t position : positions) {
        appendLine(lines, book, position);
    }
    return lines;
}

namespace {

// What the store had to tell on the way (a journal set aside).
void printStoreNoticesTo(std::FILE* stream) {
    for (const std::string& notice : takeStoreNotices()) {
        std::fprintf(stream, "%s\n", notice.c_str());
    }
}

}  // namespace

int runScriptCommand(const ProgramRequest& request) {
    // Before any file is opened: a closed standard output must not be taken by one.
    if (!prepareCommandOutput()) {
        reportOutputFailure("it is closed");
        return FILE_ERROR_EXIT_STATUS;
    }
    const std::string path = contactsFilePath();
    if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
        // The same two lines as the full-screen book's: the message, then the file and why.
        const FileError& error = lastFileError();
        const std::string reason = error.reason.empty() ? whyUnreadable(path) : error.reason;
        std::fprintf(stderr, "%s\ncontactbook: %s: %s\n", FILE_ERROR_MESSAGE,
                     (error.path.empty() ? path : error.path).c_str(), reason.c_str());
        printStoreNoticesTo(stderr);
        return FILE_ERROR_EXIT_STATUS;
    }
    const std::vector<std::size_t> found = contactsFound(request);
    CommandOutput out;
    for (const std::size_t position : found) {
        out.add(contacts, position);
    }
    if (!out.finish()) {
        reportOutputFailure(out.failure());
        return FILE_ERROR_EXIT_STATUS;
    }
    printStoreNoticesTo(stderr);
    return found.empty() && request.request != Request::List ? NOTHING_FOUND_EXIT_STATUS : 0;
}
