// The vCard reader: one pass over the lines, a card at a time, keeping only the few
// properties a contact is made of. Values are views of the input unless a fold, an encoding,
// a character set or an escape needs them rewritten.
#include "exchange/vcard_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/contact_fields.h"
#include "exchange/contacts_export.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_lines.h"
#include "exchange/vcard_parts.h"
#include "store/ascii_text.h"

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Buffers a value's decoding steps write to, reused from one value to the next, and
// whether a value was read as Windows-1252, not being UTF-8.
struct DecodeScratch {
    std::string joined;  // a quoted-printable value continued over soft line breaks
    std::string quotedPrintable;
    std::string charset;
    std::string unescaped;
    std::string telUri;
    bool readAsWindows1252 = false;
};

// Undoes the escapes of 3.0 and 4.0 (2.1 writers use the same for ";"): "\\", "\,", "\;",
// "\:", and "\n" or "\N" for a line end. Any other backslash stays as it is.
std::string_view unescaped(std::string_view text, std::string& scratch) {
    if (text.find('\\') == std::string_view::npos) {
        return text;
    }
    scratch.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            scratch.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n' || next == 'N') {
            scratch.push_back('\n');
            ++i;
        } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
            scratch.push_back(next);
            ++i;
        } else {
            scratch.push_back('\\');
        }
    }
    return scratch;
}

// A raw value (or one part of it) as UTF-8 text.
std::string_view decodedValue(std::string_view raw, const PropertyParameters& parameters,
                              DecodeScratch& scratch) {
    std::string_view text = raw;
    if (parameters.quotedPrintable) {
        scratch.quotedPrintable.clear();
        appendQuotedPrintableDecoded(text, scratch.quotedPrintable);
        text = scratch.quotedPrintable;
    }
    text = asUtf8(text, parameters.charset, scratch.charset, scratch.readAsWindows1252);
    return unescaped(text, scratch.unescaped);
}

// The part of a structured value up to the next ";" that no backslash escapes; `at` moves
// past it.
std::string_view nextStructuredPart(std::string_view value, std::size_t& at) {
    const std::size_t start = at;
    while (at < value.size() && value[at] != ';') {
        at += value[at] == '\\' ? 2 : 1;
    }
    const std::size_t end = at < value.size() ? at : value.size();
    ++at;
    return value.substr(start, end - start);
}

// The number a tel: URI gives (RFC 3966): what stands between the scheme and the first
// parameter, and an extension (";ext=N") after it as " ext. N"; the other parameters
// (isub, phone-context) are no part of what one dials.
std::string_view numberOfTelUri(std::string_view uri, std::string& scratch) {
    uri.remove_prefix(4);  // "tel:"
    const std::size_t cut = uri.find(';');
    if (cut == std::string_view::npos) {
        return uri;
    }
    const std::string_view number = uri.substr(0, cut);
    std::string_view parameters = uri.substr(cut + 1);
    while (!parameters.empty()) {
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view parameter = parameters.substr(0, end);
        parameters.remove_prefix(std::min(end + 1, parameters.size()));
        if (startsWithIgnoringCase(parameter, "ext=") && parameter.size() > 4) {
            scratch.assign(number);
            scratch.append(" ext. ");
            scratch.append(parameter.substr(4));
            return scratch;
        }
    }
    return number;
}

// A text of the card: a view of the input where the input holds it as it is (most texts),
// else a copy of its own.
class KeptText {
  public:
    void clear() { view_ = {}; }
    void keep(std::string_view text, std::string_view input) {
        const std::less<const char*> before;
        if (text.empty() || (!before(text.data(), input.data()) &&
                             !before(input.data() + input.size(), text.data() + text.size()))) {
            view_ = text;
        } else {
            storage_.assign(text);
            view_ = storage_;
        }
    }
    std::string_view view() const { return view_; }

  private:
    std::string_view view_;
    std::string storage_;
};

// The label iPhones give a mobile number through its group's X-ABLabel.
constexpr std::string_view MOBILE_LABEL = "_$!<Mobile>!$_";

// How good a mobile a number makes, the best the lowest: a number typed mobile, then a
// voice or untyped one, then one nobody answers (a fax, a pager, a textphone); among
// equals the most preferred, then the first in the file (the line's offset in the card).
struct NumberRank {
    int kind = 0;
    unsigned preference = 0;
    std::size_t offset = 0;
    friend auto operator<=>(const NumberRank&, const NumberRank&) = default;
};

NumberRank rankOf(const PropertyParameters& parameters, bool labelledMobile, std::size_t offset) {
    const bool mobile = parameters.mobile || labelledMobile;
    const int kind = mobile ? 0 : (parameters.notForCalls && !parameters.voice ? 2 : 1);
    // Not preferred at all ranks after every PREF=n.
    const unsigned preference = parameters.preference == 0 ? ~0u : parameters.preference;
    return {kind, preference, offset};
}

struct Card {
    std::size_t beginLine = 0;
    bool broken = false;
    UnusableEntry brokenEntry;
    bool group = false;
    bool organisation = false;  // KIND:org, or X-ABShowAs:COMPANY
    bool agentOpen = false;     // the last property was an AGENT with its card to follow
    int nestedDepth = 0;
    std::size_t nestedCards = 0;  // AGENT cards within, skipped
    bool inBase64 = false;        // 2.1 base64 data may go on over lines without a ":"
    bool hasFormattedName = false;
    bool hasName = false;
    bool hasOrganisation = false;
    KeptText givenName;
    KeptText familyName;
    KeptText formattedName;  // as it stands in the file, before its decoding
    PropertyParameters formattedNameParameters;
    KeptText organisationName;  // ORG's first part as it stands, before its decoding
    PropertyParameters organisationParameters;
    // The best ranked number so far, by what its own line tells. An X-ABLabel may make
    // another one a mobile once the card is read: the lines of the numbers in a group that
    // are not typed mobile, and of the labels that call a group mobile, are kept by their
    // offsets, so that a card of many numbers costs no more than its lines.
    bool hasNumber = false;
    KeptText number;
    NumberRank numberRank;
    std::size_t numberCount = 0;
    std::vector<std::size_t> groupedNumberLines;
    std::vector<std::size_t> mobileLabelLines;
    NotKept notKept;  // but the numbers, counted from numberCount once the card is read
    bool hasUid = false;
    std::int32_t broughtId = NO_ID_BROUGHT;  // what its first UID gives back

    void start(std::size_t line) {
        beginLine = line;
        broken = false;
        group = false;
        organisation = false;
        agentOpen = false;
        nestedDepth = 0;
        nestedCards = 0;
        inBase64 = false;
        hasFormattedName = false;
        hasName = false;
        hasOrganisation = false;
        givenName.clear();
        familyName.clear();
        formattedName.clear();
        organisationName.clear();
        hasNumber = false;
        number.clear();
        numberCount = 0;
        groupedNumberLines.clear();
        mobileLabelLines.clear();
        notKept = {};
        hasUid = false;
        broughtId = NO_ID_BROUGHT;
    }
    void breakAt(std::size_t line, std::string reason) {
        if (!broken) {
            broken = true;
            brokenEntry = {line, std::move(reason)};
        }
    }
    // Takes the number when it ranks before the best so far.
    void consider(std::string_view text, const NumberRank& rank, std::string_view input) {
        if (!hasNumber || rank < numberRank) {
            hasNumber = true;
            number.keep(text, input);
            numberRank = rank;
        }
    }
};

// A raw value this long cannot give a text within MAX_FIELD_BYTES (quoted-printable takes
// three bytes for one); it is not decoded at all.
constexpr std::size_t MAX_RAW_VALUE_BYTES = 3 * MAX_FIELD_BYTES;

// The properties the reader looks at; every line asks, so the name's length and first
// letter choose the one comparison made.
enum class PropertyName {
    Other,
    Begin,
    End,
    N,
    Fn,
    Tel,
    Uid,
    Kind,
    Agent,
    Org,
    Email,
    Photo,
    Adr,
    Label,
    ShowAs
};

PropertyName propertyNamed(std::string_view name) {
    const char first = asciiLower(name.empty() ? '\0' : name[0]);
    const auto named = [name](std::string_view wanted, PropertyName property) {
        return equalsIgnoringCase(name, wanted) ? property : PropertyName::Other;
    };
    switch (name.size()) {
        case 1:
            return first == 'n' ? PropertyName::N : PropertyName::Other;
        case 2:
            return named("FN", PropertyName::Fn);
        case 3:
            if (first == 't') {
                return named("TEL", PropertyName::Tel);
            }
            if (first == 'e') {
                return named("END", PropertyName::End);
            }
            if (first == 'u') {
                return named("UID", PropertyName::Uid);
            }
            return first == 'o' ? named("ORG", PropertyName::Org) : named("ADR", PropertyName::Adr);
        case 4:
            return named("KIND", PropertyName::Kind);
        case 5:
            if (first == 'b') {
                return named("BEGIN", PropertyName::Begin);
            }
            if (first == 'a') {
                return named("AGENT", PropertyName::Agent);
            }
            return first == 'e' ? named("EMAIL", PropertyName::Email)
                                : named("PHOTO", PropertyName::Photo);
        case 9:
            return named("X-ABLabel", PropertyName::Label);
        case 10:
            return named("X-ABShowAs", PropertyName::ShowAs);
        case 24:
            return named("X-ADDRESSBOOKSERVER-KIND", PropertyName::Kind);
        default:
            return PropertyName::Other;
    }
}

bool isContactProperty(PropertyName name) {
    return name == PropertyName::N || name == PropertyName::Fn || name == PropertyName::Tel;
}

// Whether a value holds anything but blanks: an empty EMAIL or ADR stands for nothing lost.
bool holdsSomething(std::string_view value) {
    return !trimmedBlanks(value).empty();
}

// An ADR's value holds an address where a part of it is not empty: "\;" alone is none.
bool holdsAddress(std::string_view value) {
    return value.find_first_not_of(" \t;") != std::string_view::npos;
}

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return asciiLower(c); });
    return lower;
}

bool isValueWord(std::string_view value, std::string_view word) {
    return equalsIgnoringCase(trimmedBlanks(value), word);
}

class VcardReader {
  public:
    explicit VcardReader(const ImportedContactVisitor& visit) : visit_(visit) {
        report_.format = ExchangeFormat::Vcard;
    }

    // Reads the lines of `window`, the input's bytes from where the last window was cut.
    // `complete`: the input ends with the window. Gives where this window is cut: the bytes
    // from there on (a card or a line the window ends in) are to come again at the start of
    // the next window, with more after them.
    std::size_t readWindow(std::string_view window, bool complete) {
        input_ = window;
        lines_ = VcardLineReader(window, complete, nextLineNumber_);
        std::string_view line;
        while (lines_.next(line)) {
            readLine(line);
            if (lines_.needsMore()) {
                break;  // a quoted-printable value goes on past the window
            }
        }
        if (!lines_.needsMore()) {
            if (inCard_) {
                // Lines after the input's end would have gone to the AGENT's card, or to
                // the card nested in this one, rather than start a card of their own.
                endCutSomething_ = endCutSomething_ || card_.agentOpen || card_.nestedDepth > 0;
                endWithoutEnd();
            }
            linesRead_ = lines_.nextLineNumber() - 1;
            return window.size();
        }
        // The card the window ends in is read again, whole, from its BEGIN: what was made
        // of it so far is dropped.
        if (inCard_) {
            inCard_ = false;
            nextLineNumber_ = card_.beginLine;
            return cardOffset_;
        }
        nextLineNumber_ = lines_.pendingLineNumber();
        return lines_.pendingOffset();
    }

    ImportReport takeReport() {
        if (scratch_.readAsWindows1252) {
            report_.textReadAs = WINDOWS_1252_NAME;
        }
        return std::move(report_);
    }

    // Once the input is read: whether what follows its end would have been read otherwise
    // than as a fresh start (a quoted-printable value, an AGENT's card or a nested card
    // going on), and how many line feeds it held.
    bool endCutSomething() const { return endCutSomething_; }
    std::size_t linesRead() const { return linesRead_; }

  private:
    void readLine(std::string_view line) {
        const std::size_t number = lines_.lineNumber();
        ContentLine content;
        const bool readable = splitContentLine(line, content);
        const PropertyName name = readable ? propertyNamed(content.name) : PropertyName::Other;
        if (inCard_ && card_.nestedDepth > 0) {
            if (name == PropertyName::Begin && isValueWord(content.value, "VCARD")) {
                ++card_.nestedDepth;
            } else if (name == PropertyName::End && isValueWord(content.value, "VCARD")) {
                --card_.nestedDepth;
            }
            return;
        }
        // Only the first line can start with a blank: the others that do continue a line.
        if (line.empty() || (isBlank(line.front()) && trimmedBlanks(line).empty())) {
            card_.inBase64 = false;
            return;
        }
        if (!readable) {
            if (!inCard_) {
                noteLineOutsideCards(number);
            } else if (!card_.inBase64) {
                card_.breakAt(number, "the line cannot be read");
            }
            return;
        }
        card_.inBase64 = false;
        if (name == PropertyName::Begin) {
            begin(content.value, number);
            return;
        }
        if (name == PropertyName::End) {
            end(content.value, number);
            return;
        }
        if (!inCard_) {
            noteLineOutsideCards(number);
            return;
        }
        readProperty(content, name, number);
    }

    void begin(std::string_view value, std::size_t number) {
        if (isValueWord(value, "VCARD")) {
            if (inCard_ && card_.agentOpen) {
                card_.nestedDepth = 1;
                card_.agentOpen = false;
                ++card_.nestedCards;
                return;
            }
            if (inCard_) {
                endWithoutEnd();
            }
            card_.start(number);
            cardOffset_ = lines_.lineOffset();
            inCard_ = true;
            outsideRun_ = false;
            return;
        }
        notCardBoundary(value, number);
    }

    void end(std::string_view value, std::size_t number) {
        if (isValueWord(value, "VCARD") && inCard_) {
            inCard_ = false;
            finishCard();
            return;
        }
        notCardBoundary(value, number);
    }

    // A BEGIN or END that does not open or close a card: one of the VADDRESSBOOK that some
    // exporters wrap their cards in ends a card left open, and leaves the run of lines
    // outside cards; anything else outside a card is such a line.
    void notCardBoundary(std::string_view value, std::size_t number) {
        if (isValueWord(value, "VADDRESSBOOK")) {
            if (inCard_) {
                endWithoutEnd();
            }
            outsideRun_ = false;
            return;
        }
        if (!inCard_) {
            noteLineOutsideCards(number);
        }
    }

    void readProperty(const ContentLine& content, PropertyName name, std::size_t number) {
        card_.agentOpen = false;
        const std::size_t offset = lines_.lineOffset();  // before soft line breaks are joined
        if (content.value.size() > MAX_RAW_VALUE_BYTES && isContactProperty(name)) {
            card_.breakAt(number, "a name or number is longer than 1 MiB");
            return;
        }
        PropertyParameters parameters;
        std::string_view value = content.value;
        if (!content.parameters.empty()) {
            parameters = readParameters(content.parameters);
            if (parameters.quotedPrintable && !value.empty() && value.back() == '=') {
                value = joinedSoftBreaks(value);
            }
            card_.inBase64 = parameters.base64;
        }
        if (name == PropertyName::N) {
            if (!card_.hasName) {
                card_.hasName = true;
                std::size_t at = 0;
                card_.familyName.keep(
                    decodedValue(nextStructuredPart(value, at), parameters, scratch_), input_);
                if (at <= value.size()) {
                    card_.givenName.keep(
                        decodedValue(nextStructuredPart(value, at), parameters, scratch_), input_);
                }
            }
        } else if (name == PropertyName::Fn) {
            // Kept as it stands: it is decoded only for a card whose N gives no name.
            if (!card_.hasFormattedName) {
                card_.hasFormattedName = true;
                card_.formattedName.keep(value, input_);
                card_.formattedNameParameters = parameters;
            }
        } else if (name == PropertyName::Tel) {
            readNumber(value, parameters, content.group, offset);
        } else if (name == PropertyName::Org) {
            // Kept as it stands: it is decoded only for a card that takes its name from it.
            if (!card_.hasOrganisation) {
                card_.hasOrganisation = true;
                std::size_t at = 0;
                card_.organisationName.keep(nextStructuredPart(value, at), input_);
                card_.organisationParameters = parameters;
            }
        } else if (name == PropertyName::Uid) {
            if (!card_.hasUid) {
                card_.hasUid = true;
                card_.broughtId = idOfUid(value);
            }
        } else if (name == PropertyName::Kind) {
            card_.group = card_.group || isValueWord(value, "group");
            card_.organisation = card_.organisation || isValueWord(value, "org");
        } else if (name == PropertyName::ShowAs) {
            card_.organisation = card_.organisation || isValueWord(value, "COMPANY");
        } else if (name == PropertyName::Label) {
            if (!content.group.empty() && isValueWord(value, MOBILE_LABEL)) {
                card_.mobileLabelLines.push_back(offset);
            }
        } else if (name == PropertyName::Email) {
            card_.notKept.emails += holdsSomething(value) ? 1 : 0;
        } else if (name == PropertyName::Photo) {
            card_.notKept.photos += holdsSomething(value) ? 1 : 0;
        } else if (name == PropertyName::Adr) {
            card_.notKept.addresses += holdsAddress(value) ? 1 : 0;
        } else if (name == PropertyName::Agent) {
            card_.agentOpen = trimmedBlanks(value).empty();
        }
    }

    // The number of a TEL line: what it stands for, the scheme and parameters of a tel:
    // URI left out; empty when there is none.
    std::string_view numberOf(std::string_view value, const PropertyParameters& parameters) {
        const std::string_view number = decodedValue(value, parameters, scratch_);
        if (!parameters.valueIsText && startsWithIgnoringCase(number, "tel:")) {
            return numberOfTelUri(number, scratch_.telUri);
        }
        return number;
    }

    // A TEL line's number, whose line starts at `offset` of the window.
    void readNumber(std::string_view value, const PropertyParameters& parameters,
                    std::string_view group, std::size_t offset) {
        const std::string_view number = numberOf(value, parameters);
        if (number.empty()) {
            return;  // no number to keep or to lose
        }
        ++card_.numberCount;
        card_.consider(number, rankOf(parameters, false, offset), input_);
        if (!group.empty() && !parameters.mobile) {
            card_.groupedNumberLines.push_back(offset);
        }
    }

    // The content line that starts at `offset` of the card read now, unfolded; false when it
    // cannot be read. A quoted-printable value continued over soft line breaks is joined.
    bool contentLineAt(std::size_t offset, ContentLine& content, PropertyParameters& parameters) {
        VcardLineReader reader(input_.substr(offset));
        std::string_view line;
        if (!reader.next(line)) {
            return false;
        }
        rereadLine_.assign(line);  // an unfolded line lives in the reader, which ends here
        if (!splitContentLine(rereadLine_, content)) {
            return false;
        }
        parameters = readParameters(content.parameters);
        if (parameters.quotedPrintable && content.value.ends_with("=")) {
            std::string& joined = scratch_.joined;
            joined.assign(content.value.substr(0, content.value.size() - 1));
            std::string_view piece;
            while (reader.nextPhysical(piece)) {
                const bool goesOn = piece.ends_with("=");
                joined.append(goesOn ? piece.substr(0, piece.size() - 1) : piece);
                if (!goesOn) {
                    break;
                }
            }
            content.value = joined;
        }
        return true;
    }

    // The numbers an X-ABLabel calls mobile rank as mobiles: once the card is read, since
    // the label may stand before or after its number.
    void rankLabelledNumbers() {
        if (card_.mobileLabelLines.empty() || card_.groupedNumberLines.empty()) {
            return;
        }
        std::vector<std::string> groups;
        ContentLine content;
        PropertyParameters parameters;
        for (const std::size_t offset : card_.mobileLabelLines) {
            if (contentLineAt(offset, content, parameters)) {
                groups.push_back(lowerCased(content.group));
            }
        }
        std::sort(groups.begin(), groups.end());
        for (const std::size_t offset : card_.groupedNumberLines) {
            if (contentLineAt(offset, content, parameters) &&
                std::binary_search(groups.begin(), groups.end(), lowerCased(content.group))) {
                card_.consider(numberOf(content.value, parameters),
                               rankOf(parameters, true, offset), input_);
            }
        }
    }

    // A quoted-printable value whose lines end with "=" goes on in the next lines.
    std::string_view joinedSoftBreaks(std::string_view value) {
        scratch_.joined.assign(value.substr(0, value.size() - 1));
        std::string_view piece;
        while (lines_.nextPhysical(piece)) {
            if (!piece.empty() && piece.back() == '=') {
                scratch_.joined.append(piece.substr(0, piece.size() - 1));
                continue;
            }
            scratch_.joined.append(piece);
            return scratch_.joined;
        }
        // The value goes on past the end of the input (or of the window, which is read again).
        endCutSomething_ = endCutSomething_ || !lines_.needsMore();
        return scratch_.joined;
    }

    void finishCard() {
        report_.cardsSkipped += card_.nestedCards;
        if (card_.broken) {
            noteUnusable(report_, card_.brokenEntry);
            return;
        }
        if (card_.group) {
            ++report_.cardsSkipped;
            return;
        }
        rankLabelledNumbers();  // before the names are decoded into the same scratch
        EntryParts parts;
        parts.givenName = card_.givenName.view();
        parts.familyName = card_.familyName.view();
        parts.isOrganisation = card_.organisation;
        const bool named = !parts.givenName.empty() || !parts.familyName.empty();
        parts.mobile = card_.number.view();
        if (!named || parts.isOrganisation) {
            parts.formattedName =
                decodedValue(card_.formattedName.view(), card_.formattedNameParameters, scratch_);
            // The export writes the number as FN for a contact without a name, as phones
            // show one: that is no name.
            if (parts.formattedName == parts.mobile) {
                parts.formattedName = {};
            }
            if (trimmedBlanks(parts.formattedName).empty()) {
                parts.organisation = decodedValue(card_.organisationName.view(),
                                                  card_.organisationParameters, organisation_);
            }
        }
        parts.notKept = card_.notKept;
        parts.notKept.numbers = card_.numberCount > 0 ? card_.numberCount - 1 : 0;
        parts.broughtId = card_.broughtId;
        makeContact(parts, card_.beginLine, maker_, report_, visit_);
    }

    void endWithoutEnd() {
        inCard_ = false;
        report_.cardsSkipped += card_.nestedCards;
        if (card_.broken) {
            noteUnusable(report_, card_.brokenEntry);
        } else {
            noteUnusable(report_, {card_.beginLine, "the card has no END:VCARD"});
        }
    }

    // Lines between cards that are none of the wrapper's: one note for each run of them.
    void noteLineOutsideCards(std::size_t number) {
        if (!outsideRun_) {
            outsideRun_ = true;
            noteUnusable(report_, {number, "the line is not part of a card"});
        }
    }

    std::string_view input_;
    VcardLineReader lines_{{}};
    std::size_t nextLineNumber_ = 1;
    const ImportedContactVisitor& visit_;
    ImportReport report_;
    Card card_;
    bool inCard_ = false;
    std::size_t cardOffset_ = 0;  // where in the window the card read now begins
    bool outsideRun_ = false;
    bool endCutSomething_ = false;
    std::size_t linesRead_ = 0;
    DecodeScratch scratch_;
    DecodeScratch organisation_;  // the formatted name's scratch holds it meanwhile
    std::string rereadLine_;      // a line of the card read again for its label
    ContactMaker maker_;
};

}  // namespace

ImportReport readVcardContacts(std::string_view bytes, const ImportedContactVisitor& visit) {
    if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) {
        bytes.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    }
    VcardReader reader(visit);
    reader.readWindow(bytes, true);
    return reader.takeReport();
}

namespace {

bool readInPieces(std::string start, const ByteSource& source, std::size_t pieceBytes,
                  const ImportedContactVisitor& visit, ImportReport& report,
                  VcardPartEnd* partEnd) {
    VcardReader reader(visit);
    // One window, reused: the bytes a cut leaves move to its front and the source fills
    // the rest. It grows only for a card larger than itself, and then doubles, so that such a
    // card is read again only a few times. The first holds a byte order mark at least.
    std::string window = std::move(start);
    std::size_t filled = window.size();
    window.resize(std::max({filled, pieceBytes, UTF8_BYTE_ORDER_MARK.size()}));
    bool complete = false;
    bool failed = false;
    bool first = true;
    while (true) {
        while (!complete && filled < window.size()) {
            const long long got = source(window.data() + filled, window.size() - filled);
            if (got < 0) {
                failed = true;
                complete = true;
            } else if (got == 0) {
                complete = true;
            } else {
                filled += static_cast<std::size_t>(got);
            }
        }
        if (failed) {
            break;
        }
        if (first && std::string_view(window.data(), filled).starts_with(UTF8_BYTE_ORDER_MARK)) {
            std::memmove(window.data(), window.data() + UTF8_BYTE_ORDER_MARK.size(),
                         filled - UTF8_BYTE_ORDER_MARK.size());
            filled -= UTF8_BYTE_ORDER_MARK.size();
        }
        first = false;
        const std::size_t cut =
            reader.readWindow(std::string_view(window.data(), filled), complete);
        if (complete) {
            break;
        }
        if (cut == 0) {
            window.resize(2 * window.size());
        } else {
            std::memmove(window.data(), window.data() + cut, filled - cut);
            filled -= cut;
        }
    }
    report = reader.takeReport();
    if (partEnd != nullptr) {
        partEnd->cutSomething = reader.endCutSomething();
        partEnd->lines = reader.linesRead();
    }
    return !failed;
}

}  // namespace

bool readVcardContactsInPieces(std::string start, const ByteSource& source, std::size_t pieceBytes,
                               const ImportedContactVisitor& visit, ImportReport& report) {
    return readInPieces(std::move(start), source, pieceBytes, visit, report, nullptr);
}

bool readVcardPart(const ByteSource& source, std::size_t windowBytes,
                   const ImportedContactVisitor& visit, ImportReport& report, VcardPartEnd& end) {
    return readInPieces({}, source, windowBytes, visit, report, &end);
}
