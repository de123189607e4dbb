#include "app/script_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_output.h"
#include "app/phone_region.h"
#include "app/program_process.h"
#include "console/console.h"
#include "search/phone_number_match.h"
#include "search/phone_numbers.h"
#include "search/text_finding.h"
#include "store/ascii_text.h"
#include "store/book_reading.h"
#include "store/contact_list.h"
#include "store/contact_table_runs.h"
#include "store/contacts_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"

namespace {

bool holdsTabOrReturn(std::string_view text) {
    return anyWord(text, [](std::uint64_t word) { return wordHoldsAnyOf(word, "\t\r"); });
}

void appendText(std::string& out, std::string_view text, LineTexts texts) {
    if (texts == LineTexts::TerminalSafe) {
        out += terminalSafeText(text);
    } else if (!holdsTabOrReturn(text)) {
        out += text;
    } else {
        for (const char c : text) {
            out += c == '\t' || c == '\r' ? ' ' : c;
        }
    }
}

// The line of a contact into a pipe when its three texts lie in one run "first|last|mobile"
// that holds no tab or carriage return, as nearly every one does: the run is looked at and
// copied at once, and its two bars become the tabs.
bool appendedAsOneRun(std::string& out, const ContactTable& book, std::size_t position) {
    const ContactTable::FieldRun run = book.fieldRun(position);
    const std::string_view joined(run.data, run.size);
    if (!run.joined || holdsTabOrReturn(joined)) {
        return false;
    }
    const std::size_t firstBar = out.size() + book.firstName(position).size();
    out += joined;
    out[firstBar] = '\t';
    out[firstBar + 1 + book.lastName(position).size()] = '\t';
    out += '\n';
    return true;
}

void appendLine(std::string& out, const ContactTable& book, std::size_t position, LineTexts texts) {
    if (texts == LineTexts::AsStored && appendedAsOneRun(out, book, position)) {
        return;
    }
    appendText(out, book.firstName(position), texts);
    out += '\t';
    appendText(out, book.lastName(position), texts);
    out += '\t';
    appendText(out, book.mobile(position), texts);
    out += '\n';
}

}  // namespace

std::vector<std::size_t> contactsWithNumber(const ContactTable& book, const std::string& number,
                                            const std::string& region) {
    std::vector<std::size_t> found;
    if (!phoneDigits(number)) {
        return found;
    }
    const PhoneTail tail = phoneTail(number);
    // Read only once a mobile passes the sieve: most books never need libphonenumber's
    // start, which costs milliseconds.
    std::optional<ComparedNumber> asked;
    for (std::size_t i = 0; i < book.size(); ++i) {
        const std::string_view mobile = book.mobile(i);
        if (!endsWithTail(mobile, tail)) {
            continue;
        }
        if (!asked) {
            asked = comparedNumber(number, region);
        }
        const std::optional<ComparedNumber> stored = comparedNumber(mobile, region);
        if (stored && samePhoneNumber(*asked, *stored)) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<std::size_t> contactsFound(const ProgramRequest& request, const std::string& region) {
    std::vector<std::size_t> found;
    switch (request.request) {
        case Request::Find:
            found = contactsHoldingText(contacts, request.text);
            break;
        case Request::Lookup:
            found = contactsWithNumber(contacts, request.text, region);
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

std::string contactLines(const ContactTable& book, const std::vector<std::size_t>& positions,
                         LineTexts texts) {
    std::string lines;
    for (const std::size_t position : positions) {
        appendLine(lines, book, position, texts);
    }
    return lines;
}

int runScriptCommand(const ProgramRequest& request) {
    // Before any file is opened: a closed standard output must not be taken by one.
    if (!prepareCommandOutput()) {
        reportOutputFailure("it is closed");
        return EXIT_FAILED;
    }
    const std::string path = contactsFilePath();
    const std::string region =
        request.request == Request::Lookup ? phoneRegionOfRun(request.region) : std::string();
    // Texts from files are no terminal's commands.
    const LineTexts texts =
        standardOutputIsTerminal() ? LineTexts::TerminalSafe : LineTexts::AsStored;
    // What find and lookup print, gathered while the book is read and printed once it is:
    // a book that cannot be read prints nothing, and the shared lock is never held while
    // a slow reader takes the output. Beyond a few megabytes it waits in a temporary file.
    KeptOutput foundLines;
    std::size_t foundCount = 0;
    BookReading reading = BookReading::Read;
    if (request.request == Request::List) {
        reading = readBookWithoutCreating(path, contacts);
    } else {
        // They print few of the contacts: the book is looked at a window at a time, so a
        // large one costs a window's memory, not the whole book's. Each window is the
        // book the filter looks at while its contacts are decided.
        reading = readBookInWindows(
            path, [&request, &region, &foundLines, &foundCount, texts](ContactTable& window) {
                std::swap(contacts, window);
                const std::vector<std::size_t> found = contactsFound(request, region);
                foundCount += found.size();
                foundLines.add(contactLines(contacts, found, texts));
                std::swap(contacts, window);
            });
    }
    if (reading == BookReading::Failed) {
        // The same two lines as the full-screen book's: the message, then the file and why.
        return reportUnreadableBook(path);
    }
    const auto keepingFailed = [&foundLines]() {
        std::fprintf(stderr, "contactbook: %s\n", foundLines.failure().c_str());
        return EXIT_FAILED;
    };
    if (!foundLines.failure().empty()) {
        return keepingFailed();
    }
    StandardOutput out;
    if (request.request == Request::List) {
        std::string line;
        for (std::size_t position = 0; position < contacts.size(); ++position) {
            line.clear();
            appendLine(line, contacts, position, texts);
            out.add(line);
        }
    } else if (!foundLines.sendTo(out)) {
        return keepingFailed();
    }
    if (!out.finish()) {
        reportOutputFailure(out.failure());
        return EXIT_FAILED;
    }
    printStoreNotices();
    return foundCount == 0 && request.request != Request::List ? EXIT_NOTHING_FOUND : EXIT_DONE;
}
