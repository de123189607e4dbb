#include "exchange/vdir_sync.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/card_patch.h"
#include "exchange/card_rewrite.h"
#include "exchange/contacts_export.h"
#include "exchange/text_encoding.h"
#include "exchange/three_way_merge.h"
#include "exchange/vdir_collection.h"
#include "search/phone_number_match.h"
#include "store/book_on_disk.h"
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

ContactTexts textsOf(const CardTexts& texts) {
    return {texts.firstName, texts.lastName, texts.mobile};
}

CardTexts cardTextsOf(const ContactTexts& texts) {
    return {texts[0], texts[1], texts[2]};
}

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

std::string lowercaseUuid() {
    unsigned char bytes[16] = {};
    if (!fillRandomBytes(bytes, sizeof bytes)) {
        return {};
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC's variant
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string uuid;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            uuid += '-';
        }
        uuid += DIGITS[bytes[i] >> 4];
        uuid += DIGITS[bytes[i] & 0x0F];
    }
    return uuid;
}

// The card's bytes, and the identity of the file they were read from.
bool readCard(const std::string& folder, FolderCard& card) {
    LargeBytes bytes;
    FileIdentity identity;
    if (!readWholeFile(pathInDirectory(folder, card.file.name), bytes, &identity)) {
        return false;
    }
    card.file.identity = identity;
    card.bytes = std::string(bytes.view());
    card.read = true;
    return true;
}

// The state of one run, built up as it goes.
struct SyncRun {
    std::string folder;
    bool dryRun = false;
    std::string region;
    std::vector<FolderCard> cards;
    std::map<std::string, std::size_t> byName;
    ContactPositions positions{contacts};
    BookLink link;
    std::set<std::int32_t> linkIds;  // every id a line of the link has had in this run
    SyncOutcome outcome;
    bool anythingLeft = false;
    bool bookChanged = false;
};

void say(SyncRun& run, std::string line) {
    run.outcome.lines.push_back(std::move(line));
}

void leftAlone(SyncRun& run, const std::string& name, const std::string& why) {
    say(run, "contactbook: " + name + ": " + why + "; left alone");
    ++run.outcome.counts.leftAlone;
    run.anythingLeft = true;
}

// Reads the card where the link does not vouch for it (`linked`, its line, if any), and
// tells whether it is a contact's card with a UID.
void judgeCard(SyncRun& run, FolderCard& card, const LinkedCard* linked) {
    const auto asLinked = [&card, linked] {
        card.usable = true;
        card.reading.oneCard = true;
        card.reading.uid = linked->uid;
        card.reading.texts = cardTextsOf(linked->agreed);
    };
    if (linked != nullptr && !cardFileMayHaveChanged(*linked, card.file.identity)) {
        asLinked();
        return;
    }
    if (!readCard(run.folder, card)) {
        leftAlone(run, card.file.name, "it cannot be read");
        return;
    }
    if (linked != nullptr && !cardBytesChanged(*linked, card.bytes)) {
        // Rewritten with the bytes the link saw (a file system without stable inodes, or a
        // copy): unchanged, whatever its identity says.
        asLinked();
        return;
    }
    card.reading = cardTexts(card.bytes);
    if (!isValidUtf8(card.bytes)) {
        leftAlone(run, card.file.name, "it is not UTF-8");
    } else if (!card.reading.oneCard) {
        if (!card.reading.groupCard) {
            leftAlone(run, card.file.name, "it is not one vCard of a contact");
        }
    } else if (card.reading.uid.empty()) {
        leftAlone(run, card.file.name, "the card has no UID");
    } else {
        card.usable = true;
    }
}

// Reads each card the link does not vouch for, and sorts out those that cannot be linked.
void judgeCards(SyncRun& run, const VdirCollection& collection) {
    std::map<std::string, const LinkedCard*> linkedByName;
    for (const LinkedCard& linked : run.link.cards) {
        linkedByName[linked.fileName] = &linked;
    }
    for (const std::string& name : collection.unreadable) {
        leftAlone(run, name, "it cannot be read");
        // Still there, though unread: the contact of a linked card waits for it, never
        // taken for one whose card was deleted.
        FolderCard card;
        card.file.name = name;
        run.byName[name] = run.cards.size();
        run.cards.push_back(std::move(card));
    }
    for (const FolderFile& file : collection.cards) {
        FolderCard card;
        card.file = file;
        const auto linked = linkedByName.find(file.name);
        judgeCard(run, card, linked == linkedByName.end() ? nullptr : linked->second);
        run.byName[file.name] = run.cards.size();
        run.cards.push_back(std::move(card));
    }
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
            leftAlone(run, run.cards[i].file.name, "another file has its UID " + uid);
        }
    }
}

// The card's bytes, read now where the link vouched for them unread.
bool cardBytes(SyncRun& run, FolderCard& card) {
    return card.read || readCard(run.folder, card);
}

// Before the link notes the card file it now finds, or this program writes over: a file
// that is not the one the link last noted (its hash differs) was written by another
// program, and its texts become the last another program wrote. The link's own file is
// this program's last write, or a file noted so already, and changes nothing.
void noteOthersWrite(LinkedCard& linked, std::string_view bytes) {
    if (cardBytesChanged(linked, bytes)) {
        linked.othersWrote = textsOf(cardTexts(bytes).texts);
    }
}

// A card written or removed, and the link's record of it.
struct CardWrite {
    bool worked = false;
    FileIdentity identity;
};

void cardNotWritten(SyncRun& run, const std::string& name, const std::string& why) {
    say(run, "contactbook: " + name + ": could not be written: " + why);
    run.anythingLeft = true;
}

CardWrite cardWriteOf(SyncRun& run, const std::string& name, const FolderWrite& written) {
    if (written.outcome != FolderWrite::Written) {
        cardNotWritten(run, name,
                       written.outcome == FolderWrite::AlreadyThere ? "a file of that name appeared"
                                                                    : written.reason);
        return {};
    }
    return {true, written.written};
}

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
    const std::vector<FolderWrite> written = addFolderFiles(run.folder, cards);
    std::vector<CardWrite> writes;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        writes.push_back(cardWriteOf(run, cards[i].name, written[i]));
    }
    return writes;
}

const char* FIELD_NAMES[] = {"first name", "last name", "mobile"};

void nameConflicts(SyncRun& run, const std::string& fileName, const LinkDecision& decision) {
    for (const FieldConflict& conflict : decision.conflicts) {
        say(run, "contactbook: " + fileName + ": " + FIELD_NAMES[conflict.field] +
                     " changed on both sides: the card's \"" + conflict.cardValue +
                     "\" is taken, the book's was \"" + conflict.bookValue + "\"");
    }
}

// The card patched with the decision's texts. Another program may write the card between
// its read and the rename: the card as it then is is judged and decided on again, and
// `decision` becomes that decision. False when the card was not written as it had to be.
bool patchLinkedCard(SyncRun& run, LinkedCard& linked, FolderCard& card,
                     const std::optional<ContactTexts>& book, LinkDecision& decision) {
    // The decision was made on these bytes, or on the texts the link vouched for unread.
    const std::optional<std::string> decidedOn =
        card.read ? std::optional<std::string>(card.bytes) : std::nullopt;
    if (!cardBytes(run, card)) {
        leftAlone(run, linked.fileName, "it cannot be read");
        return false;
    }
    if (run.dryRun) {
        if (patchCard(card.bytes, cardTextsOf(decision.texts)).changed) {
            ++run.outcome.counts.changedInFolder;
        }
        return true;
    }
    std::string replaced;  // the bytes the last merge was made from, which a write replaces
    const CardMerger merge = [&](const CardFile& now) {
        if (now.bytes != decidedOn) {
            const CardReading reading = cardTexts(now.bytes);
            if (!isValidUtf8(now.bytes) || !reading.oneCard || reading.uid != linked.uid) {
                return CardMerge{CardMerge::GiveUp, {}};
            }
            decision = decideLinkedContact(book, textsOf(reading.texts), linked.agreed);
            if (!decision.writesCard) {
                return CardMerge{CardMerge::NothingToWrite, {}};
            }
        }
        PatchedCard patched = patchCard(now.bytes, cardTextsOf(decision.texts));
        if (!patched.changed) {
            return CardMerge{CardMerge::NothingToWrite, {}};
        }
        replaced = now.bytes;
        return CardMerge{CardMerge::Write, std::move(patched.bytes)};
    };
    const CardRewrite rewrite =
        rewriteCard(run.folder, linked.fileName, {card.file.identity, card.bytes}, merge);
    switch (rewrite.outcome) {
        case CardRewrite::Written:
            ++run.outcome.counts.changedInFolder;
            noteOthersWrite(linked, replaced);
            noteCardFile(linked, rewrite.now.identity, rewrite.now.bytes);
            return true;
        case CardRewrite::NothingToWrite:
            noteOthersWrite(linked, rewrite.now.bytes);
            noteCardFile(linked, rewrite.now.identity, rewrite.now.bytes);
            return true;
        case CardRewrite::GaveUp:
            leftAlone(run, linked.fileName, "it was rewritten meanwhile as another card");
            return false;
        case CardRewrite::Gone:
            cardNotWritten(run, linked.fileName, "it was removed meanwhile");
            return false;
        case CardRewrite::Failed:
            cardNotWritten(run, linked.fileName, rewrite.why);
            return false;
    }
    return false;
}

// An id for a contact that comes back, which neither a contact nor a line of the link has.
std::int32_t unusedIdForLink(SyncRun& run) {
    const std::int32_t id = drawNewContactId([&run](std::int32_t candidate) {
        return run.positions.find(candidate) != -1 || run.linkIds.count(candidate) > 0;
    });
    run.linkIds.insert(id);
    return id;
}

bool holdsTexts(std::size_t position, const ContactTexts& texts) {
    return contacts.firstName(position) == texts[0] && contacts.lastName(position) == texts[1] &&
           contacts.mobile(position) == texts[2];
}

// The contact a line of the link names, where the book still holds it: the contact with
// its id (at `position`, -1 for none), unless the book lost that id meanwhile (written by a
// program that keeps no ids) and the load gave it to a line that holds other texts, which
// is then not this contact.
int linkedContactPosition(const LinkedCard& linked, int position) {
    if (position >= 0 && idGivenAtLoad(linked.id) &&
        !holdsTexts(static_cast<std::size_t>(position), linked.agreed)) {
        return -1;
    }
    return position;
}

int linkedContactPosition(SyncRun& run, const LinkedCard& linked) {
    return linkedContactPosition(linked, run.positions.find(linked.id));
}

// One linked contact and its card (none: its file is gone) decided on and brought in step;
// the line is added to `kept` unless both sides are gone.
void syncLinkedCard(SyncRun& run, LinkedCard linked, FolderCard* card,
                    std::vector<LinkedCard>& kept) {
    const int position = linkedContactPosition(run, linked);
    std::optional<ContactTexts> book;
    if (position >= 0) {
        book = contactTextsAt(static_cast<std::size_t>(position));
    }
    if (card != nullptr && (!card->usable || card->reading.uid != linked.uid)) {
        // Named above already, or another card took its name: left as it is.
        if (card->usable) {
            leftAlone(run, linked.fileName, "its UID changed");
            card->linked = true;
        }
        kept.push_back(linked);
        return;
    }
    if (card != nullptr) {
        card->linked = true;
    }
    std::optional<ContactTexts> cardSide;
    if (card != nullptr) {
        cardSide = textsOf(card->reading.texts);
    }
    LinkDecision decision = decideLinkedContact(book, cardSide, linked.agreed);
    bool keep = true;
    bool cardWorked = true;
    if (decision.writesCard) {
        if (decision.action == LinkAction::RemoveCard) {
            if (!run.dryRun && !removeFolderFile(run.folder, linked.fileName)) {
                say(run, "contactbook: " + linked.fileName +
                             ": could not be removed: " + lastFileError().reason);
                run.anythingLeft = true;
                cardWorked = false;
            } else {
                ++run.outcome.counts.deletedFromFolder;
                keep = false;
            }
        } else if (decision.action == LinkAction::WriteCardAgain || card == nullptr) {
            const std::string bytes = newCard(linked.uid, cardTextsOf(decision.texts));
            const CardWrite write = writeCard(run, linked.fileName, bytes, true);
            cardWorked = write.worked;
            if (write.worked) {
                // Written where there was no file: the first that vdirsyncer sees of it.
                linked.othersWrote = decision.texts;
                noteCardFile(linked, write.identity, bytes);
                ++run.outcome.counts.addedToFolder;
            }
        } else {
            cardWorked = patchLinkedCard(run, linked, *card, book, decision);
        }
    } else if (card != nullptr && card->read) {
        noteOthersWrite(linked, card->bytes);
        noteCardFile(linked, card->file.identity, card->bytes);
    }
    nameConflicts(run, linked.fileName, decision);
    if (!cardWorked) {
        // The book and the link wait for the card: the next run tries again.
        kept.push_back(linked);
        return;
    }
    switch (decision.action) {
        case LinkAction::TakeCard:
        case LinkAction::MergeFields:
            if (decision.texts != *book) {
                contacts.replace(
                    static_cast<std::size_t>(position),
                    {linked.id, decision.texts[0], decision.texts[1], decision.texts[2]});
                ++run.outcome.counts.changedInBook;
                run.bookChanged = true;
            }
            break;
        case LinkAction::DeleteContact:
            contacts.erase(static_cast<std::size_t>(position));
            ++run.outcome.counts.deletedFromBook;
            run.bookChanged = true;
            keep = false;
            break;
        case LinkAction::BringContactBack:
            if (run.positions.find(linked.id) != -1) {
                linked.id = unusedIdForLink(run);  // another contact has its id now
            }
            contacts.push_back(
                {linked.id, decision.texts[0], decision.texts[1], decision.texts[2]});
            ++run.outcome.counts.addedToBook;
            run.bookChanged = true;
            break;
        case LinkAction::ForgetLink:
            keep = false;
            break;
        default:
            break;
    }
    if (keep) {
        if (decision.action != LinkAction::DeleteContact) {
            linked.agreed = decision.texts;
        }
        kept.push_back(linked);
    }
}

// Keys of a contact's texts and of its names alone, each text's length ahead of its bytes so
// that no two different lists of texts give one key.
std::string namesKey(std::string_view firstName, std::string_view lastName) {
    std::string key;
    for (const std::string_view text : {firstName, lastName}) {
        key += std::to_string(text.size());
        key += ':';
        key += text;
    }
    return key;
}

std::string textsKey(const ContactTexts& texts) {
    return namesKey(texts[0], texts[1]) + namesKey(texts[2], "");
}

// The contacts without a card matched to the cards without a contact, by the rules of a
// first link, each pair linked with the card's texts as the agreed ones (a contact whose
// texts differ then gives its own to the card at once).
void matchUnlinked(SyncRun& run, std::vector<std::size_t>& unlinkedCards,
                   std::vector<std::int32_t>& unlinkedIds) {
    std::set<std::int32_t> linkedIds;
    for (const LinkedCard& linked : run.link.cards) {
        linkedIds.insert(linked.id);
    }
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (!linkedIds.count(contacts.id(i))) {
            unlinkedIds.push_back(contacts.id(i));
            linkedIds.insert(contacts.id(i));
        }
    }
    for (std::size_t i = 0; i < run.cards.size(); ++i) {
        if (run.cards[i].usable && !run.cards[i].linked) {
            unlinkedCards.push_back(i);
        }
    }
    const auto link = [&](std::size_t cardAt, std::int32_t id) {
        FolderCard& card = run.cards[cardAt];
        LinkedCard linked;
        linked.id = id;
        linked.uid = card.reading.uid;
        linked.fileName = card.file.name;
        linked.agreed = textsOf(card.reading.texts);
        linked.othersWrote = linked.agreed;
        noteCardFile(linked, card.file.identity, card.bytes);
        run.link.cards.push_back(linked);
        card.linked = true;
        ++run.outcome.counts.linked;
    };
    // Each rule in turn over what the rules before it left: a card takes the first contact
    // left, in the book's order, whose key is the card's and that `same` then accepts. The
    // keys sort the contacts once, so that a first link of a full folder to a big book is
    // not every card against every contact.
    const auto matchBy = [&](const auto& cardKey, const auto& contactKey, const auto& same) {
        std::vector<int> positions(unlinkedIds.size(), -1);
        std::unordered_map<std::string, std::vector<std::size_t>> idsByKey;
        for (std::size_t i = 0; i < unlinkedIds.size(); ++i) {
            positions[i] = run.positions.find(unlinkedIds[i]);
            if (positions[i] >= 0) {
                idsByKey[contactKey(static_cast<std::size_t>(positions[i]))].push_back(i);
            }
        }
        std::vector<bool> taken(unlinkedIds.size(), false);
        std::vector<std::size_t> cardsLeft;
        for (const std::size_t cardAt : unlinkedCards) {
            const std::optional<std::string> key = cardKey(run.cards[cardAt]);
            const auto candidates = key ? idsByKey.find(*key) : idsByKey.end();
            bool matched = false;
            if (candidates != idsByKey.end()) {
                for (const std::size_t i : candidates->second) {
                    if (!taken[i] &&
                        same(run.cards[cardAt], static_cast<std::size_t>(positions[i]))) {
                        link(cardAt, unlinkedIds[i]);
                        taken[i] = true;
                        matched = true;
                        break;
                    }
                }
            }
            if (!matched) {
                cardsLeft.push_back(cardAt);
            }
        }
        unlinkedCards = std::move(cardsLeft);
        std::vector<std::int32_t> idsLeft;
        for (std::size_t i = 0; i < unlinkedIds.size(); ++i) {
            if (!taken[i]) {
                idsLeft.push_back(unlinkedIds[i]);
            }
        }
        unlinkedIds = std::move(idsLeft);
    };
    const auto always = [](const FolderCard&, std::size_t) { return true; };
    matchBy(
        [](const FolderCard& card) -> std::optional<std::string> {
            const std::int32_t id = idOfUid(card.reading.uid);
            if (id == NO_ID_BROUGHT) {
                return std::nullopt;
            }
            return std::to_string(id);
        },
        [](std::size_t position) { return std::to_string(contacts.id(position)); }, always);
    matchBy(
        [](const FolderCard& card) -> std::optional<std::string> {
            return textsKey(textsOf(card.reading.texts));
        },
        [](std::size_t position) { return textsKey(contactTextsAt(position)); }, always);
    matchBy(
        [](const FolderCard& card) -> std::optional<std::string> {
            return namesKey(card.reading.texts.firstName, card.reading.texts.lastName);
        },
        [](std::size_t position) {
            return namesKey(contacts.firstName(position), contacts.lastName(position));
        },
        [&run](const FolderCard& card, std::size_t position) {
            return samePhoneNumber(card.reading.texts.mobile, contacts.mobile(position),
                                   run.region);
        });
}

// New cards for the contacts of `ids`, each linked. False when the system gave no random
// bytes for a UID (said), which stops the run.
bool giveNewCards(SyncRun& run, const std::vector<std::int32_t>& ids) {
    std::vector<NewFolderFile> newCards;
    std::vector<LinkedCard> newLinks;
    for (const std::int32_t id : ids) {
        const int position = run.positions.find(id);
        const ContactTexts texts = contactTextsAt(static_cast<std::size_t>(position));
        const std::string uid = lowercaseUuid();
        if (uid.empty()) {
            say(run, "contactbook: sync: the system gave no random bytes for a UID");
            return false;
        }
        LinkedCard linked;
        linked.id = id;
        linked.uid = uid;
        linked.fileName = uid + ".vcf";
        linked.agreed = texts;
        linked.othersWrote = texts;  // the first that vdirsyncer sees of it
        newCards.push_back({linked.fileName, newCard(uid, cardTextsOf(texts))});
        newLinks.push_back(std::move(linked));
    }
    const std::vector<CardWrite> newWrites = writeNewCards(run, newCards);
    for (std::size_t i = 0; i < newWrites.size(); ++i) {
        if (newWrites[i].worked) {
            noteCardFile(newLinks[i], newWrites[i].identity, newCards[i].bytes);
            run.link.cards.push_back(std::move(newLinks[i]));
            ++run.outcome.counts.addedToFolder;
        }
    }
    return true;
}

// The book, then the link, written where they changed; the end of the run's outcome.
SyncOutcome finishRun(SyncRun& run, const std::string& bookPath, const BookLink* before) {
    if (!run.dryRun) {
        if (run.bookChanged) {
            markContactsChanged();
            sortContacts();
            writeBookToDisk(contacts);
        } else {
            leaveSaveUnwritten();
        }
        if (!(before != nullptr && run.link == *before) && !writeBookLink(bookPath, run.link)) {
            say(run, "contactbook: " + linkFilePathFor(bookPath) +
                         ": the link could not be written: " + lastFileError().reason);
            run.outcome.status = EXIT_FAILED;
            return std::move(run.outcome);
        }
    }
    run.outcome.ranToEnd = true;
    run.outcome.status = run.anythingLeft ? EXIT_FAILED : EXIT_DONE;
    return std::move(run.outcome);
}

SyncOutcome stopped(SyncRun& run, int status) {
    if (!run.dryRun) {
        leaveSaveUnwritten();
    }
    run.outcome.status = status;
    return std::move(run.outcome);
}

// The temporaries of this program's card writes that a kill left in the folder.
void removeLeftTemporaries(SyncRun& run, const FolderListing& listing) {
    if (run.dryRun) {
        return;
    }
    for (const FolderFile& file : listing.files) {
        if (isFolderTemporaryName(file.name, ".vcf")) {
            removeFolderFile(run.folder, file.name);
        }
    }
}

void noteLinkIds(SyncRun& run) {
    for (const LinkedCard& linked : run.link.cards) {
        run.linkIds.insert(linked.id);
    }
}

SyncOutcome syncUnderLock(const SyncRequest& request, const std::string& bookPath) {
    SyncRun run;
    run.dryRun = request.dryRun;
    run.region = request.region;
    const LinkReading reading = readBookLink(bookPath);
    if (reading.outcome == LinkReading::Damaged || reading.outcome == LinkReading::Unreadable) {
        say(run, reading.problem);
        return stopped(run, EXIT_FAILED);
    }
    bool linkedBefore = reading.outcome == LinkReading::Read;
    if (!linkedBefore && request.onlyIfLinked) {
        return stopped(run, EXIT_DONE);
    }
    run.link = reading.link;
    if (request.unlink && linkedBefore) {
        if (!request.dryRun && !removeBookLink(bookPath)) {
            say(run, "contactbook: " + linkFilePathFor(bookPath) +
                         ": the link could not be removed: " + lastFileError().reason);
            return stopped(run, EXIT_FAILED);
        }
        say(run, "contactbook: sync: the book is no longer linked to " + run.link.folder);
        run.link = {};
        linkedBefore = false;
    }
    // The folder is remembered as an absolute path, so that "v" and "./v" are one folder.
    const std::string asked = request.folder.empty() ? "" : absolutePath(request.folder);
    if (linkedBefore) {
        if (!asked.empty() && asked != run.link.folder) {
            say(run, "contactbook: sync: the book is linked to " + run.link.folder +
                         "; sync --unlink " + request.folder + " links it to another folder");
            return stopped(run, EXIT_USAGE);
        }
        run.folder = run.link.folder;
    } else if (request.folder.empty()) {
        if (request.unlink) {
            return stopped(run, EXIT_DONE);
        }
        say(run, "contactbook: sync: the book is linked to no folder; give VDIR");
        return stopped(run, EXIT_USAGE);
    } else {
        run.folder = asked;
        run.link.folder = asked;
    }
    noteLinkIds(run);

    const FolderListing listing = listFolder(run.folder);
    const VdirCollection collection = vdirCollectionOf(listing);
    if (collection.state != FolderState::Listed) {
        say(run, "contactbook: " + run.folder + ": " + collection.reason + "; nothing was synced");
        return stopped(run, EXIT_FAILED);
    }
    if (!collection.collections.empty()) {
        std::string names;
        for (const std::string& name : collection.collections) {
            names += (names.empty() ? "" : ", ") + name;
        }
        say(run, "contactbook: " + run.folder + " holds collections, not cards: " + names +
                     "; sync one of them");
        return stopped(run, EXIT_FAILED);
    }
    removeLeftTemporaries(run, listing);
    judgeCards(run, collection);

    // A folder that lost every linked card is far likelier unmounted or emptied by mistake
    // than every contact deleted on purpose.
    bool anyLinkedThere = run.link.cards.empty();
    for (const LinkedCard& linked : run.link.cards) {
        anyLinkedThere = anyLinkedThere || run.byName.count(linked.fileName) > 0;
    }
    if (!anyLinkedThere && !request.forceDelete) {
        say(run, "contactbook: " + run.folder + " holds none of the " +
                     std::to_string(run.link.cards.size()) +
                     " linked cards; nothing was changed (--force-delete deletes their "
                     "contacts)");
        return stopped(run, EXIT_FAILED);
    }

    std::vector<LinkedCard> kept;
    for (const LinkedCard& linked : run.link.cards) {
        const auto named = run.byName.find(linked.fileName);
        syncLinkedCard(run, linked, named == run.byName.end() ? nullptr : &run.cards[named->second],
                       kept);
    }
    run.link.cards = std::move(kept);

    std::vector<std::size_t> unlinkedCards;
    std::vector<std::int32_t> unlinkedIds;
    matchUnlinked(run, unlinkedCards, unlinkedIds);
    // A contact matched by its UID or by lookup's rules may hold other texts than its card:
    // the book's are the newer, so the card takes them.
    for (LinkedCard& linked : run.link.cards) {
        const int position = linkedContactPosition(run, linked);
        const auto named = run.byName.find(linked.fileName);
        if (position < 0 || named == run.byName.end()) {
            continue;
        }
        FolderCard& card = run.cards[named->second];
        const ContactTexts book = contactTextsAt(static_cast<std::size_t>(position));
        if (book == linked.agreed || !card.read) {
            continue;
        }
        const PatchedCard patched = patchCard(card.bytes, cardTextsOf(book));
        if (!patched.changed) {
            linked.agreed = book;
            continue;
        }
        const CardWrite write = writeCard(run, linked.fileName, patched.bytes, false);
        if (write.worked) {
            noteOthersWrite(linked, card.bytes);
            noteCardFile(linked, write.identity, patched.bytes);
            linked.agreed = book;
            ++run.outcome.counts.changedInFolder;
        }
    }
    if (!giveNewCards(run, unlinkedIds)) {
        return stopped(run, EXIT_FAILED);
    }
    for (const std::size_t cardAt : unlinkedCards) {
        FolderCard& card = run.cards[cardAt];
        const CardTexts& texts = card.reading.texts;
        LinkedCard linked;
        linked.id = drawUnusedContactId();
        linked.uid = card.reading.uid;
        linked.fileName = card.file.name;
        linked.agreed = textsOf(texts);
        linked.othersWrote = linked.agreed;
        noteCardFile(linked, card.file.identity, card.bytes);
        contacts.push_back({linked.id, texts.firstName, texts.lastName, texts.mobile});
        run.link.cards.push_back(linked);
        ++run.outcome.counts.addedToBook;
        run.bookChanged = true;
    }
    return finishRun(run, bookPath, linkedBefore ? &reading.link : nullptr);
}

// Catches up with the book's file under the lock, as a save does.
void beginBookSave() {
    beginSave();
    if (catchUpWithBookOnDisk(contacts)) {
        markContactsChanged();
    }
}

// Whether the folder still holds any of the link's cards, the first found ending the look:
// a folder that holds none is likelier unmounted than emptied, and gets no card written.
bool folderHoldsALinkedCard(const SyncRun& run) {
    for (const LinkedCard& linked : run.link.cards) {
        if (identityOf(pathInDirectory(run.folder, linked.fileName)).exists) {
            return true;
        }
    }
    return false;
}

}  // namespace

SyncOutcome syncWithFolder(const SyncRequest& request) {
    const std::string path = contactsFilePath();
    // The whole run under the book's lock: a screen's save waits until the cards, the book
    // and the link agree again.
    const FileChangeLock lock(path, true);
    if (!request.dryRun) {
        beginBookSave();
    }
    return syncUnderLock(request, path);
}

SyncOutcome syncBookChangesToFolder(const std::string& region) {
    const std::string path = contactsFilePath();
    const FileChangeLock lock(path, true);
    SyncRun run;
    run.region = region;
    const LinkReading reading = readBookLink(path);
    if (reading.outcome == LinkReading::NoLink) {
        return std::move(run.outcome);
    }
    if (reading.outcome != LinkReading::Read) {
        say(run, reading.problem);
        run.outcome.status = EXIT_FAILED;
        return std::move(run.outcome);
    }
    beginBookSave();
    run.link = reading.link;
    run.folder = run.link.folder;
    noteLinkIds(run);

    // One pass over the book for every line of the link: a save changes a contact or two of
    // thousands.
    std::unordered_map<std::int32_t, int> positions;
    positions.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        positions.emplace(contacts.id(i), static_cast<int>(i));
    }
    std::vector<LinkedCard> kept;
    std::optional<bool> folderThere;
    for (const LinkedCard& linked : run.link.cards) {
        const auto found = positions.find(linked.id);
        const int position =
            linkedContactPosition(linked, found == positions.end() ? -1 : found->second);
        if (position >= 0 && holdsTexts(static_cast<std::size_t>(position), linked.agreed)) {
            kept.push_back(linked);  // as the card last took it
            continue;
        }
        FolderCard card;
        card.file.name = linked.fileName;
        card.file.identity = identityOf(pathInDirectory(run.folder, linked.fileName));
        if (!card.file.identity.exists) {
            if (!folderThere.has_value()) {
                folderThere = folderHoldsALinkedCard(run);
            }
            if (!*folderThere) {
                kept.push_back(linked);  // the next sync tells what became of the folder
                continue;
            }
            syncLinkedCard(run, linked, nullptr, kept);
            continue;
        }
        judgeCard(run, card, &linked);
        syncLinkedCard(run, linked, &card, kept);
    }
    run.link.cards = std::move(kept);

    std::set<std::int32_t> linkedIds;
    for (const LinkedCard& linked : run.link.cards) {
        linkedIds.insert(linked.id);
    }
    std::vector<std::int32_t> unlinkedIds;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (!linkedIds.count(contacts.id(i))) {
            unlinkedIds.push_back(contacts.id(i));
        }
    }
    if (!unlinkedIds.empty() && !folderThere.value_or(true)) {
        unlinkedIds.clear();
    }
    if (!giveNewCards(run, unlinkedIds)) {
        return stopped(run, EXIT_FAILED);
    }
    return finishRun(run, path, &reading.link);
}
