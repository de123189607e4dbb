#include "search/phone_numbers.h"

#include <algorithm>
#include <cstdint>

#include "store/ascii_text.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool ignoredInNumber(char c) {
    return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')';
}

// Where the number itself ends: at the first character that is no digit, no "+" and none
// of those ignored; an extension, if any, starts there.
std::size_t numberEnd(std::string_view written) {
    std::size_t at = 0;
    while (at < written.size() &&
           (isDigit(written[at]) || written[at] == '+' || ignoredInNumber(written[at]))) {
        ++at;
    }
    return at;
}

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The digits of the extension `rest` writes after a number, or nothing when it is none.
// The longer marks first: "extn" is no "ext" followed by "n".
std::optional<std::string> extensionDigits(std::string_view rest) {
    constexpr std::string_view MARKS[] = {";ext=", "extn", "ext.", "ext", "x", "#"};
    for (const std::string_view mark : MARKS) {
        if (!startsWithIgnoringCase(rest, mark)) {
            continue;
        }
        const std::string_view digits = withoutBlanks(rest.substr(mark.size()));
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
            return std::nullopt;
        }
        return std::string(digits);
    }
    return std::nullopt;
}

// Whether the digits of `text`, read from its end past what a number ignores, end with
// those of `tail`; false at the first character of any other kind.
bool digitsEndWith(std::string_view text, const PhoneTail& tail) {
    std::size_t left = tail.size;
    for (std::size_t i = text.size(); i > 0 && left > 0; --i) {
        const char c = text[i - 1];
        if (isDigit(c)) {
            if (c != tail.digits[left - 1]) {
                return false;
            }
            --left;
        } else if (!ignoredInNumber(c)) {
            return false;
        }
    }
    return left == 0;
}

}  // namespace

std::optional<PhoneDigits> phoneDigits(std::string_view written) {
    PhoneDigits number;
    const std::size_t end = numberEnd(written);
    if (end < written.size()) {
        std::optional<std::string> extension = extensionDigits(written.substr(end));
        if (!extension) {
            return std::nullopt;
        }
        number.extension = std::move(*extension);
    }
    bool plusSeen = false;
    for (const char c : written.substr(0, end)) {
        if (isDigit(c)) {
            number.digits += c;
        } else if (c == '+') {
            if (plusSeen || !number.digits.empty()) {
                return std::nullopt;
            }
            plusSeen = true;
        }
    }
    if (plusSeen) {
        number.international = true;
    } else if (number.digits.starts_with("00")) {
        number.international = true;
        number.digits.erase(0, 2);
    }
    if (number.digits.empty()) {
        return std::nullopt;
    }
    return number;
}

PhoneTail phoneTail(std::string_view written) {
    // The last digits in a ring, and enough of the first to tell a leading "00".
    std::array<char, TAIL_DIGITS> ring{};
    std::size_t count = 0;
    bool plusFirst = false;
    bool zeroZero = true;
    for (const char c : written.substr(0, numberEnd(written))) {
        if (isDigit(c)) {
            if (count < 2) {
                zeroZero = zeroZero && c == '0';
            }
            ring[count % TAIL_DIGITS] = c;
            ++count;
        } else if (c == '+' && count == 0) {
            plusFirst = true;
        }
    }
    const std::size_t kept = !plusFirst && zeroZero && count >= 2 ? count - 2 : count;
    PhoneTail tail;
    tail.size = std::min(kept, TAIL_DIGITS);
    for (std::size_t k = 0; k < tail.size; ++k) {
        tail.digits[k] = ring[(count - tail.size + k) % TAIL_DIGITS];
    }
    return tail;
}

bool endsWithTail(std::string_view written, const PhoneTail& tail) {
    // Every extension's mark starts with one of these bytes; without one, the number's
    // digits are the text's last.
    const bool mayHoldExtension =
        anyWord(written, [](std::uint64_t word) { return wordHoldsAnyOf(word, "xXeE#;"); });
    return digitsEndWith(mayHoldExtension ? written.substr(0, numberEnd(written)) : written, tail);
}
