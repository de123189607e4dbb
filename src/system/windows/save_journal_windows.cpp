// Saves on Windows always replace the file (a file that cannot be replaced is not written),
// so they keep no journal and leave none to finish.
#include "system/save_journal.h"

bool finishInterruptedSave(const std::string&) {
    return true;
}

bool interruptedSaveMayBeLeft(const std::string&) {
    return false;
}
