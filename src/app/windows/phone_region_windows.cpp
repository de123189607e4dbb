// The user's region on Windows: a locale variable where one is set (as a POSIX shell sets
// it), else the location the user chose in the system's settings.
#include <windows.h>

#include "app/phone_region.h"

namespace {

// The two letters of the user's location (GEO_ISO2), or nothing when the system has none.
std::string usersLocation() {
    const GEOID location = ::GetUserGeoID(GEOCLASS_NATION);
    if (location == GEOID_NOT_AVAILABLE) {
        return {};
    }
    wchar_t letters[8] = {};
    const int written = ::GetGeoInfoW(location, GEO_ISO2, letters, 8, 0);
    if (written <= 1) {
        return {};
    }
    std::string region;
    for (int i = 0; i + 1 < written; ++i) {
        if (letters[i] > 0x7f) {
            return {};
        }
        region += static_cast<char>(letters[i]);
    }
    return region;
}

}  // namespace

RegionChoice usersOwnRegion() {
    RegionChoice fromLocale = territoryOfLocaleVariables();
    if (!fromLocale.region.empty()) {
        return fromLocale;
    }
    return {usersLocation(), "the user's location"};
}
