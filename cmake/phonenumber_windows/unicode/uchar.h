// What libphonenumber takes from ICU's <unicode/uchar.h> when it is built without ICU, as the
// static Windows program builds it: the type UChar32 and u_charDigitValue, which its digit
// normalisation (normalize_utf8.h) calls to read a decimal digit of any script as 0-9.
#ifndef CONTACTBOOK_PHONENUMBER_UCHAR_H
#define CONTACTBOOK_PHONENUMBER_UCHAR_H

#include <algorithm>
#include <cstdint>
#include <iterator>

typedef int32_t UChar32;

namespace contactbook_unicode {

// The first code point, the digit zero, of every run of ten decimal digits (general
// category Nd) in Unicode 15.0 (Debian's unicode-data), the version of ICU 72 that the
// native program's libphonenumber uses. Every decimal digit lies in such a run, zero to nine
// in order, and the runs do not overlap.
inline constexpr UChar32 kDecimalDigitZeros[] = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,
    0x0C66,  0x0CE6,  0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0,
};

}  // namespace contactbook_unicode

// The value 0-9 of a decimal digit of any script, -1 for any other code point, as ICU
// gives it.
inline int32_t u_charDigitValue(UChar32 c) {
    using contactbook_unicode::kDecimalDigitZeros;
    const UChar32* after =
        std::upper_bound(std::begin(kDecimalDigitZeros), std::end(kDecimalDigitZeros), c);
    if (after == std::begin(kDecimalDigitZeros))
        return -1;
    const UChar32 offset = c - *(after - 1);
    return offset < 10 ? offset : -1;
}

#endif
