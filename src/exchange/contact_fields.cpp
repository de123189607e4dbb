#include "exchange/contact_fields.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "exchange/ascii_text.h"

namespace {

struct FieldChanges {
    bool missing = false;
    bool barReplaced = false;
    bool lineEndReplaced = false;
};

bool needsChange(std::string_view text) {
    return anyWord(text, [](std::uint64_t word) { return wordHoldsAnyOf(word, "|\r\n"); });
}

// The text as the contacts file can hold it: `text` itself when it needs no change (the
// common case), else the changed text, written to `out`.
std::string_view storable(std::string_view text, std::string& out, FieldChanges& changes) {
    if (text.empty()) {
        changes.missing = true;
        return "-";
    }
    if (!needsChange(text)) {
        return text;
    }
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            out.push_back('/');
            changes.barReplaced = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out.push_back(' ');
            changes.lineEndReplaced = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void count(const FieldChanges& changes, ImportReport& report) {
    report.missingFields += changes.missing ? 1 : 0;
    report.barsReplaced += changes.barReplaced ? 1 : 0;
    report.lineEndsReplaced += changes.lineEndReplaced ? 1 : 0;
}

}  // namespace

void noteUnusable(ImportReport& report, UnusableEntry entry) {
    ++report.unusableCount;
    if (report.unusable.size() < UNUSABLE_ENTRIES_KEPT) {
        report.unusable.push_back(std::move(entry));
    }
}

SplitName splitFormattedName(std::string_view formattedName) {
    const std::string_view name = trimmedBlanks(formattedName);
    std::size_t blank = name.size();
    while (blank > 0 && !isBlank(name[blank - 1])) {
        --blank;
    }
    if (blank == 0) {
        return {name, {}};
    }
    return {trimmedBlanks(name.substr(0, blank)), name.substr(blank)};
}

void makeContact(const EntryParts& parts, std::size_t line, ContactMaker& maker,
                 ImportReport& report, const ImportedContactVisitor& visit) {
    std::string_view first = parts.givenName;
    std::string_view last = parts.familyName;
    if (first.empty() && last.empty()) {
        const SplitName split = splitFormattedName(parts.formattedName);
        first = split.first;
        last = split.last;
    }
    if (first.empty() && last.empty() && parts.mobile.empty()) {
        noteUnusable(report, {line, "it holds neither a name nor a number"});
        return;
    }
    if (first.size() > MAX_FIELD_BYTES || last.size() > MAX_FIELD_BYTES ||
        parts.mobile.size() > MAX_FIELD_BYTES) {
        noteUnusable(report, {line, "a name or number is longer than 1 MiB"});
        return;
    }
    FieldChanges firstChanges;
    FieldChanges lastChanges;
    FieldChanges mobileChanges;
    const std::string_view firstName = storable(first, maker.firstName, firstChanges);
    const std::string_view lastName = storable(last, maker.lastName, lastChanges);
    const std::string_view mobile = storable(parts.mobile, maker.mobile, mobileChanges);
    count(firstChanges, report);
    count(lastChanges, report);
    count(mobileChanges, report);
    ++report.contactsRead;
    visit(ImportedContact{firstName, lastName, mobile, line});
}
