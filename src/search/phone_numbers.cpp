/*
 * Reduces written numbers to bare digits with an international mark, and compares two such
 * results. phoneDigits drops a leading + or 00, so both spellings come out alike, and
 * samePhoneNumber needs that to match a national number against an international one's end.
 */
#include "search/phone_numbers.h"

namespace {

bool ignoredInNumber(char c) {
    return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')';
}

// The national number without its trunk 0 stands at the end of the international one,
// after a country code of 1 to 3 digits.
bool nationalWithinInternational(const std::string& national, const std::string& international) {
    if (national.size() < 2 || national.front() != '0') {
        return false;
    }
    const std::string_view subscriber = std::string_view(national).substr(1);
    // For 0301234 the subscriber part has 6 digits, so 49301234 with 8 leaves 2 for the country
    // code.
    if (international.size() < subscriber.size() + 1 ||
        international.size() > subscriber.size() + 3) {
        return false;
    }
    return std::string_view(international).substr(international.size() - subscriber.size()) ==
           subscriber;
}

}  // namespace

std::optional<PhoneDigits> phoneDigits(std::string_view written) {
    PhoneDigits number;
    bool plusSeen = false;
    for (const char c : written) {
        if (c >= '0' && c <= '9') {
            // A + counts once and only before the first digit; "(+49)" passes, "4+9" gives
            // nullopt.
            number.digits += c;
        } else if (c == '+' && !plusSeen && number.digits.empty()) {
            plusSeen = true;
        } else if (!ignoredInNumber(c)) {
            return std::nullopt;
        }
    }
    if (plusSeen) {
        number.international = true;
    } else if (number.digits.starts_with("00")) {
        number.international = true;
        number.digits.erase(0, 2);
    }
    // A lone "+" or "00" ends up here.
    if (number.digits.empty()) {
        return std::nullopt;
    }
    return number;
}

// Stops at the last digit without checking what precedes it: "x12" gives '2', though phoneDigits
// refuses it.
char lastPhoneDigit(std::string_view written) {
    for (std::size_t i = written.size(); i > 0; --i) {
        const char c = written[i - 1];
        if (c >= '0' && c <= '9') {
            return c;
        }
        if (!ignoredInNumber(c)) {
            return '\0';
        }
    }
    return '\0';
}

bool samePhoneNumber(const PhoneDigits& a, const PhoneDigits& b) {
    if (a.international == b.international) {
        return a.digits == b.digits;
    }
    return a.international ? nationalWithinInternational(b.digits, a.digits)
                           : nationalWithinInternational(a.digits, b.digits);
}
