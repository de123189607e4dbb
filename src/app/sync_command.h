// sync [--dry-run] [--unlink] [--force-delete] [VDIR]: the book kept in step with a folder of
// cards that vdirsyncer keeps in step with a server, both ways, under the book's lock.
#pragma once

#include "app/command_line.h"

// The folder is remembered in the link beside the book; without VDIR the remembered one is
// used, and another VDIR is refused (EXIT_USAGE) unless --unlink drops the link first.
//
// Every run first matches the contacts without a card to the cards without a contact: a card
// whose UID is this program's export UID of the contact, then one with the same three texts,
// then one with the same names and the same number as lookup compares them. Then each linked
// contact takes the three-way decision of three_way_merge.h; the contacts left get new cards
// named by a random UUID, the cards left become contacts. Cards are written first, then the
// book in one save, then the link, so that a run cut off anywhere leaves nothing doubled:
// the next run matches again what the cut run wrote.
//
// Cards without a UID, with a UID another file has too, that are not UTF-8 or that cannot be
// read are named and left alone (EXIT_FAILED at the end); group cards are passed over. A
// folder that holds none of the linked cards changes nothing and ends with EXIT_FAILED
// unless --force-delete. --dry-run tells what would be done and writes nothing.
int runSyncCommand(const ProgramRequest& request);
