// A large vCard input read in parts side by side. The input is cut only at a line that is
// BEGIN:VCARD and nothing more: the reader of the whole input starts a fresh card there
// whatever came before it (a card left without its END is given up just the same), so each
// part can be read on its own. Where a part's end shows that the whole input's reader would
// have read on (a quoted-printable value, an AGENT's card), the rest is read again in one
// piece from that part's start.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/vcard_parts.h"
#include "exchange/vcard_reader.h"
#include "store/contact_table.h"
#include "system/worker_threads.h"

namespace {

constexpr std::uint64_t TO_THE_END = std::numeric_limits<std::uint64_t>::max();

// How far past a cut's aim a card's start is looked for; a cut without one is dropped.
constexpr std::size_t CUT_SEARCH_BYTES = std::size_t{64} << 10;

// The offset of the first line at or after `aim` that is BEGIN:VCARD as it stands (CR LF or
// LF, not folded on); 0 when there is none within CUT_SEARCH_BYTES, or reading failed.
std::uint64_t cardStartAfter(const RangeSource& readAt, std::uint64_t aim) {
    constexpr std::string_view MARK = "\nBEGIN:VCARD";
    std::string bytes(CUT_SEARCH_BYTES, '\0');
    const long long got = readAt(aim - 1, bytes.data(), bytes.size());
    if (got <= 0) {
        return 0;
    }
    const std::string_view seen(bytes.data(), static_cast<std::size_t>(got));
    for (std::size_t at = seen.find(MARK); at != std::string_view::npos;
         at = seen.find(MARK, at + 1)) {
        std::size_t end = at + MARK.size();
        if (end < seen.size() && seen[end] == '\r') {
            ++end;
        }
        // The line feed and the byte after it, which tells whether the line goes on.
        if (end + 1 < seen.size() && seen[end] == '\n' && seen[end + 1] != ' ' &&
            seen[end + 1] != '\t') {
            return aim + at;  // the line starts one byte after the aim's look-back
        }
    }
    return 0;
}

// Where each part starts: 0, then rising offsets of card starts near even shares.
std::vector<std::uint64_t> partStarts(const RangeSource& readAt, std::uint64_t size,
                                      std::size_t parts) {
    std::vector<std::uint64_t> starts{0};
    for (std::size_t k = 1; k < parts; ++k) {
        const std::uint64_t aim = size / parts * k;
        if (aim <= starts.back()) {
            continue;
        }
        const std::uint64_t start = cardStartAfter(readAt, aim);
        if (start > starts.back() && start < size) {
            starts.push_back(start);
        }
    }
    return starts;
}

// The bytes from `from` up to `to`, a piece at a time.
ByteSource rangeOf(const RangeSource& readAt, std::uint64_t from, std::uint64_t to) {
    return [&readAt, at = from, to](char* into, std::size_t room) mutable -> long long {
        const std::uint64_t left = to - at;
        const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
        if (asked == 0) {
            return 0;
        }
        const long long got = readAt(at, into, asked);
        if (got > 0) {
            at += static_cast<std::uint64_t>(got);
        }
        return got;
    };
}

// One part as its thread read it: the contacts kept compactly until they are handed over.
struct PartRead {
    ContactTable contacts;
    std::vector<std::size_t> lines;  // each contact's, counted from the part's start
    ImportReport report;
    VcardPartEnd end;
    bool read = false;
};

// Adds what a part read to the report of the parts before it; its lines come after
// `lineBase` lines.
void addPartReport(ImportReport& into, ImportReport& part, std::size_t lineBase) {
    for (ContactTally tally : part.tallies) {
        tally.contact += static_cast<std::uint32_t>(into.contactsRead);
        into.tallies.push_back(tally);
    }
    into.notKept.emails += part.notKept.emails;
    into.notKept.numbers += part.notKept.numbers;
    into.notKept.photos += part.notKept.photos;
    into.notKept.addresses += part.notKept.addresses;
    into.contactsRead += part.contactsRead;
    for (UnusableEntry& entry : part.unusable) {
        entry.line += lineBase;
        if (into.unusable.size() < UNUSABLE_ENTRIES_KEPT) {
            into.unusable.push_back(std::move(entry));
        }
    }
    into.unusableCount += part.unusableCount;
    into.cardsSkipped += part.cardsSkipped;
    into.missingFields += part.missingFields;
    into.barsReplaced += part.barsReplaced;
    into.lineEndsReplaced += part.lineEndsReplaced;
    into.controlsReplaced += part.controlsReplaced;
    if (into.textReadAs.empty()) {
        into.textReadAs = std::move(part.textReadAs);
    }
}

}  // namespace

namespace {

// readVcardContactsInParts, with each part's contacts appended whole to `into` where it is
// given (each part's lines are then not kept); `visit` takes what is read again in one
// piece, and, without `into`, every part's contacts.
bool readInParts(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                 std::size_t windowBytes, const ImportedContactVisitor& visit, ContactTable* into,
                 ImportReport& report) {
    const std::vector<std::uint64_t> starts =
        partStarts(readAt, size, std::max<std::size_t>(parts, 1));
    const std::size_t count = starts.size();
    const auto endOf = [&starts, count](std::size_t part) {
        return part + 1 < count ? starts[part + 1] : TO_THE_END;
    };
    std::vector<PartRead> read(count);
    TaskThreads threads(count, [&](std::size_t part) {
        PartRead& done = read[part];
        const std::uint64_t bytes = std::min(endOf(part), size) - starts[part];
        done.contacts.reserve(static_cast<std::size_t>(bytes / 64) + 1);
        done.contacts.reserveTexts(static_cast<std::size_t>(bytes / 2));
        const bool keepLines = into == nullptr;
        done.read = readVcardPart(
            rangeOf(readAt, starts[part], endOf(part)), windowBytes,
            [&done, keepLines](const ImportedContact& contact) {
                done.contacts.push_back(contact.broughtId, contact.firstName, contact.lastName,
                                        contact.mobile);
                if (keepLines) {
                    done.lines.push_back(contact.line);
                }
            },
            done.report, done.end);
    });
    report = ImportReport();
    report.format = ExchangeFormat::Vcard;
    std::size_t lineBase = 0;
    for (std::size_t part = 0; part < count; ++part) {
        threads.waitFor(part);
        PartRead done = std::move(read[part]);
        if (!done.read) {
            return false;
        }
        if (done.end.cutSomething && part + 1 < count) {
            // The cut after this part was wrong: from its start on, the input is read as one.
            PartRead rest;
            rest.read = readVcardPart(
                rangeOf(readAt, starts[part], TO_THE_END), windowBytes,
                [&](const ImportedContact& contact) {
                    ImportedContact shifted = contact;
                    shifted.line += lineBase;
                    visit(shifted);
                },
                rest.report, rest.end);
            addPartReport(report, rest.report, lineBase);
            return rest.read;
        }
        if (into != nullptr) {
            into->append(std::move(done.contacts));
        } else {
            for (std::size_t i = 0; i < done.contacts.size(); ++i) {
                visit({done.contacts.firstName(i), done.contacts.lastName(i),
                       done.contacts.mobile(i), done.lines[i] + lineBase, done.contacts.id(i)});
            }
        }
        addPartReport(report, done.report, lineBase);
        lineBase += done.end.lines;
    }
    return true;
}

}  // namespace

bool readVcardContactsInParts(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                              std::size_t windowBytes, const ImportedContactVisitor& visit,
                              ImportReport& report) {
    return readInParts(readAt, size, parts, windowBytes, visit, nullptr, report);
}

bool readVcardContactsInPartsInto(const RangeSource& readAt, std::uint64_t size, std::size_t parts,
                                  std::size_t windowBytes, ContactTable& into,
                                  ImportReport& report) {
    return readInParts(readAt, size, parts, windowBytes, addedTo(into), &into, report);
}
