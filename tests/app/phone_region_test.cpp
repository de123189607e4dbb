/*
 * Checks how a locale name is cut down to its territory and which source decides the region. Two
 * tables of structs each drive one parameterised test: the first passes names to localeTerritory,
 * the second passes three sources to chooseRegion. The option wins over the environment, and that
 * over the user's own choice. A locale without a two-letter territory gives an empty string.
 */
#include "app/phone_region.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Locale {
    const char* name;
    const char* territory;
};

void PrintTo(const Locale& locale, std::ostream* out) {
    *out << "'" << locale.name << "'";
}

class TerritoryOfALocale : public ::testing::TestWithParam<Locale> {};

TEST_P(TerritoryOfALocale, IsItsTwoLettersInCapitals) {
    EXPECT_EQ(localeTerritory(GetParam().name), GetParam().territory);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TerritoryOfALocale,
    ::testing::Values(Locale{"de_DE.UTF-8", "DE"}, Locale{"fr_FR", "FR"},
                      Locale{"en_GB.ISO-8859-1", "GB"}, Locale{"sr_RS@latin", "RS"},
                      Locale{"ca_ES.UTF-8@valencia", "ES"}, Locale{"pt_br.utf8", "BR"},
                      Locale{"C", ""}, Locale{"POSIX", ""}, Locale{"C.UTF-8", ""}, Locale{"de", ""},
                      Locale{"de.UTF-8", ""}, Locale{"", ""},
                      // A part of the world, not a country; a name that is no locale's.
                      Locale{"es_419.UTF-8", ""}, Locale{"en_USA", ""}, Locale{"x_1Z", ""},
                      Locale{"de_.UTF-8", ""}));

struct Sources {
    const char* name;
    const char* option;
    const char* environment;
    // The fallback, a region together with the setting it came from. It may arrive in small
    // letters: "de" from LC_ALL is expected as "DE". When its region is empty the source must come
    // back empty too, so "LANG" is dropped.
    RegionChoice users;
    RegionChoice chosen;
};

void PrintTo(const Sources& sources, std::ostream* out) {
    *out << sources.name;
}

class ChosenRegion : public ::testing::TestWithParam<Sources> {};

TEST_P(ChosenRegion, IsTheFirstSourceThatNamesOne) {
    const Sources& sources = GetParam();
    const RegionChoice chosen = chooseRegion(sources.option, sources.environment, sources.users);
    EXPECT_EQ(chosen.region, sources.chosen.region);
    EXPECT_EQ(chosen.source, sources.chosen.source);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ChosenRegion,
    ::testing::Values(Sources{"all", "fr", "IT", {"DE", "LANG"}, {"FR", "--region"}},
                      Sources{"no option", "", "it", {"DE", "LANG"}, {"IT", "CONTACTBOOK_REGION"}},
                      Sources{"the user's alone", "", "", {"de", "LC_ALL"}, {"DE", "LC_ALL"}},
                      Sources{"none", "", "", {"", "LANG"}, {"", ""}},
                      // Whatever a source names is taken as it is, known or not.
                      Sources{"an unknown one", "Europe", "FR", {}, {"EUROPE", "--region"}}),
    [](const auto& test) {
        std::string name = test.param.name;
        for (char& c : name) {
            // Test names may not hold blanks or apostrophes, so "the user's alone" becomes
            // "the_user_s_alone".
            c = c == ' ' || c == '\'' ? '_' : c;
        }
        return name;
    });

}  // namespace
