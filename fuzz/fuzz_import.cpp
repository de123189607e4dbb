// Fuzzes the import's reading of any input, whatever it holds: UTF-16 or bytes, vCard, CSV
// or neither, with no set named and with one for text that is not UTF-8. See
// exchange_fuzz_checks.h for what any input must keep; read a piece at a time from any
// offset, as a file is, it gives what it gives held whole, as standard input is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string charset = size % 2 == 0 ? "" : "windows-1250";
    exchange_fuzz::checkRoundTrips(exchange_fuzz::readChecked(
        input, [&charset](std::string_view bytes, const ImportedContactVisitor& visit) {
            return readContactsExchange(bytes, visit, charset);
        }));
    exchange_fuzz::checkImportAgrees(input, charset);
    return 0;
}
