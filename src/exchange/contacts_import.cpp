#include "exchange/contacts_import.h"

#include <algorithm>
#include <string>

#include "exchange/ascii_text.h"

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

ExchangeFormat detectExchangeFormat(std::string_view bytes) {
    if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) {
        bytes.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    }
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return ExchangeFormat::csv;
    }
    bytes.remove_prefix(start);
    return startsWithIgnoringCase(bytes, "BEGIN:VCARD") ||
                   startsWithIgnoringCase(bytes, "BEGIN:VADDRESSBOOK")
               ? ExchangeFormat::vcard
               : ExchangeFormat::csv;
}

ImportReport readContactsExchange(std::string_view bytes, const ImportedContactVisitor& visit) {
    return detectExchangeFormat(bytes) == ExchangeFormat::vcard ? readVcardContacts(bytes, visit)
                                                                : readCsvContacts(bytes, visit);
}

bool readContactsExchangeInPieces(const ByteSource& source, std::size_t expectedSize,
                                  const ImportedContactVisitor& visit, ImportReport& report) {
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
    const std::size_t start = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool told = complete || (start != std::string_view::npos &&
                                   start + std::string_view("BEGIN:VADDRESSBOOK").size() < filled);
    if (told && detectExchangeFormat(head) == ExchangeFormat::vcard) {
        return readVcardContactsInPieces(head, source, VCARD_WINDOW_BYTES, visit, report);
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
    report = readContactsExchange(std::string_view(bytes.data(), filled), visit);
    return true;
}

ImportResult readContactsExchange(std::string_view bytes) {
    ImportResult result;
    result.report = readContactsExchange(
        bytes, [&result](const ImportedContact& contact) { result.contacts.push_back(contact); });
    return result;
}

std::string_view ImportedContacts::firstName(std::size_t position) const {
    const Entry& entry = entries_[position];
    return std::string_view(texts_).substr(entry.start, entry.firstSize);
}

std::string_view ImportedContacts::lastName(std::size_t position) const {
    const Entry& entry = entries_[position];
    return std::string_view(texts_).substr(entry.start + entry.firstSize, entry.lastSize);
}

std::string_view ImportedContacts::mobile(std::size_t position) const {
    const Entry& entry = entries_[position];
    return std::string_view(texts_).substr(entry.start + entry.firstSize + entry.lastSize,
                                           entry.mobileSize);
}

Contact ImportedContacts::contact(std::size_t position) const {
    Contact contact;
    contact.firstName = firstName(position);
    contact.lastName = lastName(position);
    contact.mobile = mobile(position);
    return contact;
}

std::vector<Contact> ImportedContacts::contacts() const {
    std::vector<Contact> list;
    list.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        list.push_back(contact(i));
    }
    return list;
}

void ImportedContacts::push_back(const ImportedContact& contact) {
    entries_.push_back(Entry{texts_.size(), static_cast<std::uint32_t>(contact.firstName.size()),
                             static_cast<std::uint32_t>(contact.lastName.size()),
                             static_cast<std::uint32_t>(contact.mobile.size())});
    texts_.append(contact.firstName);
    texts_.append(contact.lastName);
    texts_.append(contact.mobile);
}

void ImportedContacts::reserveMore(std::size_t contacts, std::size_t textBytes) {
    entries_.reserve(entries_.size() + contacts);
    texts_.reserve(texts_.size() + textBytes);
}

std::size_t ImportedContacts::memoryBytes() const {
    return texts_.capacity() + entries_.capacity() * sizeof(Entry);
}
