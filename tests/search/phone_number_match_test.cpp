#include "search/phone_number_match.h"

#include <gtest/gtest.h>

#include <string>

#include "support/phone_number_pairs.h"

namespace {

using phone_pairs::NumberPair;

// The library's region for a pair: none for ZZ.
std::string regionOf(const NumberPair& pair) {
    return std::string(pair.region) == "ZZ" ? "" : pair.region;
}

class NumberPairs : public ::testing::TestWithParam<NumberPair> {};

TEST_P(NumberPairs, AreTheSameLineEitherWayRoundOrNot) {
    const NumberPair& pair = GetParam();
    EXPECT_EQ(samePhoneNumber(pair.a, pair.b, regionOf(pair)), pair.same);
    EXPECT_EQ(samePhoneNumber(pair.b, pair.a, regionOf(pair)), pair.same);
    // Each is the same as itself, whatever the region.
    EXPECT_TRUE(samePhoneNumber(pair.a, pair.a, regionOf(pair)));
}

INSTANTIATE_TEST_SUITE_P(Regions, NumberPairs, ::testing::ValuesIn(phone_pairs::NUMBER_PAIRS));

TEST(ComparedNumbers, WhatLibphonenumberCannotReadIsComparedByItsDigits) {
    // Too short for any plan, and a country code that does not exist: the digits decide.
    EXPECT_TRUE(samePhoneNumber("1", "1", "FR"));
    EXPECT_FALSE(samePhoneNumber("1", "+1", "FR"));
    EXPECT_TRUE(samePhoneNumber("+999 123 4567", "00999 1234567", ""));
    EXPECT_FALSE(samePhoneNumber("+999 123 4567", "999 1234567", ""));
    EXPECT_FALSE(comparedNumber("+999 123 4567", "")->read.has_value());
    ASSERT_TRUE(comparedNumber("06 12 34 56 78", "FR")->read.has_value());
    EXPECT_EQ(comparedNumber("06 12 34 56 78", "FR")->read->countryCode, 33);
    EXPECT_EQ(comparedNumber("06 12 34 56 78", "FR")->read->nationalNumber, 612345678u);
    // Without a region a national number is not read at all.
    EXPECT_FALSE(comparedNumber("06 12 34 56 78", "")->read.has_value());
}

TEST(ComparedNumbers, TextsThatAreNoNumberAreTheSameAsNone) {
    for (const char* text : {"call me", "-", "", "555-CALL"}) {
        EXPECT_FALSE(comparedNumber(text, "FR").has_value()) << text;
        EXPECT_FALSE(samePhoneNumber(text, text, "FR")) << text;
        EXPECT_FALSE(samePhoneNumber(text, "06 12 34 56 78", "FR")) << text;
    }
}

TEST(KnownPhoneRegion, IsARegionOfLibphonenumbersMetadata) {
    for (const char* region : {"FR", "IT", "US", "GB", "DE", "JP", "BR"}) {
        EXPECT_TRUE(knownPhoneRegion(region)) << region;
    }
    // ZZ is its code of no region, 001 that of numbers of no country.
    for (const char* region : {"", "XX", "ZZ", "001", "UK", "F"}) {
        EXPECT_FALSE(knownPhoneRegion(region)) << region;
    }
}

}  // namespace
