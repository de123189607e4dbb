// Fuzzes the contacts file reader.
//
// Any bytes must be read without a crash, and what the program writes must read back as
// itself: the contacts read from the input, written out line by line as a save writes them,
// read again and written again give the same contacts and the same bytes both times.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"

namespace {

// Stands in for the fresh id the loader draws for a line whose first piece gives none.
constexpr std::int32_t ID_FOR_LINES_WITHOUT_ONE = 7;

// The bytes a save writes for the list.
std::string savedBytes(const std::vector<Contact>& list) {
    return formatContactsText(list);
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ParsedFile first = parseContactsText(input);
    for (const std::size_t position : first.withoutId) {
        check(position < first.contacts.size());
        first.contacts[position].id = ID_FOR_LINES_WITHOUT_ONE;
    }
    const std::string written = savedBytes(first.contacts);

    const ParsedFile second = parseContactsText(written);
    check(second.withoutId.empty());
    check(second.contacts == first.contacts);
    const std::string writtenAgain = savedBytes(second.contacts);
    check(writtenAgain == written);
    return 0;
}
