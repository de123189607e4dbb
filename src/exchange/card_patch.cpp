// The card patcher: the import's reader tells where the lines of the contact stand, and
// only those lines are written again; the bytes between them are copied as they came.
#include "exchange/card_patch.h"

#include <algorithm>
#include <optional>

#include "exchange/text_encoding.h"
#include "exchange/vcard_lines.h"
#include "exchange/vcard_reader.h"
#include "store/ascii_text.h"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::size_t FOLD_AT = 75;
constexpr std::string_view MISSING_FIELD = "-";
constexpr std::string_view EXTENSION = " ext. ";  // how the reader writes a tel: URI's ext=

std::string_view present(std::string_view text) {
    return text == MISSING_FIELD ? std::string_view{} : text;
}

// The card as the import reads it, with the lines it was read from.
struct ReadCard {
    CardReading reading;
    VcardCardLines lines;
    std::string_view prefix;  // a byte order mark, no part of the offsets
    std::string_view body;    // the bytes after it
};

ReadCard readCard(std::string_view bytes) {
    ReadCard card;
    card.body = bytes;
    if (bytes.starts_with(BYTE_ORDER_MARK)) {
        card.prefix = bytes.substr(0, BYTE_ORDER_MARK.size());
        card.body.remove_prefix(BYTE_ORDER_MARK.size());
    }
    CardReading& reading = card.reading;
    const ImportReport report = readVcardCardLines(
        card.body,
        [&reading](const ImportedContact& contact) {
            if (!reading.oneCard) {
                reading.oneCard = true;
                reading.texts = {std::string(contact.firstName), std::string(contact.lastName),
                                 std::string(contact.mobile)};
            }
        },
        card.lines);
    reading.oneCard =
        card.lines.contacts == 1 && report.unusableCount == 0 && report.cardsSkipped == 0;
    reading.groupCard =
        card.lines.contacts == 0 && report.unusableCount == 0 && report.cardsSkipped == 1;
    if (!reading.oneCard) {
        return card;
    }
    WholeContentLine line;
    if (card.lines.uid != NO_LINE && wholeContentLineAt(card.body, card.lines.uid, line)) {
        reading.uid = std::string(trimmedBlanks(line.content.value));
    }
    if (card.lines.mobile != NO_LINE && wholeContentLineAt(card.body, card.lines.mobile, line)) {
        reading.hasMobileLine = true;
        reading.mobileLineOffset = card.prefix.size() + card.lines.mobile;
        reading.mobileLine = card.body.substr(card.lines.mobile, line.end - card.lines.mobile);
    }
    reading.company =
        card.lines.markedOrganisation || card.lines.nameSource == NameSource::Organisation;
    return card;
}

// The line end the card's own lines use: that of its BEGIN line.
std::string_view lineEndOf(std::string_view body, std::size_t begin) {
    const std::size_t feed = body.find('\n', begin);
    return feed != std::string_view::npos && feed > 0 && body[feed - 1] == '\r' ? "\r\n" : "\n";
}

// The value of the card's VERSION line ("2.1", "3.0", "4.0"); empty without one.
std::string versionOf(std::string_view body, std::size_t begin, std::size_t end) {
    VcardLineReader reader(body.substr(begin, end - begin));
    std::string_view line;
    ContentLine content;
    while (reader.next(line)) {
        if (splitContentLine(line, content) && equalsIgnoringCase(content.name, "VERSION")) {
            return std::string(trimmedBlanks(content.value));
        }
    }
    return {};
}

// A text as a vCard text value holds it: "\", "," and ";" escaped, a line end "\n".
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // a CR LF becomes the one "\n" its LF gives
        }
        if (c == '\n' || c == '\r') {
            out.append("\\n");
        } else if (c == '\\' || c == ',' || c == ';') {
            out.push_back('\\');
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool beyondAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A content line folded: at most 75 bytes a line, each continuation starting with a
// blank, a cut moved back to the start of a UTF-8 character.
std::string folded(std::string_view line, std::string_view lineEnd) {
    std::string out;
    std::size_t limit = FOLD_AT;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == 0) {
            cut = limit;  // not UTF-8: a cut anywhere is as good
        }
        out.append(line.substr(0, cut));
        out.append(lineEnd);
        out.push_back(' ');
        line.remove_prefix(cut);
        limit = FOLD_AT - 1;
    }
    out.append(line);
    out.append(lineEnd);
    return out;
}

// The parameters of a line written again: the same but its quoted-printable encoding and
// its character set, since the value is written as UTF-8 text.
std::string parametersWithoutEncoding(std::string_view parameters) {
    std::string kept;
    forEachParameter(
        parameters, [&kept](std::string_view name, std::string_view value, std::string_view piece) {
            const bool encoding = (name.empty() || equalsIgnoringCase(name, "ENCODING")) &&
                                  equalsIgnoringCase(value, "QUOTED-PRINTABLE");
            if (!encoding && !equalsIgnoringCase(name.empty() ? value : name, "CHARSET")) {
                kept.push_back(';');
                kept.append(piece);
            }
        });
    return kept;
}

// What the patch knows of the card while it writes it.
struct Writing {
    std::string_view body;
    std::string_view lineEnd;
    bool version21 = false;
    bool version4 = false;
};

// A content line with this value, folded and ended as the card's lines are; a 2.1 card
// names UTF-8 for a value beyond ASCII.
std::string writtenLine(const Writing& card, std::string_view start, std::string parameters,
                        std::string_view value) {
    if (card.version21 && beyondAscii(value)) {
        parameters.append(";CHARSET=UTF-8");
    }
    std::string line(start);
    line.append(parameters);
    line.push_back(':');
    line.append(value);
    return folded(line, card.lineEnd);
}

// A line of the card as it stands, read again: its bytes and its parts.
struct CardLine {
    CardLine() = default;
    CardLine(const CardLine&) = delete;
    CardLine& operator=(const CardLine&) = delete;

    std::size_t start = 0;
    std::size_t end = 0;
    WholeContentLine whole;
    // The group and the name as written ("item1.TEL").
    std::string_view groupAndName() const {
        const ContentLine& content = whole.content;
        return std::string_view(whole.text.data(),
                                static_cast<std::size_t>(content.name.data() + content.name.size() -
                                                         whole.text.data()));
    }
    // Whether its raw bytes are other than UTF-8 text with escapes (quoted-printable, a
    // named set, bytes not UTF-8): its parts are then decoded before they are written again.
    bool encoded() const {
        const PropertyParameters& parameters = whole.parameters;
        return parameters.quotedPrintable || parameters.charset != NamedCharset::Unnamed ||
               !isValidUtf8(whole.content.value);
    }
};

// Reads the line at `offset` into `line`, empty where there is none. The line's views
// point into its own texts, so it is read in place and never moved.
void readLineAt(std::string_view body, std::size_t offset, std::optional<CardLine>& line) {
    line.reset();
    if (offset == NO_LINE) {
        return;
    }
    line.emplace();
    line->start = offset;
    if (!wholeContentLineAt(body, offset, line->whole)) {
        line.reset();
        return;
    }
    line->end = line->whole.end;
}

// One change of the bytes: [start, end) replaced by `text` (an insertion where they are
// equal). Changes at one place keep the order they were made in.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};

std::string applied(std::string_view prefix, std::string_view body, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.start < b.start; });
    std::string out(prefix);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        out.append(body.substr(at, edit.start - at));
        out.append(edit.text);
        at = edit.end;
    }
    out.append(body.substr(at));
    return out;
}

// A structured value (N, ORG) with some parts given, escaped already; the others as they
// stand, or decoded and escaped again where the line is written in another encoding.
std::string structuredValue(const CardLine& line, std::vector<std::optional<std::string>> given) {
    const std::vector<std::string_view> parts = structuredVcardParts(line.whole.content.value);
    const std::size_t count = std::max(parts.size(), given.size());
    std::string value;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            value.push_back(';');
        }
        if (i < given.size() && given[i]) {
            value.append(*given[i]);
        } else if (i < parts.size()) {
            value.append(line.encoded() ? escaped(decodedVcardText(parts[i], line.whole.parameters))
                                        : std::string(parts[i]));
        }
    }
    return value;
}

// The parts of N as text: family, given, additional, prefix, suffix.
std::vector<std::string> nameParts(const std::optional<CardLine>& line) {
    std::vector<std::string> texts(5);
    if (!line) {
        return texts;
    }
    const std::vector<std::string_view> parts = structuredVcardParts(line->whole.content.value);
    for (std::size_t i = 0; i < parts.size() && i < texts.size(); ++i) {
        texts[i] = decodedVcardText(parts[i], line->whole.parameters);
    }
    return texts;
}

// FN rebuilt from N's parts, with the new given and family name: the prefix, the given,
// the additional names, the family name and the suffix; for no name at all the number, as
// the export writes it, else "-", since FN is never empty.
std::string formattedNameFrom(const std::vector<std::string>& parts, std::string_view given,
                              std::string_view family, std::string_view mobile) {
    std::string name;
    for (const std::string_view part :
         {std::string_view(parts[3]), given, std::string_view(parts[2]), family,
          std::string_view(parts[4])}) {
        const std::string_view text = trimmedBlanks(part);
        if (!text.empty()) {
            if (!name.empty()) {
                name.push_back(' ');
            }
            name.append(text);
        }
    }
    if (name.empty()) {
        name = mobile.empty() ? std::string(MISSING_FIELD) : std::string(mobile);
    }
    return name;
}

// The name a company's card is written with: the first and last name, joined.
std::string companyName(const CardTexts& texts) {
    const std::string_view first = present(texts.firstName);
    const std::string_view last = present(texts.lastName);
    std::string name(first);
    if (!first.empty() && !last.empty()) {
        name.push_back(' ');
    }
    name.append(last);
    return name;
}

// Whether FN stands for no name: empty, or the card's number, as the export writes a
// contact without a name.
bool standsForNoName(const std::optional<CardLine>& formattedName, std::string_view mobile) {
    if (!formattedName) {
        return true;
    }
    const std::string text =
        decodedVcardText(formattedName->whole.content.value, formattedName->whole.parameters);
    return trimmedBlanks(text).empty() || (!mobile.empty() && text == mobile);
}

// A number as a tel: URI holds it: an extension as ";ext=".
std::string uriNumber(std::string_view number) {
    const std::size_t extension = number.find(EXTENSION);
    if (extension == std::string_view::npos) {
        return std::string(number);
    }
    std::string uri(number.substr(0, extension));
    uri.append(";ext=");
    uri.append(number.substr(extension + EXTENSION.size()));
    return uri;
}

// Whether a tel: URI can hold the number: digits and the signs a number is written with,
// and an extension of digits.
bool fitsUri(std::string_view number) {
    const std::size_t extension = number.find(EXTENSION);
    const std::string_view main = number.substr(0, extension);
    const auto allOf = [](std::string_view text, std::string_view allowed) {
        return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
    };
    return allOf(main, "0123456789+-.()*#") &&
           (extension == std::string_view::npos ||
            allOf(number.substr(extension + EXTENSION.size()), "0123456789"));
}

bool startsWithTelScheme(std::string_view text) {
    return startsWithIgnoringCase(text, "tel:");
}

void patchPersonName(const Writing& card, const VcardCardLines& lines, const CardTexts& texts,
                     bool nameChanged, bool mobileChanged, const CardTexts& before,
                     std::vector<Edit>& edits) {
    std::optional<CardLine> name;
    readLineAt(card.body, lines.name, name);
    std::optional<CardLine> formattedName;
    readLineAt(card.body, lines.formattedName, formattedName);
    const std::string_view given = present(texts.firstName);
    const std::string_view family = present(texts.lastName);
    const std::string_view mobile = present(texts.mobile);
    const bool nameless = given.empty() && family.empty();
    const bool rebuildFormatted =
        nameChanged ||
        (mobileChanged && nameless && standsForNoName(formattedName, present(before.mobile)));
    if (!rebuildFormatted) {
        return;
    }
    // FN goes where it stands, else before N, else before END; a new N after FN.
    const std::size_t formattedAt =
        formattedName ? formattedName->start : (name ? name->start : lines.end);
    const std::size_t nameAt =
        name ? name->start : (formattedName ? formattedName->end : lines.end);
    if (nameChanged) {
        if (name) {
            edits.push_back(
                {name->start, name->end,
                 writtenLine(card, name->groupAndName(),
                             parametersWithoutEncoding(name->whole.content.parameters),
                             structuredValue(*name, {escaped(family), escaped(given)}))});
        } else {
            edits.push_back(
                {nameAt, nameAt,
                 writtenLine(card, "N", {}, escaped(family) + ";" + escaped(given) + ";;;")});
        }
    }
    const std::string formatted = formattedNameFrom(nameParts(name), given, family, mobile);
    if (formattedName) {
        edits.push_back(
            {formattedName->start, formattedName->end,
             writtenLine(card, formattedName->groupAndName(),
                         parametersWithoutEncoding(formattedName->whole.content.parameters),
                         escaped(formatted))});
    } else {
        edits.push_back(
            {formattedAt, formattedAt, writtenLine(card, "FN", {}, escaped(formatted))});
    }
}

void patchCompanyName(const Writing& card, const VcardCardLines& lines, const CardTexts& texts,
                      bool nameChanged, bool mobileChanged, const CardTexts& before,
                      std::vector<Edit>& edits) {
    std::optional<CardLine> organisation;
    readLineAt(card.body, lines.organisation, organisation);
    std::optional<CardLine> formattedName;
    readLineAt(card.body, lines.formattedName, formattedName);
    const std::string name = companyName(texts);
    const std::string_view mobile = present(texts.mobile);
    if (nameChanged && organisation) {
        edits.push_back(
            {organisation->start, organisation->end,
             writtenLine(card, organisation->groupAndName(),
                         parametersWithoutEncoding(organisation->whole.content.parameters),
                         structuredValue(*organisation, {escaped(name)}))});
    }
    std::optional<std::string> formatted;
    if (lines.markedOrganisation) {
        if (nameChanged || (mobileChanged && name.empty())) {
            formatted = name.empty() ? std::string(mobile.empty() ? MISSING_FIELD : mobile) : name;
        }
    } else if (mobileChanged && formattedName && !present(before.mobile).empty() &&
               !standsForNoName(formattedName, {}) &&
               standsForNoName(formattedName, present(before.mobile))) {
        // The name comes from ORG, and FN holds the number: it follows the number, since a
        // name in FN would be read before ORG.
        formatted = std::string(mobile);
    }
    if (!formatted) {
        return;
    }
    if (formattedName) {
        edits.push_back(
            {formattedName->start, formattedName->end,
             writtenLine(card, formattedName->groupAndName(),
                         parametersWithoutEncoding(formattedName->whole.content.parameters),
                         escaped(*formatted))});
    } else {
        const std::size_t at = organisation ? organisation->start : lines.end;
        edits.push_back({at, at, writtenLine(card, "FN", {}, escaped(*formatted))});
    }
}

void patchMobile(const Writing& card, const VcardCardLines& lines, const CardTexts& texts,
                 std::vector<Edit>& edits) {
    const std::string_view mobile = present(texts.mobile);
    std::optional<CardLine> tel;
    readLineAt(card.body, lines.mobile, tel);
    if (tel) {
        if (mobile.empty()) {
            edits.push_back({tel->start, tel->end, {}});
            return;
        }
        const PropertyParameters& parameters = tel->whole.parameters;
        const bool uri = !parameters.valueIsText && startsWithTelScheme(decodedVcardText(
                                                        tel->whole.content.value, parameters));
        const std::string value = uri ? "tel:" + uriNumber(mobile) : escaped(mobile);
        edits.push_back(
            {tel->start, tel->end,
             writtenLine(card, tel->groupAndName(),
                         parametersWithoutEncoding(tel->whole.content.parameters), value)});
        return;
    }
    if (mobile.empty()) {
        return;
    }
    std::string line;
    if (card.version4) {
        line = fitsUri(mobile)
                   ? writtenLine(card, "TEL", ";VALUE=uri;TYPE=cell", "tel:" + uriNumber(mobile))
                   : writtenLine(card, "TEL", ";VALUE=text;TYPE=cell", escaped(mobile));
    } else {
        // A number that reads like a tel: URI is marked as text, as the export marks it.
        line = writtenLine(card, "TEL",
                           startsWithTelScheme(mobile) ? ";TYPE=CELL;VALUE=text" : ";TYPE=CELL",
                           escaped(mobile));
    }
    edits.push_back({lines.end, lines.end, std::move(line)});
}

}  // namespace

CardReading cardTexts(std::string_view cardBytes) {
    return readCard(cardBytes).reading;
}

PatchedCard patchCard(std::string_view cardBytes, const CardTexts& texts) {
    const ReadCard card = readCard(cardBytes);
    PatchedCard patched;
    patched.oneCard = card.reading.oneCard;
    const CardTexts& before = card.reading.texts;
    const bool nameChanged =
        before.firstName != texts.firstName || before.lastName != texts.lastName;
    const bool mobileChanged = before.mobile != texts.mobile;
    if (!patched.oneCard || (!nameChanged && !mobileChanged)) {
        patched.bytes = std::string(cardBytes);
        return patched;
    }
    const VcardCardLines& lines = card.lines;
    Writing writing;
    writing.body = card.body;
    writing.lineEnd = lineEndOf(card.body, lines.begin);
    const std::string version = versionOf(card.body, lines.begin, lines.end);
    // A 2.1 line beyond ASCII names its set: CHARSET=UTF-8.
    writing.version21 = version == "2.1";
    writing.version4 = version == "4.0";
    std::vector<Edit> edits;
    if (card.reading.company) {
        patchCompanyName(writing, lines, texts, nameChanged, mobileChanged, before, edits);
    } else {
        patchPersonName(writing, lines, texts, nameChanged, mobileChanged, before, edits);
    }
    if (mobileChanged) {
        patchMobile(writing, lines, texts, edits);
    }
    patched.bytes = applied(card.prefix, card.body, std::move(edits));
    patched.changed = patched.bytes != cardBytes;
    return patched;
}

std::string newCard(std::string_view uid, const CardTexts& texts) {
    const std::string_view first = present(texts.firstName);
    const std::string_view last = present(texts.lastName);
    const std::string_view mobile = present(texts.mobile);
    Writing card;
    card.lineEnd = "\r\n";
    std::string formatted = companyName(texts);
    if (formatted.empty()) {
        formatted = mobile.empty() ? std::string(MISSING_FIELD) : std::string(mobile);
    }
    std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    out.append(writtenLine(card, "UID", {}, uid));
    out.append(writtenLine(card, "FN", {}, escaped(formatted)));
    out.append(writtenLine(card, "N", {}, escaped(last) + ";" + escaped(first) + ";;;"));
    if (!mobile.empty()) {
        out.append(writtenLine(card, "TEL",
                               startsWithTelScheme(mobile) ? ";TYPE=CELL;VALUE=text" : ";TYPE=CELL",
                               escaped(mobile)));
    }
    out.append("END:VCARD\r\n");
    return out;
}

MergedCards mergeCards(std::string_view a, std::string_view b, const CardTexts& agreed) {
    MergedCards merged;
    const CardReading fromA = cardTexts(a);
    const CardReading fromB = cardTexts(b);
    merged.oneCardEach = fromA.oneCard && fromB.oneCard && fromA.uid == fromB.uid;
    if (!merged.oneCardEach) {
        merged.bytes = std::string(b);
        return merged;
    }
    CardTexts texts = fromB.texts;
    const auto mergeField = [&](CardField field, std::string CardTexts::*text) {
        const std::string& inA = fromA.texts.*text;
        const std::string& inB = fromB.texts.*text;
        const std::string& inAgreed = agreed.*text;
        if (inA == inAgreed || inA == inB) {
            return;
        }
        if (inB == inAgreed) {
            texts.*text = inA;
        } else {
            merged.lost.push_back({field, inA});
        }
    };
    mergeField(CardField::FirstName, &CardTexts::firstName);
    mergeField(CardField::LastName, &CardTexts::lastName);
    mergeField(CardField::Mobile, &CardTexts::mobile);
    merged.bytes = patchCard(b, texts).bytes;
    return merged;
}
