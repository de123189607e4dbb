#include "exchange/contact_fields.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "exchange/text_encoding.h"
#include "store/ascii_text.h"

namespace {

struct FieldChanges {
    bool missing = false;
    bool barReplaced = false;
    bool blanked = false;
    bool controlReplaced = false;
};

// Whether a byte of the word may need a change: "|", a C0 control (below 0x20, tabs and
// line ends among them), DEL, or 0xC2, which starts a C1 control in UTF-8 (and the rare
// signs of U+00A0 to U+00BF). Plain text, accented letters too, fails them all in a few
// instructions.
bool wordMayNeedChange(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    const std::uint64_t below20 = (word - ONES * 0x20) & ~word & HIGHS;
    return below20 != 0 || wordHoldsAnyOf(word, "|\x7F\xC2");
}

bool byteMayNeedChange(unsigned char c) {
    return c < 0x20 || c == '|' || c == 0x7F || c == 0xC2;
}

// Whether a byte of the text may need a change. From four bytes on, the words looked at
// hold the text's bytes alone; a shorter text would have zeros, which are controls, added.
bool mayNeedChange(std::string_view text) {
    if (text.size() >= 4) {
        return anyWord(text, wordMayNeedChange);
    }
    for (const char c : text) {
        if (byteMayNeedChange(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

// A C1 control in UTF-8: U+0080 to U+009F, C2 80 to C2 9F.
bool c1ControlAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The UTF-8 text as the contacts file keeps it: `text` itself when it needs no change (the
// common case), else the changed text, written to `out`. A tab or a line end becomes a
// blank, and every other control character, which a terminal would act on, a "?".
std::string_view storable(std::string_view text, std::string& out, FieldChanges& changes) {
    if (text.empty()) {
        changes.missing = true;
        return "-";
    }
    if (!mayNeedChange(text)) {
        return text;
    }
    std::size_t first = 0;
    while (first < text.size() && text[first] != '|' &&
           !isControl(static_cast<unsigned char>(text[first])) && !c1ControlAt(text, first)) {
        ++first;
    }
    if (first == text.size()) {
        return text;  // a sign of U+00A0 to U+00BF, say
    }
    out.assign(text.substr(0, first));
    out.reserve(text.size());
    for (std::size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            out.push_back('/');
            changes.barReplaced = true;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out.push_back(' ');
            changes.blanked = true;
        } else if (isControl(static_cast<unsigned char>(c))) {
            out.push_back('?');
            changes.controlReplaced = true;
        } else if (c1ControlAt(text, i)) {
            ++i;  // its two bytes, one "?"
            out.push_back('?');
            changes.controlReplaced = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void count(const FieldChanges& changes, ImportReport& report, ContactTally& tally) {
    tally.missingFields += changes.missing ? 1 : 0;
    tally.barsReplaced += changes.barReplaced ? 1 : 0;
    tally.lineEndsReplaced += changes.blanked ? 1 : 0;
    tally.controlsReplaced += changes.controlReplaced ? 1 : 0;
    report.missingFields += changes.missing ? 1 : 0;
    report.barsReplaced += changes.barReplaced ? 1 : 0;
    report.lineEndsReplaced += changes.blanked ? 1 : 0;
    report.controlsReplaced += changes.controlReplaced ? 1 : 0;
}

// Counts what the entry held that is not kept, in the report and in the contact's tally.
void count(const NotKept& notKept, ImportReport& report, ContactTally& tally) {
    report.notKept.emails += notKept.emails;
    report.notKept.numbers += notKept.numbers;
    report.notKept.photos += notKept.photos;
    report.notKept.addresses += notKept.addresses;
    tally.emails = static_cast<std::uint32_t>(notKept.emails);
    tally.numbers = static_cast<std::uint32_t>(notKept.numbers);
    tally.photos = static_cast<std::uint32_t>(notKept.photos);
    tally.addresses = static_cast<std::uint32_t>(notKept.addresses);
}

bool anyCounted(const ContactTally& tally) {
    return tally.missingFields != 0 || tally.barsReplaced != 0 || tally.lineEndsReplaced != 0 ||
           tally.controlsReplaced != 0 || tally.emails != 0 || tally.numbers != 0 ||
           tally.photos != 0 || tally.addresses != 0;
}

// The first and last name of an entry, by the rules makeContact states.
SplitName nameOf(const EntryParts& parts) {
    if (parts.isOrganisation) {
        const std::string_view whole = trimmedBlanks(parts.formattedName).empty()
                                           ? trimmedBlanks(parts.organisation)
                                           : trimmedBlanks(parts.formattedName);
        if (!whole.empty()) {
            return {whole, {}};
        }
    }
    if (!parts.givenName.empty() || !parts.familyName.empty()) {
        return {parts.givenName, parts.familyName};
    }
    const SplitName split = splitFormattedName(parts.formattedName);
    if (!split.first.empty()) {
        return split;
    }
    return {trimmedBlanks(parts.organisation), {}};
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
    // For "Mary Ann Smith" this stops at 9, where "Smith" starts; at 0 there was no blank.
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
    const SplitName name = nameOf(parts);
    if (name.first.empty() && name.last.empty() && parts.mobile.empty()) {
        noteUnusable(report, {line, "it holds neither a name nor a number"});
        return;
    }
    if (name.first.size() > MAX_FIELD_BYTES || name.last.size() > MAX_FIELD_BYTES ||
        parts.mobile.size() > MAX_FIELD_BYTES) {
        noteUnusable(report, {line, "a name or number is longer than 1 MiB"});
        return;
    }
    FieldChanges firstChanges;
    FieldChanges lastChanges;
    FieldChanges mobileChanges;
    const std::string_view firstName = storable(name.first, maker.firstName, firstChanges);
    const std::string_view lastName = storable(name.last, maker.lastName, lastChanges);
    const std::string_view mobile = storable(parts.mobile, maker.mobile, mobileChanges);
    ContactTally tally;
    tally.contact = static_cast<std::uint32_t>(report.contactsRead);
    count(firstChanges, report, tally);
    count(lastChanges, report, tally);
    count(mobileChanges, report, tally);
    count(parts.notKept, report, tally);
    if (anyCounted(tally)) {
        report.tallies.push_back(tally);
    }
    ++report.contactsRead;
    visit(ImportedContact{firstName, lastName, mobile, line, parts.broughtId});
}

std::string_view storedAsImported(std::string_view bookText, std::string& scratch) {
    std::string decoded;
    const std::string_view text = asUtf8(bookText, NamedCharset::Unnamed, decoded);
    FieldChanges changes;
    const std::string_view stored = storable(text, scratch, changes);
    if (stored.data() == decoded.data()) {
        scratch = std::move(decoded);
        return scratch;
    }
    return stored;
}
