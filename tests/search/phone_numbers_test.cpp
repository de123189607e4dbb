#include "search/phone_numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Written {
    const char* text;
    std::optional<PhoneDigits> digits;
};

void PrintTo(const Written& written, std::ostream* out) {
    *out << "'" << written.text << "'";
}

class PhoneDigitsOf : public ::testing::TestWithParam<Written> {};

TEST_P(PhoneDigitsOf, KeepsTheDigitsTellsAnInternationalNumberAndCutsOffTheExtension) {
    EXPECT_EQ(phoneDigits(GetParam().text), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PhoneDigitsOf,
    ::testing::Values(Written{"555-0101", PhoneDigits{false, "5550101", ""}},
                      Written{"+44 20 7946 0958", PhoneDigits{true, "442079460958", ""}},
                      Written{"0044 20 7946 0958", PhoneDigits{true, "442079460958", ""}},
                      Written{" (+44) 20/7946.0958\t", PhoneDigits{true, "442079460958", ""}},
                      Written{"020 7946 0958", PhoneDigits{false, "02079460958", ""}},
                      // Only a leading 00 is the international prefix; 0 alone is the trunk prefix.
                      Written{"0 0", std::nullopt}, Written{"007", PhoneDigits{true, "7", ""}},
                      Written{"+0044 1", PhoneDigits{true, "00441", ""}},
                      Written{"5", PhoneDigits{false, "5", ""}},
                      // An extension after its mark, in any case, with or without blanks.
                      Written{"5550101 ext 2", PhoneDigits{false, "5550101", "2"}},
                      Written{"+353 87 123 4567 ext. 12", PhoneDigits{true, "353871234567", "12"}},
                      Written{"5550101 EXTN 34 ", PhoneDigits{false, "5550101", "34"}},
                      Written{"5550101x5", PhoneDigits{false, "5550101", "5"}},
                      Written{"5550101 #5", PhoneDigits{false, "5550101", "5"}},
                      Written{"+1-555-0101;ext=77", PhoneDigits{true, "15550101", "77"}},
                      // No number anyone can dial: letters, keypad signs, a "+" after digits, no
                      // digit, an extension's mark without digits, or with more after them.
                      Written{"555-CALL", std::nullopt}, Written{"abc", std::nullopt},
                      Written{"-", std::nullopt}, Written{"", std::nullopt},
                      Written{"+", std::nullopt}, Written{"00", std::nullopt},
                      Written{"*31#555", std::nullopt}, Written{"555+1", std::nullopt},
                      Written{"++44 1", std::nullopt}, Written{"555 ext", std::nullopt},
                      Written{"555 ext 1 2a", std::nullopt}, Written{"555 x 1-2", std::nullopt},
                      Written{"ext 5", std::nullopt}, Written{"555 next 5", std::nullopt},
                      Written{"555\xc2\xa0"
                              "0101",
                              std::nullopt}));

struct Tail {
    const char* written;
    const char* tail;
};

void PrintTo(const Tail& tail, std::ostream* out) {
    *out << "'" << tail.written << "'";
}

class PhoneTailOf : public ::testing::TestWithParam<Tail> {};

TEST_P(PhoneTailOf, IsTheLastSevenDigitsBeforeAnExtension) {
    EXPECT_EQ(phoneTail(GetParam().written).text(), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PhoneTailOf,
    ::testing::Values(Tail{"+49 170 1234567", "1234567"}, Tail{"0170 123-45-67", "1234567"},
                      Tail{"+44 20 7946 0958", "9460958"}, Tail{"555 0101", "5550101"},
                      Tail{"555 010", "555010"}, Tail{"+353 87 123 4567 ext. 12", "1234567"},
                      Tail{"5550101x98765432", "5550101"},
                      // A leading 00 is the international prefix, even in a short number.
                      Tail{"0012", "12"}, Tail{"+0012", "0012"}, Tail{"00", ""},
                      Tail{"0 12", "012"},
                      // Texts that are no number still have one, from the digits before
                      // what no number holds.
                      Tail{"call me", ""}, Tail{"-", ""}, Tail{"12 34 56 78 9a 1", "3456789"}));

struct Ending {
    const char* written;
    const char* asked;
    bool ends;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << "'" << ending.written << "' for '" << ending.asked << "'";
}

class EndsWithTailOf : public ::testing::TestWithParam<Ending> {};

TEST_P(EndsWithTailOf, ComparesTheDigitsBeforeAnExtension) {
    EXPECT_EQ(endsWithTail(GetParam().written, phoneTail(GetParam().asked)), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, EndsWithTailOf,
    ::testing::Values(Ending{"+49 170 1234567", "0170 1234567", true},
                      Ending{"(0170) 12-345-67 ", "+491701234567", true},
                      Ending{"+49 170 1234568", "0170 1234567", false},
                      Ending{"+49 170 2234567", "0170 1234567", false},
                      // Fewer digits than the tail: never.
                      Ending{"234567", "0170 1234567", false},
                      // A short number asked: all of its digits.
                      Ending{"+1 555 010", "555 010", true}, Ending{"+1 555 010", "555 110", false},
                      // The extension is cut off the stored number, whose digits then decide.
                      Ending{"+353 87 123 4567 ext. 12", "087 1234567", true},
                      Ending{"+353 87 123 4567 x1234567", "087 1234567", true},
                      Ending{"+353 87 123 4567 #1234567", "087 7654321", false},
                      Ending{"+353 87 123 4567;ext=9", "087 1234567", true},
                      // Anything else before the digits ends the comparison.
                      Ending{"call me", "1", false}, Ending{"-", "1234567", false},
                      Ending{"+12", "0012", true}, Ending{"1*2", "12", false}));

}  // namespace
