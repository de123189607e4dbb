// Fuzzes the vCard reader: see exchange_fuzz_checks.h for what any input must keep, read
// whole, a window at a time and in parts side by side.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    exchange_fuzz::checkRoundTrips(exchange_fuzz::readChecked(input, readVcardContacts));
    // Windows from one byte up, chosen by the input, so that every cut is tried somewhere.
    exchange_fuzz::checkWindowsAgree(input, 1 + size % 97);
    // Parts from two up, so that cuts fall at the cards' starts one input or another has.
    exchange_fuzz::checkPartsAgree(input, 2 + size % 7, 1 + size % 61);
    return 0;
}
