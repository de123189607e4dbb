// The region `lookup` and `import` read phone numbers in, so that a national number such as
// "06 12 34 56 78" has a country: the first of --region, CONTACTBOOK_REGION, the locale's
// territory and, on Windows, the user's location that names one.
#pragma once

#include <string>
#include <string_view>

// The territory of a locale named as POSIX names one, language_TERRITORY.codeset@modifier
// ("de_DE.UTF-8" gives "DE", "sr_RS@latin" "RS"); empty for a name without one ("C",
// "POSIX", "C.UTF-8", "de").
std::string localeTerritory(std::string_view locale);

// Where a run's region came from, and the region as it was named there.
struct RegionChoice {
    std::string region;  // in capitals; empty when no source names one
    std::string source;  // "--region", "CONTACTBOOK_REGION", "LANG", ...
};

// The territory of the locale the telephone category is in: named by the first of LC_ALL,
// LC_TELEPHONE and LANG that is set and not empty, as the C library chooses it, with that
// variable's name as the source; an empty region when none is set, or the one set names no
// territory.
RegionChoice territoryOfLocaleVariables();

// The region the user's own settings name; an empty region when they name none. POSIX: the
// locale's territory (territoryOfLocaleVariables). Windows: the same, else the user's
// location (GetUserGeoID) as its two letters. Given by phone_region_posix.cpp or
// phone_region_windows.cpp.
RegionChoice usersOwnRegion();

// The first of these that names a region: `option` (--region), `environment`
// (CONTACTBOOK_REGION), `users` (usersOwnRegion), with the letters in capitals.
RegionChoice chooseRegion(std::string_view option, std::string_view environment,
                          const RegionChoice& users);

// The region of this run, for `option`, the value of --region ("" when not given): the
// choice of chooseRegion over this process's settings, the user's asked only when neither
// option nor variable names one. "ZZ", the code of no region, gives none: empty. Another
// that libphonenumber does not know is named on standard error, with where it came from,
// and none is used either.
std::string phoneRegionOfRun(const std::string& option);
