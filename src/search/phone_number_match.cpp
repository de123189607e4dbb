#include "search/phone_number_match.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library's one instance, made at its first use: its metadata takes milliseconds to
// read, which a lookup without a region that reads no number never spends.
const PhoneNumberUtil& phoneNumberUtil() {
    return *PhoneNumberUtil::GetInstance();
}

// What IsNumberMatch looks at, and nothing else: the fields it copies before comparing.
PhoneNumber asPhoneNumber(const ReadPhoneNumber& read) {
    PhoneNumber number;
    number.set_country_code(read.countryCode);
    number.set_national_number(read.nationalNumber);
    if (!read.extension.empty()) {
        number.set_extension(read.extension);
    }
    if (read.italianLeadingZero) {
        number.set_italian_leading_zero(true);
        number.set_number_of_leading_zeros(read.leadingZeros);
    }
    return number;
}

std::optional<ReadPhoneNumber> readNumber(const std::string& text, const std::string& region) {
    PhoneNumber number;
    if (phoneNumberUtil().Parse(text, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return std::nullopt;
    }
    ReadPhoneNumber read;
    read.countryCode = number.country_code();
    read.nationalNumber = number.national_number();
    read.extension = number.extension();
    read.italianLeadingZero = number.italian_leading_zero();
    read.leadingZeros = number.number_of_leading_zeros();
    return read;
}

}  // namespace

bool knownPhoneRegion(const std::string& region) {
    return !region.empty() && phoneNumberUtil().GetCountryCodeForRegion(region) != 0;
}

std::optional<ComparedNumber> comparedNumber(std::string_view written, const std::string& region) {
    std::optional<PhoneDigits> digits = phoneDigits(written);
    if (!digits) {
        return std::nullopt;
    }
    ComparedNumber number{std::move(*digits), std::nullopt};
    if (!region.empty()) {
        number.read = readNumber(std::string(written), region);
    } else if (number.digits.international) {
        // Without a region "00" is no prefix libphonenumber knows; "+" is one everywhere.
        // "ZZ" is its name for no region.
        std::string international = "+" + number.digits.digits;
        if (!number.digits.extension.empty()) {
            international += " ext. " + number.digits.extension;
        }
        number.read = readNumber(international, "ZZ");
    }
    return number;
}

bool samePhoneNumber(const ComparedNumber& a, const ComparedNumber& b) {
    if (a.read && b.read) {
        const PhoneNumberUtil::MatchType match =
            phoneNumberUtil().IsNumberMatch(asPhoneNumber(*a.read), asPhoneNumber(*b.read));
        return match == PhoneNumberUtil::EXACT_MATCH || match == PhoneNumberUtil::NSN_MATCH;
    }
    return a.digits == b.digits;
}

bool samePhoneNumber(std::string_view a, std::string_view b, const std::string& region) {
    const std::optional<ComparedNumber> first = comparedNumber(a, region);
    if (!first) {
        return false;
    }
    const std::optional<ComparedNumber> second = comparedNumber(b, region);
    return second && samePhoneNumber(*first, *second);
}
