// Whether two written numbers are the same line, as each country's numbering plan tells it
// (libphonenumber): `lookup` and the import's duplicate check compare numbers so. Both
// numbers are read in the user's region, so that a national number has a country; without
// a region only an international number has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "search/phone_numbers.h"

// Whether libphonenumber knows `region`, a region code in capitals ("FR", "US", "GB").
bool knownPhoneRegion(const std::string& region);

// The parts of a number that libphonenumber compares, as it read them.
struct ReadPhoneNumber {
    std::int32_t countryCode = 0;
    std::uint64_t nationalNumber = 0;
    std::string extension;
    // Italy's numbers, and a few others, keep their leading zeros after the country code.
    bool italianLeadingZero = false;
    std::int32_t leadingZeros = 1;
};

// A written number, made ready to be compared with others.
struct ComparedNumber {
    PhoneDigits digits;
    // What libphonenumber read: in the region, or, without one, an international number
    // ("00" taken as "+"). Nothing where it read no number (too few or too many digits, a
    // country code that does not exist, a national number without a region).
    std::optional<ReadPhoneNumber> read;
};

// `written` made ready in `region`, which libphonenumber knows, or empty for none; nothing
// for a text phoneDigits does not read, which is the same number as no other.
std::optional<ComparedNumber> comparedNumber(std::string_view written, const std::string& region);

// Whether the numbers are the same line. Both read: libphonenumber's IsNumberMatch of the two
// gives EXACT_MATCH or NSN_MATCH (same country code, same national number, same extension or
// none on both). Else their digits decide: the same digits, both international or both not,
// and the same extension. So without a region a national number is the same only as one
// written with the same digits, and never as an international one.
bool samePhoneNumber(const ComparedNumber& a, const ComparedNumber& b);

// Both written numbers made ready in `region` and compared; false when either is none.
bool samePhoneNumber(std::string_view a, std::string_view b, const std::string& region);
