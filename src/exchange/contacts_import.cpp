#include "exchange/contacts_import.h"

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
