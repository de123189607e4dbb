// Pairs of written numbers that are, or are not, the same line for a user of a region, as
// lookup and the import's duplicate check must tell them. The unit tests compare them
// directly and through the duplicate check; the terminal tests through the program.
#pragma once

#include <ostream>

namespace phone_pairs {

// "ZZ" is the code of no region.
struct NumberPair {
    const char* region;
    const char* a;
    const char* b;
    bool same;
};

inline void PrintTo(const NumberPair& pair, std::ostream* out) {
    *out << pair.region << ": '" << pair.a << "' and '" << pair.b << "'";
}

inline constexpr NumberPair NUMBER_PAIRS[] = {
    // France: a national number is French, and only French.
    {"FR", "06 12 34 56 78", "+33 6 12 34 56 78", true},
    {"FR", "06 12 34 56 78", "0033 6 12 34 56 78", true},
    {"FR", "+33 (0)6 12 34 56 78", "06.12.34.56.78", true},
    // Rome keeps its 0 after the country code; Spain's mobiles have none to drop.
    {"FR", "06 12 34 56 78", "+39 06 1234 5678", false},
    {"FR", "06 12 34 56 78", "+34 612 345 678", false},
    {"FR", "06 12 34 56 78", "06 12 34 56 79", false},
    // Italy: the 0 stays.
    {"IT", "06 1234 5678", "+39 06 1234 5678", true},
    {"IT", "06 1234 5678", "+39 6 1234 5678", false},
    {"IT", "347 123 4567", "0039 347 123 4567", true},
    {"IT", "+39 06 1234 5678", "+33 6 12 34 56 78", false},
    // The United States: no trunk 0, an optional 1, and 011 to call abroad.
    {"US", "+1 408 555 0100", "(408) 555-0100", true},
    {"US", "1 408 555 0100", "(408) 555-0100", true},
    {"US", "011 44 20 7946 0958", "+44 20 7946 0958", true},
    {"US", "0044 20 7946 0958", "+44 20 7946 0958", false},
    {"US", "(408) 555-0100", "(408) 555-0101", false},
    // Britain: the "(0)" written after the country code is no digit of the number.
    {"GB", "+44 (0) 20 7946 0958", "+44 20 7946 0958", true},
    {"GB", "020 7946 0958", "+44 20 7946 0958", true},
    {"GB", "07700 900123", "+44 7700 900123", true},
    {"GB", "020 7946 0958", "+33 20 7946 0958", false},
    // Germany: one mobile written three ways; Austria's is another; an extension counts.
    {"DE", "+49 170 1234567", "+491701234567", true},
    {"DE", "+49 170 1234567", "0170 1234567", true},
    {"DE", "+491701234567", "0170 1234567", true},
    {"DE", "030 12345678", "+49 30 12345678", true},
    {"DE", "0170 1234567", "+43 170 1234567", false},
    {"DE", "+49 170 1234567 x5", "0170 1234567 ext. 5", true},
    {"DE", "0170 1234567 ext. 5", "0170 1234567", false},
    {"DE", "0170 1234567 ext. 5", "0170 1234567 ext. 6", false},
    // No region: only "+" and "00" give a country; a national number is its digits.
    {"ZZ", "+44 (0) 20 7946 0958", "+44 20 7946 0958", true},
    {"ZZ", "+49 170 1234567", "0049 170 1234567", true},
    {"ZZ", "0044 20 7946 0958", "+44 (0) 20 7946 0958", true},
    {"ZZ", "0170 1234567", "0170-123 45 67", true},
    {"ZZ", "0170 1234567", "+49 170 1234567", false},
    {"ZZ", "06 12 34 56 78", "+39 06 1234 5678", false},
    {"ZZ", "(408) 555-0100", "+1 408 555 0100", false},
    {"ZZ", "5550100", "555 0101", false},
};

}  // namespace phone_pairs
