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

// Buffers a value's decoding steps write to, reused from one value to the next.
struct DecodeScratch {
    std::string joined;  // a quoted-printable value continued over soft line breaks
    std::string quotedPrintable;
    std::string charset;
    std::string unescaped;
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
    text = asUtf8(text, parameters.charset, scratch.charset);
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

struct Card {
    std::size_t beginLine = 0;
    bool broken = false;
    UnusableEntry brokenEntry;
    bool group = false;
    bool agentOpen = false;  // the last property was an AGENT with its card to follow
    int nestedDepth = 0;
    std::size_t nestedCards = 0;  // AGENT cards within, skipped
    bool inBase64 = false;        // 2.1 base64 data may go on over lines without a ":"
    bool hasFormattedName = false;
    bool hasName = false;
    KeptText givenName;
    KeptText familyName;
    KeptText formattedName;  // as it stands in the file, before its decoding
    PropertyParameters formattedNameParameters;
    bool hasFirstNumber = false;
    bool hasPreferredNumber = false;
    bool hasCellNumber = false;
    KeptText firstNumber;
    KeptText preferredNumber;
    KeptText cellNumber;
    bool hasUid = false;
    std::int32_t broughtId = NO_ID_BROUGHT;  // what its first UID gives back

    void start(std::size_t line) {
        beginLine = line;
        broken = false;
        group = false;
        agentOpen = false;
        nestedDepth = 0;
        nestedCards = 0;
        inBase64 = false;
        hasFormattedName = false;
        hasName = false;
        givenName.clear();
        familyName.clear();
        formattedName.clear();
        hasFirstNumber = false;
        hasPreferredNumber = false;
        hasCellNumber = false;
        firstNumber.clear();
        preferredNumber.clear();
        cellNumber.clear();
        hasUid = false;
        broughtId = NO_ID_BROUGHT;
    }
    void breakAt(std::size_t line, std::string reason) {
        if (!broken) {
            broken = true;
            brokenEntry = {line, std::move(reason)};
        }
    }
    std::string_view mobile() const {
        if (hasCellNumber) {
            return cellNumber.view();
        }
        if (hasPreferredNumber) {
            return preferredNumber.view();
        }
        return firstNumber.view();
    }
};

// A raw value this long cannot give a text within MAX_FIELD_BYTES (quoted-printable takes
// three bytes for one); it is not decoded at all.
constexpr std::size_t MAX_RAW_VALUE_BYTES = 3 * MAX_FIELD_BYTES;

// The properties the reader looks at; every line asks, so the name's length and first
// letter choose the one comparison made.
enum class PropertyName { Other, Begin, End, N, Fn, Tel, Uid, Kind, Agent };

PropertyName propertyNamed(std::string_view name) {
    const char first = asciiLower(name.empty() ? '\0' : name[0]);
    switch (name.size()) {
        case 1:
            return first == 'n' ? PropertyName::N : PropertyName::Other;
        case 2:
            return equalsIgnoringCase(name, "FN") ? PropertyName::Fn : PropertyName::Other;
        case 3:
            if (first == 't') {
                return equalsIgnoringCase(name, "TEL") ? PropertyName::Tel : PropertyName::Other;
            }
            if (first == 'u') {
                return equalsIgnoringCase(name, "UID") ? PropertyName::Uid : PropertyName::Other;
            }
            return first == 'e' && equalsIgnoringCase(name, "END") ? PropertyName::End
                                                                   : PropertyName::Other;
        case 4:
            return equalsIgnoringCase(name, "KIND") ? PropertyName::Kind : PropertyName::Other;
        case 5:
            if (first == 'b') {
                return equalsIgnoringCase(name, "BEGIN") ? PropertyName::Begin
                                                         : PropertyName::Other;
            }
            return first == 'a' && equalsIgnoringCase(name, "AGENT") ? PropertyName::Agent
                                                                     : PropertyName::Other;
        case 24:
            return equalsIgnoringCase(name, "X-ADDRESSBOOKSERVER-KIND") ? PropertyName::Kind
                                                                        : PropertyName::Other;
        default:
            return PropertyName::Other;
    }
}

bool isContactProperty(PropertyName name) {
    return name == PropertyName::N || name == PropertyName::Fn || name == PropertyName::Tel;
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

    ImportReport takeReport() { return std::move(report_); }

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
                card_.breakAt(number, unreadableLineReason(number));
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
            readNumber(value, parameters);
        } else if (name == PropertyName::Uid) {
            if (!card_.hasUid) {
                card_.hasUid = true;
                card_.broughtId = idOfUid(value);
            }
        } else if (name == PropertyName::Kind) {
            card_.group = card_.group || isValueWord(value, "group");
        } else if (name == PropertyName::Agent) {
            card_.agentOpen = trimmedBlanks(value).empty();
        }
    }

    void readNumber(std::string_view value, const PropertyParameters& parameters) {
        const bool first = !card_.hasFirstNumber;
        const bool preferred = parameters.preferred && !card_.hasPreferredNumber;
        const bool cell = parameters.cell && !card_.hasCellNumber;
        if (!first && !preferred && !cell) {
            return;
        }
        std::string_view number = decodedValue(value, parameters, scratch_);
        if (!parameters.valueIsText && startsWithIgnoringCase(number, "tel:")) {
            number.remove_prefix(4);
        }
        if (first) {
            card_.hasFirstNumber = true;
            card_.firstNumber.keep(number, input_);
        }
        if (preferred) {
            card_.hasPreferredNumber = true;
            card_.preferredNumber.keep(number, input_);
        }
        if (cell) {
            card_.hasCellNumber = true;
            card_.cellNumber.keep(number, input_);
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
        EntryParts parts;
        parts.givenName = card_.givenName.view();
        parts.familyName = card_.familyName.view();
        if (parts.givenName.empty() && parts.familyName.empty()) {
            parts.formattedName =
                decodedValue(card_.formattedName.view(), card_.formattedNameParameters, scratch_);
        }
        parts.mobile = card_.mobile();
        // The export writes the number as FN for a contact without a name, as phones show
        // one: that is no name.
        if (!parts.formattedName.empty() && parts.formattedName == parts.mobile) {
            parts.formattedName = {};
        }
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
    ContactMaker maker_;
};

}  // namespace

std::string unreadableLineReason(std::size_t line) {
    return "line " + std::to_string(line) + " cannot be read";
}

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
