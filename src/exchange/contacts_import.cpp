#include "exchange/contacts_import.h"

#include <algorithm>
#include <string>

#include "exchange/csv_reader.h"
#include "exchange/seen_contacts.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"
#include "store/ascii_text.h"
#include "store/contact_table.h"
#include "system/character_sets.h"
#include "system/worker_threads.h"

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view VCARD_START = "BEGIN:VCARD";
constexpr std::string_view ADDRESS_BOOK_START = "BEGIN:VADDRESSBOOK";  // the longer mark
constexpr std::string_view PDF_START = "%PDF-";
constexpr const char* NEITHER_FORMAT = "not a vCard or CSV file";

// Where the bytes that tell the format start: after a UTF-8 byte order mark and the blanks
// and line ends before them; npos when nothing else stands there.
std::size_t formatMarkStart(std::string_view bytes) {
    const std::size_t mark =
        bytes.starts_with(UTF8_BYTE_ORDER_MARK) ? UTF8_BYTE_ORDER_MARK.size() : 0;
    return bytes.find_first_not_of(" \t\r\n", mark);
}

// Whether the first line holds a control character but a tab or a carriage return: no
// header row of a CSV does, where nearly every binary format has a zero byte or another
// control among its first bytes (a picture, an archive, a program). Looked for within the
// first FORMAT_HEAD_BYTES, which a line with no end may fill.
bool firstLineHoldsControls(std::string_view bytes) {
    for (const char c : bytes.substr(0, FORMAT_HEAD_BYTES)) {
        if (c == '\n') {
            return false;
        }
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') {
            return true;
        }
    }
    return false;
}

}  // namespace

ExchangeFormat detectExchangeFormat(std::string_view bytes) {
    const std::size_t start = formatMarkStart(bytes);
    if (start == std::string_view::npos) {
        return ExchangeFormat::Csv;
    }
    bytes.remove_prefix(start);
    if (startsWithIgnoringCase(bytes, VCARD_START) ||
        startsWithIgnoringCase(bytes, ADDRESS_BOOK_START)) {
        return ExchangeFormat::Vcard;
    }
    // A page of markup (HTML, XML), a PDF, binary bytes: no header row of a CSV starts so.
    return bytes.starts_with('<') || bytes.starts_with(PDF_START) || firstLineHoldsControls(bytes)
               ? ExchangeFormat::Neither
               : ExchangeFormat::Csv;
}

namespace {

// Whether the first bytes of an input tell it is vCard: they tell once the start of the
// format's mark and the longest mark fit in them, or the input ends with them.
bool startTellsVcard(std::string_view head, bool complete) {
    const std::size_t start = formatMarkStart(head);
    const bool told = complete || (start != std::string_view::npos &&
                                   start + ADDRESS_BOOK_START.size() <= head.size());
    return told && detectExchangeFormat(head) == ExchangeFormat::Vcard;
}

}  // namespace

namespace {

ImportReport readFormatOf(std::string_view bytes, const ImportedContactVisitor& visit) {
    switch (detectExchangeFormat(bytes)) {
        case ExchangeFormat::Vcard:
            return readVcardContacts(bytes, visit);
        case ExchangeFormat::Csv:
            return readCsvContacts(bytes, visit);
        case ExchangeFormat::Neither:
            break;
    }
    ImportReport refused;
    refused.format = ExchangeFormat::Neither;
    refused.refused = true;
    refused.refusal = NEITHER_FORMAT;
    return refused;
}

}  // namespace

ImportReport readContactsExchange(std::string_view bytes, const ImportedContactVisitor& visit,
                                  const std::string& charset) {
    std::string converted;
    std::string readAs;
    const TextForm form = textFormOf(bytes);
    if (form != TextForm::Bytes) {
        appendUtf16AsUtf8(bytes, form, converted);
        readAs = textFormName(form);
    } else if (!charset.empty() && !bytes.starts_with(UTF8_BYTE_ORDER_MARK) &&
               !isValidUtf8(bytes) && appendUtf8From(charset, bytes, converted)) {
        readAs = charset;
    }
    if (readAs.empty()) {
        return readFormatOf(bytes, visit);
    }
    ImportReport report = readFormatOf(converted, visit);
    report.textReadAs = std::move(readAs);
    return report;
}

namespace {

// readContactsExchange for an input read a piece at a time: a vCard input in windows, so
// that its size does not matter, a CSV input whole (`expectedSize`, when known, saves
// moves), and so an input whose text is to be turned into UTF-8 first; one whose start
// tells it is neither is refused from its start. False when `source` failed.
bool readContactsExchangeInPieces(const ByteSource& source, std::size_t expectedSize,
                                  const ImportedContactVisitor& visit, const std::string& charset,
                                  ImportReport& report) {
    // Enough of the start to tell the format: what stands after the blanks that may begin
    // the input. Where blanks fill all of it, or a CSV file needs reading whole anyway, the
    // rest is read too and the input read as one.
    std::string bytes(VCARD_WINDOW_BYTES, '\0');
    std::size_t filled = 0;
    bool complete = false;
    const auto fill = [&]() {
        while (!complete && filled < bytes.size()) {
            const long long got = source(bytes.data() + filled, bytes.size() - filled);
            if (got < 0) {
                return false;
            }
            complete = got == 0;
            filled += static_cast<std::size_t>(got);
        }
        return true;
    };
    if (!fill()) {
        return false;
    }
    const std::string_view head(bytes.data(), filled);
    if (charset.empty() && startTellsVcard(head, complete)) {
        bytes.resize(filled);
        return readVcardContactsInPieces(std::move(bytes), source, VCARD_WINDOW_BYTES, visit,
                                         report);
    }
    // What shows an input is neither format stands at its start, within the head: the whole
    // would be refused the same, so the rest is not read.
    if (charset.empty() && textFormOf(head) == TextForm::Bytes &&
        detectExchangeFormat(head) == ExchangeFormat::Neither) {
        report = readFormatOf(head, visit);
        return true;
    }
    bytes.resize(std::max(bytes.size(), expectedSize + 1));
    while (!complete) {
        if (filled == bytes.size()) {
            bytes.resize(bytes.size() + bytes.size() / 2);
        }
        if (!fill()) {
            return false;
        }
    }
    report = readContactsExchange(std::string_view(bytes.data(), filled), visit, charset);
    return true;
}

// readContactsExchangeInParts, with the parts of a vCard input appended whole to `into`
// where it is given.
bool readExchangeInParts(const RangeSource& readAt, std::uint64_t size, std::size_t threads,
                         const ImportedContactVisitor& visit, ContactTable* into,
                         const std::string& charset, ImportReport& report) {
    const auto inOnePiece = [&](const ByteSource& source) {
        return readContactsExchangeInPieces(source, static_cast<std::size_t>(size), visit, charset,
                                            report);
    };
    std::uint64_t at = 0;
    const ByteSource inOrder = [&readAt, &at](char* bytes, std::size_t room) -> long long {
        const long long got = readAt(at, bytes, room);
        if (got > 0) {
            at += static_cast<std::uint64_t>(got);
        }
        return got;
    };
    const std::size_t parts =
        std::min<std::uint64_t>({threads, VCARD_MOST_PARTS, size / VCARD_PART_MINIMUM_BYTES});
    // An input that may need turning into UTF-8 is read whole, to be judged whole.
    if (parts < 2 || !charset.empty()) {
        return inOnePiece(inOrder);
    }
    // The start tells the format; a CSV input, one in UTF-16 or one whose start is blanks
    // alone, is read as readContactsExchangeInPieces reads it.
    std::string head(VCARD_WINDOW_BYTES, '\0');
    const long long got = readAt(0, head.data(), head.size());
    if (got < 0) {
        return false;
    }
    head.resize(static_cast<std::size_t>(got));
    if (!startTellsVcard(head, head.size() < VCARD_WINDOW_BYTES)) {
        return inOnePiece(inOrder);
    }
    return into != nullptr
               ? readVcardContactsInPartsInto(readAt, size, parts, VCARD_WINDOW_BYTES, *into,
                                              report)
               : readVcardContactsInParts(readAt, size, parts, VCARD_WINDOW_BYTES, visit, report);
}

}  // namespace

bool readContactsExchangeInParts(const RangeSource& readAt, std::uint64_t size, std::size_t threads,
                                 const ImportedContactVisitor& visit, ImportReport& report,
                                 const std::string& charset) {
    return readExchangeInParts(readAt, size, threads, visit, nullptr, charset, report);
}

bool readContactsExchangeInPartsInto(const RangeSource& readAt, std::uint64_t size,
                                     std::size_t threads, ContactTable& into, ImportReport& report,
                                     const std::string& charset) {
    return readExchangeInParts(readAt, size, threads, addedTo(into), &into, charset, report);
}

namespace {

// The duplicate check shares its work among up to this many threads.
constexpr std::size_t MOST_CHECKING_THREADS = 8;

// Adds the contacts of one input's bytes at the end of `adds`.
bool readInput(const InputBytes& bytes, const std::string& charset, ContactTable& adds,
               ImportReport& report) {
    // Room made for as many contacts as the input could hold (a card takes some 30 bytes at
    // the least) and for texts as long as it: memory asked for but never written costs
    // nothing, where growing by copies would touch it twice.
    const std::size_t size =
        bytes.readAt ? static_cast<std::size_t>(bytes.size) : bytes.whole.size();
    adds.reserve(adds.size() + size / 30 + 1);
    adds.reserveTexts(size);
    if (!bytes.readAt) {
        report = readContactsExchange(bytes.whole, addedTo(adds), charset);
        return true;
    }
    return readContactsExchangeInPartsInto(bytes.readAt, bytes.size, processorsAvailable(), adds,
                                           report, charset);
}

}  // namespace

ContactsImport importContacts(const ContactTable& book, const std::vector<InputOpener>& inputs,
                              const std::string& region, const std::string& charset) {
    ContactsImport import;
    for (const InputOpener& open : inputs) {
        ImportedInput input;
        const std::string why = open([&import, &input, &charset](const InputBytes& bytes) {
            return readInput(bytes, charset, import.adds, input.read);
        });
        if (!why.empty() || input.read.refused) {
            import.failed = true;
            import.failedInput = import.inputs.size();
            import.failure = why.empty() ? input.read.refusal : why;
            return import;
        }
        input.end = import.adds.size();
        import.inputs.push_back(std::move(input));
    }
    takeOutMetAlready(book, import.adds, import.inputs, region);
    return import;
}

void takeOutMetAlready(const ContactTable& book, ContactTable& adds,
                       std::vector<ImportedInput>& inputs, const std::string& region) {
    const std::vector<std::uint32_t> met = contactsMetAlready(
        book, adds, std::min(processorsAvailable(), MOST_CHECKING_THREADS), region);
    // The positions are rising: those before an input's end and after the inputs before it
    // are its own.
    auto metBefore = met.begin();
    std::size_t start = 0;  // where the input's contacts start among `adds`
    for (ImportedInput& input : inputs) {
        const auto metBeforeEnd = std::lower_bound(metBefore, met.end(), input.end);
        input.alreadyThere += static_cast<std::size_t>(metBeforeEnd - metBefore);
        takeBackCounts(input.read, met.data() + (metBefore - met.begin()),
                       met.data() + (metBeforeEnd - met.begin()), start);
        start = input.end;
        input.end -= static_cast<std::size_t>(metBeforeEnd - met.begin());
        metBefore = metBeforeEnd;
    }
    adds.eraseEach(met);
}
