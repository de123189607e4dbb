// Phone numbers compared as a dialer sees them: by their digits, with the country code of
// an international number allowed to stand for the trunk 0 of a national one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A number reduced to its digits. A leading "+" or "00" marks an international one, whose
// digits then start with the country code (the "+" or "00" not kept).
struct PhoneDigits {
    bool international = false;
    std::string digits;
};

// The digits of a written number: blanks, tabs, "-", ".", "/", "(" and ")" are ignored
// anywhere, "+" counts only before the first digit. Nothing for a text that holds any other
// character (a letter, "*", "#", a second "+"), or no digit at all, or only "00" or "+":
// such a text is no number anyone can dial.
std::optional<PhoneDigits> phoneDigits(std::string_view written);

// The last digit of a written number, found from its end past what phoneDigits ignores;
// '\0' when the text ends in anything else. Numbers whose last digits differ are never the
// same line (in every match the digits of one end the digits of the other), so this
// settles most comparisons of a long list without reading a number whole.
char lastPhoneDigit(std::string_view written);

// Whether two numbers are the same line. Both international or both national: their digits
// are equal. A national number whose digits start with one "0" and an international one:
// the national digits after that "0" end the international digits, and 1 to 3 digits (the
// country code) stand before them.
bool samePhoneNumber(const PhoneDigits& a, const PhoneDigits& b);
