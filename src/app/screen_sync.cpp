#include "app/screen_sync.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/phone_region.h"
#include "exchange/vdir_sync.h"
#include "store/contacts_file.h"
#include "store/link_file.h"
#include "system/durable_file.h"

namespace {

// What the syncs of this run had to tell, in order, each line once: a card that cannot be
// written is named after every save, and once is enough.
std::vector<std::string> heldLines;

void holdLines(const SyncOutcome& outcome) {
    for (const std::string& line : outcome.lines) {
        if (std::find(heldLines.begin(), heldLines.end(), line) == heldLines.end()) {
            heldLines.push_back(line);
        }
    }
}

bool bookHasLinkFile() {
    return identityOf(linkFilePathFor(contactsFilePath())).exists;
}

}  // namespace

void syncLinkedBookAtStart() {
    if (!bookHasLinkFile()) {
        return;
    }
    SyncRequest request;
    request.onlyIfLinked = true;
    request.region = phoneRegionOfRun("");
    holdLines(syncWithFolder(request));
}

void syncSavedChangesToFolder() {
    if (bookHasLinkFile()) {
        holdLines(syncBookChangesToFolder(phoneRegionOfRun("")));
    }
}

void printFolderSyncLines() {
    for (const std::string& line : heldLines) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    heldLines.clear();
}
