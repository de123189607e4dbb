// The book kept in step, both ways, with the folder of cards it is linked to (a vdir that
// vdirsyncer keeps in step with a CardDAV server): what `contactbook sync` runs, and what the
// full-screen book runs when it starts and after each save. It works on `contacts`
// (store/contact_list.h), the book's file, the link beside it (store/link_file.h) and the
// folder's cards, under the book's exclusive lock, which each run takes itself. Nothing is
// printed: each run gives back what it did and the lines to tell the user, so that the
// command prints them at once and the full-screen book once the screen is left.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a run did or would do.
struct SyncCounts {
    std::size_t linked = 0;
    std::size_t addedToBook = 0;
    std::size_t addedToFolder = 0;
    std::size_t changedInBook = 0;
    std::size_t changedInFolder = 0;
    std::size_t deletedFromBook = 0;
    std::size_t deletedFromFolder = 0;
    std::size_t leftAlone = 0;
};

struct SyncOutcome {
    // EXIT_DONE; EXIT_FAILED when anything was left undone or could not be done;
    // EXIT_USAGE for a folder the link refuses (system/exit_statuses.h).
    int status = 0;
    // The run got to its end: `counts` tell what it did, and the summary line is due.
    bool ranToEnd = false;
    SyncCounts counts;
    // The notices and failures, each a line for standard error ("contactbook: ..."), in the
    // order they arose.
    std::vector<std::string> lines;
};

struct SyncRequest {
    std::string folder;  // the folder as the user named it; empty: the linked one
    bool dryRun = false;
    bool unlink = false;  // the link is dropped first
    bool forceDelete =
        false;  // a folder that holds none of the linked cards is synced all the same
    bool onlyIfLinked = false;  // a book linked to no folder is left as it is, said nothing of
    std::string region;         // the region in which the first link's rule compares numbers
};

// A whole sync, `contacts` read from the book already. Under the lock the book is caught up
// with its file (unless a dry run), and the link read: the folder named is linked when the
// book is linked to none, another than the linked one is refused unless `unlink`.
//
// Every run first matches the contacts without a card to the cards without a contact: a card
// whose UID is this program's export UID of the contact, then one with the same three texts,
// then one with the same names and the same number as lookup compares them. Then each linked
// contact takes the three-way decision of three_way_merge.h; the contacts left get new cards
// named by a random UUID, the cards left become contacts. Cards are written first, then the
// book in one save, then the link, so that a run cut off anywhere leaves nothing doubled:
// the next run matches again what the cut run wrote. A card is rewritten by rewriteCard
// (card_rewrite.h), so a card vdirsyncer writes meanwhile is merged again. A contact that
// comes back (its card changed after the book deleted it) keeps its id unless another
// contact took it meanwhile; then it gets a new one, and so does its line of the link.
//
// Cards without a UID, with a UID another file has too, that are not UTF-8 or that cannot be
// read are named and left alone (EXIT_FAILED at the end); group cards are passed over. A
// folder that holds none of the linked cards changes nothing and ends with EXIT_FAILED
// unless `forceDelete`. The temporaries this program's card writes leave when a kill cuts
// them off (folder_files.h) are removed; no other file of the folder is touched. A dry run
// tells what would be done and writes nothing.
SyncOutcome syncWithFolder(const SyncRequest& request);

// What the full-screen book runs after each of its saves: the contacts the book changed
// since they last agreed with their cards (their texts differ from the link's, they are
// gone, or they have no card yet) merged into their cards as syncWithFolder merges them, the
// book caught up with its file and the link read again under the lock. Only those cards are
// looked at; the folder is not listed. A card that could not be written is named, and the
// link left so that the next sync writes it. Nothing is done, and nothing said, for a book
// linked to no folder. `region` as in SyncRequest.
SyncOutcome syncBookChangesToFolder(const std::string& region);
