#include "exchange/contact_fields.h"

#include <cstring>

#include "exchange/ascii_text.h"

namespace {

struct FieldChanges {
    bool missing = false;
    bool barReplaced = false;
    bool lineEndReplaced = false;
};

// The text as the contacts file can hold it, in `out`.
FieldChanges storable(std::string_view text, std::string& out) {
    FieldChanges changes;
    out.clear();
    if (text.empty()) {
        out = "-";
        changes.missing = true;
        return changes;
    }
    if (std::memchr(text.data(), '|', text.size()) == nullptr &&
        std::memchr(text.data(), '\n', text.size()) == nullptr &&
        std::memchr(text.data(), '\r', text.size()) == nullptr) {
        out.assign(text);
        return changes;
    }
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
    return changes;
}

void count(const FieldChanges& changes, ImportReport& report) {
    report.missingFields += changes.missing ? 1 : 0;
    report.barsReplaced += changes.barReplaced ? 1 : 0;
    report.lineEndsReplaced += changes.lineEndReplaced ? 1 : 0;
}

}  // namespace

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
        report.unusable.push_back({line, "it holds neither a name nor a number"});
        return;
    }
    if (first.size() > MAX_FIELD_BYTES || last.size() > MAX_FIELD_BYTES ||
        parts.mobile.size() > MAX_FIELD_BYTES) {
        report.unusable.push_back({line, "a name or number is longer than 1 MiB"});
        return;
    }
    count(storable(first, maker.firstName), report);
    count(storable(last, maker.lastName), report);
    count(storable(parts.mobile, maker.mobile), report);
    ++report.contactsRead;
    visit(ImportedContact{maker.firstName, maker.lastName, maker.mobile, line});
}
