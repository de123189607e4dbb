// Fuzzes the contacts file reader's quick path against its general path, and against
// itself read side by side.
//
// From the same bytes all must read the same contacts (ids, texts, the lines that gave no
// id, whether the table is known to be sorted) and mark the same lines as written, so that
// a save passes on the same runs of lines as they stand; and every run so passed on must be
// exactly what the writer writes for its contacts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/contact_table.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "system/large_memory.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct Read {
    ContactTable table;
    std::vector<std::size_t> withoutId;
};

Read readWith(std::string_view bytes, LineReading reading) {
    Read read;
    appendContactsFromFile(LargeBytes::copyOf(bytes), read.table, read.withoutId, reading);
    return read;
}

// The quick path side by side, by three threads in stretches of a size the input's first
// byte gives: as small as one byte, so that stretches cut everywhere.
Read readSideBySide(std::string_view bytes) {
    Read read;
    const std::size_t stretchBytes = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]);
    appendContactsFromFileWith(LargeBytes::copyOf(bytes), read.table, read.withoutId, 3,
                               stretchBytes);
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Read quick = readWith(input, LineReading::QuickWhereItCan);
    const Read general = readWith(input, LineReading::GeneralOnly);
    check(quick.table == general.table);
    check(quick.withoutId == general.withoutId);
    check(quick.table.knownSorted() == general.table.knownSorted());
    const Read sideBySide = readSideBySide(input);
    check(sideBySide.table == quick.table);
    check(sideBySide.withoutId == quick.withoutId);
    check(sideBySide.table.knownSorted() == quick.table.knownSorted());
    for (std::size_t i = 0; i < quick.table.size(); ++i) {
        const LinesAsRead quickLines = linesAsRead(quick.table, i);
        const LinesAsRead generalLines = linesAsRead(general.table, i);
        check(quickLines.count == generalLines.count);
        check(quickLines.bytes == generalLines.bytes);
        check(linesAsRead(sideBySide.table, i).bytes == quickLines.bytes);
        if (quickLines.count > 0) {
            std::vector<Contact> run;
            for (std::size_t k = i; k < i + quickLines.count; ++k) {
                run.push_back(quick.table.contactAt(k));
            }
            check(quickLines.bytes == formatContactsText(run));
        }
    }
    return 0;
}
