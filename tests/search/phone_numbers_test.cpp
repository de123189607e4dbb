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

TEST_P(PhoneDigitsOf, KeepsTheDigitsAndTellsAnInternationalNumber) {
    const std::optional<PhoneDigits> read = phoneDigits(GetParam().text);
    ASSERT_EQ(read.has_value(), GetParam().digits.has_value());
    if (read) {
        EXPECT_EQ(read->international, GetParam().digits->international);
        EXPECT_EQ(read->digits, GetParam().digits->digits);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PhoneDigitsOf,
    ::testing::Values(
        Written{"555-0101", PhoneDigits{false, "5550101"}},
        Written{"+44 20 7946 0958", PhoneDigits{true, "442079460958"}},
        Written{"0044 20 7946 0958", PhoneDigits{true, "442079460958"}},
        Written{" (+44) 20/7946.0958\t", PhoneDigits{true, "442079460958"}},
        Written{"020 7946 0958", PhoneDigits{false, "02079460958"}},
        // Only a leading 00 is the international prefix; 0 alone is the trunk prefix.
        Written{"0 0", std::nullopt}, Written{"007", PhoneDigits{true, "7"}},
        Written{"+0044 1", PhoneDigits{true, "00441"}}, Written{"5", PhoneDigits{false, "5"}},
        // No number anyone can dial: letters, keypad signs, a "+" after digits, no digit.
        Written{"555-CALL", std::nullopt}, Written{"abc", std::nullopt}, Written{"-", std::nullopt},
        Written{"", std::nullopt}, Written{"+", std::nullopt}, Written{"00", std::nullopt},
        Written{"*31#555", std::nullopt}, Written{"555+1", std::nullopt},
        Written{"++44 1", std::nullopt},
        Written{"555\xc2\xa0"
                "0101",
                std::nullopt},
        Written{"5550101 ext 2", std::nullopt}));

struct Pair {
    const char* asked;
    const char* stored;
    bool same;
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << "'" << pair.asked << "' and '" << pair.stored << "'";
}

class SameNumber : public ::testing::TestWithParam<Pair> {};

TEST_P(SameNumber, MatchesEitherWayRound) {
    const std::optional<PhoneDigits> asked = phoneDigits(GetParam().asked);
    const std::optional<PhoneDigits> stored = phoneDigits(GetParam().stored);
    ASSERT_TRUE(asked && stored);
    EXPECT_EQ(samePhoneNumber(*asked, *stored), GetParam().same);
    EXPECT_EQ(samePhoneNumber(*stored, *asked), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SameNumber,
    ::testing::Values(
        // Both national, or both international: the digits decide.
        Pair{"5550101", "555-0101", true}, Pair{"5550101", "555-0102", false},
        Pair{"5550101", "5550101 0", false}, Pair{"555010", "5550101", false},
        Pair{"+44 20 7946 0958", "0044 20 7946 0958", true},
        Pair{"+44 20 7946 0958", "+45 20 7946 0958", false},
        // A national number with its trunk 0 against an international one: a country code
        // of 1 to 3 digits stands for the 0.
        Pair{"+44 20 7946 0958", "020 7946 0958", true},
        Pair{"0044 20 7946 0958", "020 7946 0958", true}, Pair{"+1 555 0101", "0555 0101", true},
        Pair{"+358 40 123 4567", "040 123 4567", true}, Pair{"+1234 555 0101", "0555 0101", false},
        Pair{"+555 0101", "0555 0101", false}, Pair{"+44 20 7946 0958", "021 7946 0958", false},
        // Without the trunk 0 a national number is never an international one.
        Pair{"+1 555 0101", "5550101", false}, Pair{"+1 555 0101", "15550101", false},
        Pair{"+44 20 7946 0958", "2079460958", false},
        // The 0 alone is no number to find; a trunk 0 is taken away once.
        Pair{"+44", "0", false}, Pair{"+44 0 1234", "00 1234", false},
        Pair{"+44 01234", "001234", false}));

}  // namespace
