// Phone numbers as written: which texts are numbers anyone can dial, their digits, and the
// last digits that sieve a long list before the numbers are compared as phone numbers
// (phone_number_match.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A number reduced to its digits. A leading "+" or "00" marks an international one, whose
// digits then start with the country code (the "+" or "00" not kept). An extension written
// after the number is kept apart.
struct PhoneDigits {
    bool international = false;
    std::string digits;
    std::string extension;
    bool operator==(const PhoneDigits&) const = default;
};

// The digits of a written number: blanks, tabs, "-", ".", "/", "(" and ")" are ignored
// anywhere, "+" counts only before the first digit. After the number may stand an
// extension: "ext", "ext.", "extn", "x", "#" or ";ext=" (the letters in any case), then its
// digits, blanks allowed around them. Nothing for a text that holds any other character (a
// letter elsewhere, "*", a second "+"), or no digit at all, or only "00" or "+": such a
// text is no number anyone can dial.
std::optional<PhoneDigits> phoneDigits(std::string_view written);

// The number of a number's last digits that must agree before two numbers are compared
// as phone numbers: the subscriber's part, which every way of writing a number keeps.
inline constexpr std::size_t TAIL_DIGITS = 7;

// The last TAIL_DIGITS digits of a number, or all of them when it has fewer.
struct PhoneTail {
    std::array<char, TAIL_DIGITS> digits{};
    std::size_t size = 0;
    std::string_view text() const { return {digits.data(), size}; }
};

// The tail of the digits phoneDigits gives (the extension left out, a leading "00" too).
// For a text phoneDigits does not read, the tail of the digits that stand before the first
// character no number holds, so that equal texts always have equal tails.
PhoneTail phoneTail(std::string_view written);

// Whether the digits of `written`, its extension cut off, end with those of `tail`: never
// false for a number whose phoneDigits end so. A text of digits and blanks alone is judged
// from its end, a few bytes, which settles most numbers of a long list at once.
bool endsWithTail(std::string_view written, const PhoneTail& tail);
