/*
 * Keeps a book of contacts and a folder of vCard files in step, with a link file that remembers
 * the texts both sides last agreed on. runSyncCommand() loads the book, takes its lock and calls
 * syncUnderLock(), which works on one SyncRun and the global `contacts`. judgeCards() comes first,
 * as later steps rely on its `usable` flags and `byName`; then linked pairs are settled,
 * matchUnlinked() pairs what is left over, and the remainder is created on the other side. Card
 * files are written along the way, the book after them and the link last. A dry run takes the same
 * path without the writes.
 */
#include "app/sync_command.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_output.h"
#include "app/phone_region.h"
#include "app/program_process.h"
#include "exchange/card_patch.h"
#include "exchange/contacts_export.h"
#include "exchange/text_encoding.h"
#include "exchange/three_way_merge.h"
#include "exchange/vdir_collection.h"
#include "search/phone_number_match.h"
#include "store/book_on_disk.h"
#include "store/book_reading.h"
#include "store/contact_ids.h"
#include "store/contact_list.h"
#include "store/contact_positions.h"
#include "store/contacts_file.h"
#include "store/link_file.h"
#include "system/durable_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/folder_files.h"
#include "system/random_bytes.h"

namespace {

// The order first name, last name, mobile is fixed: cardTextsOf(), the `texts[0]` to `texts[2]` of
// a decision and FIELD_NAMES all count on it.
ContactTexts textsOf(const CardTexts& texts) {
    return {texts.firstName, texts.lastName, texts.mobile};
}

CardTexts cardTextsOf(const ContactTexts& texts) {
    return {texts[0], texts[1], texts[2]};
}

// Gives copies, not views, so the texts stay good after the contact is replaced or erased later in
// the run.
ContactTexts contactTextsAt(std::size_t position) {
    return {std::string(contacts.firstName(position)), std::string(contacts.lastName(position)),
            std::string(contacts.mobile(position))};
}

// One card file of the folder, as far as it was needed.
struct FolderCard {
    FolderFile file;
    bool read = false;  // `bytes` and `reading` hold the file's bytes and texts
    std::string bytes;
    CardReading reading;
    bool usable = false;  // a contact's card with a UID of its own
    bool linked = false;  // a line of the link names it
};

// What a run did or would do, for the report.
struct SyncCounts {
    std::size_t linked = 0;
    std::size_t addedToBook = 0;
    std::size_t addedToFolder = 0;
    std::size_t changedInBook = 0;
    std::size_t changedInFolder = 0;
    std::size_t deletedFromBook = 0;
    std::size_t deletedFromFolder = 0;
    // Raised by leftAlone() alone, so a group card, which judgeCards() passes over without a
    // message, is not in it.
    std::size_t leftAlone = 0;
};

// A random UUID in the usual 36 characters, or an empty string when the system gives no random
// bytes; the caller has to check for that before using it as a UID or a file name.
std::string lowercaseUuid() {
    unsigned char bytes[16] = {};
    if (!fillRandomBytes(bytes, sizeof bytes)) {
        return {};
    }
    // The high half of byte 6 gives way to the version and the two top bits of byte 8 to the
    // variant, the other bits staying random: 0xC7 in byte 6 becomes 0x47, and 0xF3 in byte 8
    // becomes 0x33 and then 0xB3.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC's variant
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string uuid;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which makes groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            uuid += '-';
        }
        // The high half first: 0x4A is written as "4a".
        uuid += DIGITS[bytes[i] >> 4];
        uuid += DIGITS[bytes[i] & 0x0F];
    }
    return uuid;
}

// Fills in the card's bytes and texts from its file. When the file cannot be read the card is left
// untouched, with `read` still false, and the message is the caller's to give.
bool readCard(const std::string& folder, FolderCard& card) {
    LargeBytes bytes;
    if (!readWholeFile(pathInDirectory(folder, card.file.name), bytes)) {
        return false;
    }
    card.bytes = std::string(bytes.view());
    card.reading = cardTexts(card.bytes);
    card.read = true;
    return true;
}

// Tells the user and counts, but does not touch `anythingLeft`: a caller that wants the run to end
// with a failure status sets it as well.
void leftAlone(const std::string& name, const std::string& why, SyncCounts& counts) {
    std::fprintf(stderr, "contactbook: %s: %s; left alone\n", name.c_str(), why.c_str());
    ++counts.leftAlone;
}

// The state of one run, built up as it goes.
struct SyncRun {
    std::string folder;
    bool dryRun = false;
    std::string region;
    std::vector<FolderCard> cards;
    // From a file's name to its index in `cards`, the unusable ones included. An index rather than
    // a pointer, since `cards` grows while the map is filled.
    std::map<std::string, std::size_t> byName;
    ContactPositions positions{contacts};
    BookLink link;
    SyncCounts counts;
    // Set when something could not be synced. The run still goes on with the rest, but ends with
    // EXIT_FAILED.
    bool anythingLeft = false;
};

// Reads each card the link does not vouch for, and sorts out those that cannot be linked.
void judgeCards(SyncRun& run, const VdirCollection& collection) {
    // The pointers lead into run.link.cards, which must not grow or be replaced while this map is
    // in use.
    std::map<std::string, const LinkedCard*> linkedByName;
    for (const LinkedCard& linked : run.link.cards) {
        linkedByName[linked.fileName] = &linked;
    }
    for (const std::string& name : collection.unreadable) {
        leftAlone(name, "it cannot be read", run.counts);
        run.anythingLeft = true;
    }
    for (const FolderFile& file : collection.cards) {
        FolderCard card;
        card.file = file;
        const auto linked = linkedByName.find(file.name);
        // A file that the link shows to be unchanged is not opened: the texts agreed last time
        // stand in for its own. `read` stays false and `bytes` empty, so a step that needs the
        // bytes has to go through cardBytes() first.
        if (linked != linkedByName.end() &&
            !cardFileMayHaveChanged(*linked->second, file.identity)) {
            card.usable = true;
            card.reading.oneCard = true;
            card.reading.uid = linked->second->uid;
            card.reading.texts = cardTextsOf(linked->second->agreed);
        } else if (!readCard(run.folder, card)) {
            leftAlone(file.name, "it cannot be read", run.counts);
            run.anythingLeft = true;
        } else if (!isValidUtf8(card.bytes)) {
            // The checks run from the file to its contents, and the first that fails gives the one
            // message: a card that is neither UTF-8 nor has a UID is reported for its encoding.
            leftAlone(file.name, "it is not UTF-8", run.counts);
            run.anythingLeft = true;
        } else if (!card.reading.oneCard) {
            // A group's card is no contact but nothing is wrong with it, so it is passed over
            // silently and does not make the run fail.
            if (!card.reading.groupCard) {
                leftAlone(file.name, "it is not one vCard of a contact", run.counts);
                run.anythingLeft = true;
            }
        } else if (card.reading.uid.empty()) {
            leftAlone(file.name, "the card has no UID", run.counts);
            run.anythingLeft = true;
        } else {
            card.usable = true;
        }
        // An unusable card is recorded too. Otherwise a linked card that has become unreadable
        // here would look like a deleted one, and its contact might be deleted for it.
        run.byName[file.name] = run.cards.size();
        run.cards.push_back(std::move(card));
    }
    // A UID must name one file. Where several usable cards share one, each of them is set aside,
    // not just the later ones, as nothing tells which is the right one: a.vcf and b.vcf with the
    // same UID give two messages and add 2 to `leftAlone`.
    std::map<std::string, std::vector<std::size_t>> byUid;
    for (std::size_t i = 0; i < run.cards.size(); ++i) {
        if (run.cards[i].usable) {
            byUid[run.cards[i].reading.uid].push_back(i);
        }
    }
    for (const auto& [uid, positions] : byUid) {
        if (positions.size() < 2) {
            continue;
        }
        for (const std::size_t i : positions) {
            run.cards[i].usable = false;
            leftAlone(run.cards[i].file.name, "another file has its UID " + uid, run.counts);
            run.anythingLeft = true;
        }
    }
}

// The card's bytes, read now where the link vouched for them unread.
bool cardBytes(SyncRun& run, FolderCard& card) {
    return card.read || readCard(run.folder, card);
}

// A card written or removed, and the link's record of it.
struct CardWrite {
    // Also true for a write that a dry run skipped, so that the callers go on and count as in a
    // real run.
    bool worked = false;
    FileIdentity identity;
};

// Turns the outcome of a folder write into what the link needs. A failure is reported here and
// marks the run, so callers just look at `worked` and print nothing more.
CardWrite cardWriteOf(SyncRun& run, const std::string& name, const FolderWrite& written) {
    if (written.outcome != FolderWrite::Written) {
        const std::string why = written.outcome == FolderWrite::AlreadyThere
                                    ? "a file of that name appeared"
                                    : written.reason;
        std::fprintf(stderr, "contactbook: %s: could not be written: %s\n", name.c_str(),
                     why.c_str());
        run.anythingLeft = true;
        return {};
    }
    return {true, written.written};
}

// `isNew` chooses between adding a file and replacing one. In a dry run the identity returned is
// empty, which does no harm because the link that would hold it is not written either.
CardWrite writeCard(SyncRun& run, const std::string& name, const std::string& bytes, bool isNew) {
    if (run.dryRun) {
        return {true, {}};
    }
    FolderWrite written =
        isNew ? addFolderFile(run.folder, name, bytes) : replaceFolderFile(run.folder, name, bytes);
    written.reason = lastFileError().reason;
    return cardWriteOf(run, name, written);
}

// New cards, written together: each is on disk, its name too, before the book and the link
// are written.
std::vector<CardWrite> writeNewCards(SyncRun& run, const std::vector<NewFolderFile>& cards) {
    if (run.dryRun) {
        return std::vector<CardWrite>(cards.size(), CardWrite{true, {}});
    }
    // Results are matched to cards by index, here and in the caller, so the list returned must
    // keep the order and length of `cards`.
    const std::vector<FolderWrite> written = addFolderFiles(run.folder, cards);
    std::vector<CardWrite> writes;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        writes.push_back(cardWriteOf(run, cards[i].name, written[i]));
    }
    return writes;
}

// Called after a write that worked, so that the link describes the file as it now stands and the
// next run can tell whether it has changed since.
void noteWritten(LinkedCard& linked, const CardWrite& write, const std::string& bytes) {
    noteCardFile(linked, write.identity, bytes);
}

// Indexed by a conflict's `field`, in the order of ContactTexts.
const char* FIELD_NAMES[] = {"first name", "last name", "mobile"};

// The contacts without a card matched to the cards without a contact, by the rules of a
// first link, each pair linked with the card's texts as the agreed ones (a contact whose
// texts differ then gives its own to the card at once).
void matchUnlinked(SyncRun& run, std::vector<std::size_t>& unlinkedCards,
                   std::vector<std::int32_t>& unlinkedIds) {
    // The ids are collected from the link as it stands after the linked pairs were settled, so
    // run.link.cards has to be up to date before this is called.
    std::set<std::int32_t> linkedIds;
    for (const LinkedCard& linked : run.link.cards) {
        linkedIds.insert(linked.id);
    }
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (!linkedIds.count(contacts.id(i))) {
            unlinkedIds.push_back(contacts.id(i));
            // With its id noted here, an id that two contacts share is listed once and gets one
            // card.
            linkedIds.insert(contacts.id(i));
        }
    }
    for (std::size_t i = 0; i < run.cards.size(); ++i) {
        if (run.cards[i].usable && !run.cards[i].linked) {
            unlinkedCards.push_back(i);
        }
    }
    // Makes a link of one card and one contact. The card's bytes are there to be noted, because
    // judgeCards() leaves unread just the cards that the link already names.
    const auto link = [&](std::size_t cardAt, std::int32_t id) {
        FolderCard& card = run.cards[cardAt];
        LinkedCard linked;
        linked.id = id;
        linked.uid = card.reading.uid;
        linked.fileName = card.file.name;
        linked.agreed = textsOf(card.reading.texts);
        noteCardFile(linked, card.file.identity, card.bytes);
        run.link.cards.push_back(linked);
        card.linked = true;
        ++run.counts.linked;
    };
    // Each rule in turn over what the rules before it left.
    const auto matchBy = [&](const auto& same) {
        // A card takes the first contact left that fits, and that id is erased, so a contact goes
        // to one card at most: with two contacts of the same texts and one such card, the first is
        // linked and the second stays for a new card. The erase ends the use of `id`, hence the
        // break right after it.
        std::vector<std::size_t> cardsLeft;
        for (const std::size_t cardAt : unlinkedCards) {
            bool matched = false;
            for (auto id = unlinkedIds.begin(); id != unlinkedIds.end(); ++id) {
                const int position = run.positions.find(*id);
                if (position >= 0 && same(run.cards[cardAt], static_cast<std::size_t>(position))) {
                    link(cardAt, *id);
                    unlinkedIds.erase(id);
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                cardsLeft.push_back(cardAt);
            }
        }
        unlinkedCards = std::move(cardsLeft);
    };
    // The rules go from the surest to the loosest: the id in the UID, then equal texts, then equal
    // names with the same phone number. A looser rule run earlier could take a contact that
    // another card names exactly.
    matchBy([](const FolderCard& card, std::size_t position) {
        const std::int32_t id = idOfUid(card.reading.uid);
        // Without the first test, a UID that carries no id could be compared with a contact's id
        // as if it did.
        return id != NO_ID_BROUGHT && id == contacts.id(position);
    });
    matchBy([](const FolderCard& card, std::size_t position) {
        return textsOf(card.reading.texts) == contactTextsAt(position);
    });
    matchBy([&run](const FolderCard& card, std::size_t position) {
        const CardTexts& texts = card.reading.texts;
        return texts.firstName == contacts.firstName(position) &&
               texts.lastName == contacts.lastName(position) &&
               samePhoneNumber(texts.mobile, contacts.mobile(position), run.region);
    });
}

void printReport(const SyncCounts& counts, bool dryRun) {
    std::fprintf(stderr,
                 "contactbook: sync%s: %zu linked; book: %zu added, %zu changed, %zu deleted; "
                 "folder: %zu added, %zu changed, %zu deleted; %zu left alone\n",
                 dryRun ? " (--dry-run, nothing written)" : "", counts.linked, counts.addedToBook,
                 counts.changedInBook, counts.deletedFromBook, counts.addedToFolder,
                 counts.changedInFolder, counts.deletedFromFolder, counts.leftAlone);
}

// Needs `contacts` loaded and, for a real run, the book's lock held by the caller. Returns the
// exit status; the book is written near the end, so an earlier return leaves it on disk as it was.
int syncUnderLock(const ProgramRequest& request, const std::string& bookPath) {
    SyncRun run;
    run.dryRun = request.dryRun;
    run.region = phoneRegionOfRun("");
    const LinkReading reading = readBookLink(bookPath);
    // A link that exists but cannot be used stops the run. Taken for a missing one, it would turn
    // this into a first link and lose the record of what was deleted on either side.
    if (reading.outcome == LinkReading::Damaged || reading.outcome == LinkReading::Unreadable) {
        std::fprintf(stderr, "%s\n", reading.problem.c_str());
        return EXIT_FAILED;
    }
    bool linkedBefore = reading.outcome == LinkReading::Read;
    run.link = reading.link;
    // Once the old link is dropped, the run goes on as a first link if a folder was given, and
    // otherwise ends further down with EXIT_DONE. A dry run keeps the link file but follows the
    // same path.
    if (request.unlink && linkedBefore) {
        if (!request.dryRun && !removeBookLink(bookPath)) {
            std::fprintf(stderr, "contactbook: %s: the link could not be removed: %s\n",
                         linkFilePathFor(bookPath).c_str(), lastFileError().reason.c_str());
            return EXIT_FAILED;
        }
        std::fprintf(stderr, "contactbook: sync: the book is no longer linked to %s\n",
                     run.link.folder.c_str());
        run.link = {};
        linkedBefore = false;
    }
    // The folder is remembered as an absolute path, so that "v" and "./v" are one folder.
    const std::string asked = request.folder.empty() ? "" : absolutePath(request.folder);
    if (linkedBefore) {
        if (!asked.empty() && asked != run.link.folder) {
            std::fprintf(stderr,
                         "contactbook: sync: the book is linked to %s; sync --unlink %s "
                         "links it to another folder\n",
                         run.link.folder.c_str(), request.folder.c_str());
            return EXIT_USAGE;
        }
        run.folder = run.link.folder;
    } else if (request.folder.empty()) {
        if (request.unlink) {
            return EXIT_DONE;
        }
        std::fprintf(stderr, "contactbook: sync: the book is linked to no folder; give VDIR\n");
        return EXIT_USAGE;
    } else {
        run.folder = asked;
        run.link.folder = asked;
    }

    const VdirCollection collection = vdirCollectionOf(listFolder(run.folder));
    // An unlisted folder must not pass for an empty one, or its linked cards would count as
    // deleted.
    if (collection.state != FolderState::Listed) {
        std::fprintf(stderr, "contactbook: %s: %s; nothing was synced\n", run.folder.c_str(),
                     collection.reason.c_str());
        return EXIT_FAILED;
    }
    if (!collection.collections.empty()) {
        std::string names;
        for (const std::string& name : collection.collections) {
            names += (names.empty() ? "" : ", ") + name;
        }
        std::fprintf(stderr, "contactbook: %s holds collections, not cards: %s; sync one of them\n",
                     run.folder.c_str(), names.c_str());
        return EXIT_FAILED;
    }
    judgeCards(run, collection);

    // A folder that lost every linked card is far likelier unmounted or emptied by mistake
    // than every contact deleted on purpose.
    bool anyLinkedThere = run.link.cards.empty();
    for (const LinkedCard& linked : run.link.cards) {
        anyLinkedThere = anyLinkedThere || run.byName.count(linked.fileName) > 0;
    }
    if (!anyLinkedThere && !request.forceDelete) {
        std::fprintf(stderr,
                     "contactbook: %s holds none of the %zu linked cards; nothing was changed "
                     "(--force-delete deletes their contacts)\n",
                     run.folder.c_str(), run.link.cards.size());
        return EXIT_FAILED;
    }

    bool bookChanged = false;
    std::vector<LinkedCard> kept;
    // Works on a copy of each link entry: it goes into `kept`, updated or as it was, or is dropped
    // when the pair is over.
    for (LinkedCard linked : run.link.cards) {
        const int position = run.positions.find(linked.id);
        // An empty `book` here, or an empty `cardSide` below, means that this side no longer has
        // the contact.
        std::optional<ContactTexts> book;
        if (position >= 0) {
            book = contactTextsAt(static_cast<std::size_t>(position));
        }
        const auto named = run.byName.find(linked.fileName);
        FolderCard* card = named == run.byName.end() ? nullptr : &run.cards[named->second];
        if (card != nullptr && (!card->usable || card->reading.uid != linked.uid)) {
            // Named above already, or another card took its name: left as it is.
            if (card->usable) {
                leftAlone(linked.fileName, "its UID changed", run.counts);
                run.anythingLeft = true;
            }
            if (card->usable) {
                // Marked as linked so that matchUnlinked() does not take the card for a new one.
                card->linked = true;
            }
            kept.push_back(linked);
            continue;
        }
        if (card != nullptr) {
            // Marked even if the card is removed or its contact deleted below. Otherwise
            // matchUnlinked() would find the card unlinked, and it would come back as a new
            // contact.
            card->linked = true;
        }
        std::optional<ContactTexts> cardSide;
        if (card != nullptr) {
            cardSide = textsOf(card->reading.texts);
        }
        // The texts agreed last time are the base of the comparison: they show which side has
        // changed since.
        const LinkDecision decision = decideLinkedContact(book, cardSide, linked.agreed);
        for (const FieldConflict& conflict : decision.conflicts) {
            std::fprintf(stderr,
                         "contactbook: %s: %s changed on both sides: the card's \"%s\" is "
                         "taken, the book's was \"%s\"\n",
                         linked.fileName.c_str(), FIELD_NAMES[conflict.field],
                         conflict.cardValue.c_str(), conflict.bookValue.c_str());
        }
        bool keep = true;
        bool cardWorked = true;
        if (decision.writesCard) {
            if (decision.action == LinkAction::RemoveCard) {
                // A dry run stops at the first test, so the file stays but is counted as deleted.
                if (!run.dryRun && !removeFolderFile(run.folder, linked.fileName)) {
                    std::fprintf(stderr, "contactbook: %s: could not be removed: %s\n",
                                 linked.fileName.c_str(), lastFileError().reason.c_str());
                    run.anythingLeft = true;
                    cardWorked = false;
                } else {
                    ++run.counts.deletedFromFolder;
                    keep = false;
                }
            } else if (decision.action == LinkAction::WriteCardAgain || card == nullptr) {
                const std::string bytes = newCard(linked.uid, cardTextsOf(decision.texts));
                // Written as a new file, so one that has appeared under this name since the
                // listing is reported instead of being overwritten.
                const CardWrite write = writeCard(run, linked.fileName, bytes, true);
                cardWorked = write.worked;
                if (write.worked) {
                    noteWritten(linked, write, bytes);
                    ++run.counts.addedToFolder;
                }
            } else if (cardBytes(run, *card)) {
                const PatchedCard patched = patchCard(card->bytes, cardTextsOf(decision.texts));
                // A patch that changes nothing needs no write and counts as success, so the agreed
                // texts are still brought up to date below.
                if (patched.changed) {
                    const CardWrite write = writeCard(run, linked.fileName, patched.bytes, false);
                    cardWorked = write.worked;
                    if (write.worked) {
                        noteWritten(linked, write, patched.bytes);
                        ++run.counts.changedInFolder;
                    }
                }
            } else {
                leftAlone(linked.fileName, "it cannot be read", run.counts);
                run.anythingLeft = true;
                cardWorked = false;
            }
        } else if (card != nullptr && card->read) {
            // The card was read but needs no write; the link takes note of the file as it was
            // found in this run.
            noteCardFile(linked, card->file.identity, card->bytes);
        }
        if (!cardWorked) {
            // The book and the link wait for the card: the next run tries again.
            kept.push_back(linked);
            continue;
        }
        switch (decision.action) {
            case LinkAction::TakeCard:
            case LinkAction::MergeFields:
                // Both actions need the contact in the book: `book` and `position` are used
                // without a check.
                if (decision.texts != *book) {
                    contacts.replace(
                        static_cast<std::size_t>(position),
                        {linked.id, decision.texts[0], decision.texts[1], decision.texts[2]});
                    ++run.counts.changedInBook;
                    bookChanged = true;
                }
                break;
            case LinkAction::DeleteContact:
                contacts.erase(static_cast<std::size_t>(position));
                ++run.counts.deletedFromBook;
                bookChanged = true;
                keep = false;
                break;
            case LinkAction::BringContactBack:
                // It comes back under its old id, so the link entry kept below still names it.
                contacts.push_back(
                    {linked.id, decision.texts[0], decision.texts[1], decision.texts[2]});
                ++run.counts.addedToBook;
                bookChanged = true;
                break;
            case LinkAction::ForgetLink:
                keep = false;
                break;
            default:
                break;
        }
        if (keep) {
            if (decision.action != LinkAction::DeleteContact) {
                // What both sides hold now becomes the base for the next run.
                linked.agreed = decision.texts;
            }
            kept.push_back(linked);
        }
    }
    // Has to come before matchUnlinked(), which reads this list to see which ids are taken and
    // appends the new pairs to it.
    run.link.cards = std::move(kept);

    std::vector<std::size_t> unlinkedCards;
    std::vector<std::int32_t> unlinkedIds;
    matchUnlinked(run, unlinkedCards, unlinkedIds);
    // A contact matched by its UID or by lookup's rules may hold other texts than its card:
    // the book's are the newer, so the card takes them.
    for (LinkedCard& linked : run.link.cards) {
        const int position = run.positions.find(linked.id);
        const auto named = run.byName.find(linked.fileName);
        if (position < 0 || named == run.byName.end()) {
            continue;
        }
        FolderCard& card = run.cards[named->second];
        const ContactTexts book = contactTextsAt(static_cast<std::size_t>(position));
        // For a pair just matched, `agreed` holds the card's texts, so a difference means the book
        // has others. A card not read in this run has no bytes to patch.
        if (book == linked.agreed || !card.read) {
            continue;
        }
        const PatchedCard patched = patchCard(card.bytes, cardTextsOf(book));
        if (!patched.changed) {
            // The card already says the same in its own form, so the book's texts are agreed
            // without a write and the difference does not come up again.
            linked.agreed = book;
            continue;
        }
        const CardWrite write = writeCard(run, linked.fileName, patched.bytes, false);
        // When the write fails, `agreed` keeps the old texts, so the next run still sees the
        // difference.
        if (write.worked) {
            noteWritten(linked, write, patched.bytes);
            linked.agreed = book;
            ++run.counts.changedInFolder;
        }
    }
    // Filled side by side: newLinks[i] belongs to newCards[i], and later to newWrites[i].
    std::vector<NewFolderFile> newCards;
    std::vector<LinkedCard> newLinks;
    for (const std::int32_t id : unlinkedIds) {
        // Found without a check, as no contact has been erased since matchUnlinked() listed these
        // ids.
        const int position = run.positions.find(id);
        const ContactTexts texts = contactTextsAt(static_cast<std::size_t>(position));
        const std::string uid = lowercaseUuid();
        if (uid.empty()) {
            std::fprintf(stderr, "contactbook: sync: the system gave no random bytes for a UID\n");
            return EXIT_FAILED;
        }
        LinkedCard linked;
        linked.id = id;
        linked.uid = uid;
        linked.fileName = uid + ".vcf";
        linked.agreed = texts;
        newCards.push_back({linked.fileName, newCard(uid, cardTextsOf(texts))});
        newLinks.push_back(std::move(linked));
    }
    const std::vector<CardWrite> newWrites = writeNewCards(run, newCards);
    for (std::size_t i = 0; i < newWrites.size(); ++i) {
        // A card that could not be written gets no link, so its contact is still unlinked in the
        // next run and is offered again.
        if (newWrites[i].worked) {
            noteWritten(newLinks[i], newWrites[i], newCards[i].bytes);
            run.link.cards.push_back(std::move(newLinks[i]));
            ++run.counts.addedToFolder;
        }
    }
    // These cards matched no contact, so each becomes a new one in the book, linked to its file as
    // it stands.
    for (const std::size_t cardAt : unlinkedCards) {
        FolderCard& card = run.cards[cardAt];
        const CardTexts& texts = card.reading.texts;
        LinkedCard linked;
        linked.id = drawUnusedContactId();
        linked.uid = card.reading.uid;
        linked.fileName = card.file.name;
        linked.agreed = textsOf(texts);
        noteCardFile(linked, card.file.identity, card.bytes);
        contacts.push_back({linked.id, texts.firstName, texts.lastName, texts.mobile});
        run.link.cards.push_back(linked);
        ++run.counts.addedToBook;
        bookChanged = true;
    }

    // In a dry run `contacts` and the counts have changed in memory as in a real one; nothing of
    // that is saved.
    if (!run.dryRun) {
        if (bookChanged) {
            markContactsChanged();
            sortContacts();
            writeBookToDisk(contacts);
        }
        // An unchanged link is not written again. A first link is written even when it holds no
        // cards, as with an empty book and an empty folder, because it has to remember the folder.
        if (!(linkedBefore && run.link == reading.link) && !writeBookLink(bookPath, run.link)) {
            std::fprintf(stderr, "contactbook: %s: the link could not be written: %s\n",
                         linkFilePathFor(bookPath).c_str(), lastFileError().reason.c_str());
            return EXIT_FAILED;
        }
    }
    printReport(run.counts, run.dryRun);
    return run.anythingLeft ? EXIT_FAILED : EXIT_DONE;
}

}  // namespace

int runSyncCommand(const ProgramRequest& request) {
    prepareCommandOutput();
    const std::string path = contactsFilePath();
    // A dry run reads the book without making it; a sync makes a missing one, as a save would.
    if (request.dryRun) {
        if (readBookWithoutCreating(path, contacts) == BookReading::Failed) {
            return reportUnreadableBook(path);
        }
    } else {
        loadContacts();
    }
    // The whole run under the book's lock: a screen's save waits until the cards, the book
    // and the link agree again.
    const FileChangeLock lock(path, true);
    // The book was loaded before the lock was held, so another program may have saved it in
    // between. It is brought up to date under the lock, before the sync compares anything.
    if (!request.dryRun) {
        beginSave();
        catchUpWithBookOnDisk(contacts);
    }
    // Kept in a variable so that the store's notices come after the sync's own messages, whether
    // it succeeded or not.
    const int status = syncUnderLock(request, path);
    printStoreNotices();
    return status;
}
