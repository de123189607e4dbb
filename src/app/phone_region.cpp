#include "app/phone_region.h"

#include <cstdio>
#include <cstdlib>

#include "search/phone_number_match.h"
#include "store/ascii_text.h"

namespace {

constexpr const char* NO_REGION = "ZZ";

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string inCapitals(std::string_view text) {
    std::string capitals(text);
    for (char& c : capitals) {
        c = asciiUpper(c);
    }
    return capitals;
}

std::string_view variable(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::string localeTerritory(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) {
        return {};
    }
    // A territory of two letters is a country's; one of three digits (es_419) is a part of
    // the world, which has no numbering plan.
    const std::string_view territory = locale.substr(underscore + 1);
    if (territory.size() != 2 || !isAsciiLetter(territory[0]) || !isAsciiLetter(territory[1])) {
        return {};
    }
    return inCapitals(territory);
}

RegionChoice territoryOfLocaleVariables() {
    for (const char* name : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
        const std::string_view locale = variable(name);
        if (!locale.empty()) {
            return {localeTerritory(locale), name};
        }
    }
    return {};
}

RegionChoice chooseRegion(std::string_view option, std::string_view environment,
                          const RegionChoice& users) {
    if (!option.empty()) {
        return {inCapitals(option), "--region"};
    }
    if (!environment.empty()) {
        return {inCapitals(environment), "CONTACTBOOK_REGION"};
    }
    if (!users.region.empty()) {
        return {inCapitals(users.region), users.source};
    }
    return {};
}

std::string phoneRegionOfRun(const std::string& option) {
    const std::string_view environment = variable("CONTACTBOOK_REGION");
    const RegionChoice choice =
        chooseRegion(option, environment,
                     option.empty() && environment.empty() ? usersOwnRegion() : RegionChoice{});
    // ZZ is the code of no region (ISO 3166 leaves it for "unknown", libphonenumber too):
    // asked for, numbers are compared without one, whatever the user's settings say.
    if (choice.region == NO_REGION) {
        return {};
    }
    if (choice.region.empty() || knownPhoneRegion(choice.region)) {
        return choice.region;
    }
    std::fprintf(stderr,
                 "contactbook: unknown region '%s' (from %s) ignored: phone numbers are "
                 "compared without a region\n",
                 choice.region.c_str(), choice.source.c_str());
    return {};
}
