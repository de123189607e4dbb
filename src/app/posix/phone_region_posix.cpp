// The user's region on POSIX systems: the locale names it, as it names the rest of the
// user's conventions.
#include "app/phone_region.h"

RegionChoice usersOwnRegion() {
    return territoryOfLocaleVariables();
}
