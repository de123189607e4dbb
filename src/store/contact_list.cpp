#include "store/contact_list.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "store/contact_ids.h"
#include "store/contacts_file.h"
#include "store/unique_ids.h"
#include "system/durable_file.h"
#include "system/exit_statuses.h"
#include "system/file_messages.h"
#include "system/file_system.h"
#include "system/save_journal.h"

ContactTable contacts;
std::uint64_t contactsRevision = 0;

namespace {

BeforeFailureExit beforeFailureExit = nullptr;

void printNotices() {
    for (const std::string& notice : takeStoreNotices()) {
        std::cerr << notice << '\n';
    }
}

[[noreturn]] void stopOnFileError() {
    if (beforeFailureExit != nullptr) {
        beforeFailureExit();
    }
    std::cerr << FILE_ERROR_MESSAGE << '\n';
    if (!lastFileError().path.empty()) {
        std::cerr << fileErrorLine() << '\n';
    }
    printNotices();
    std::cerr.flush();
    std::exit(EXIT_FAILED);
}

// The new file is in place but its directory could not be forced to disk: the change is
// kept, yet a power cut may still take it back.
[[noreturn]] void stopWithChangeNotDurable() {
    if (beforeFailureExit != nullptr) {
        beforeFailureExit();
    }
    std::cerr << "The last change is saved in " << absolutePath(CONTACTS_FILE_NAME)
              << ", but it may not survive a power cut\n"
              << fileErrorLine() << '\n';
    printNotices();
    std::cerr.flush();
    std::exit(EXIT_CHANGE_SAVED);
}

// The contacts file as this program last read or wrote it, and whether another program's
// write could hide behind that identity (the file clock had not moved on past it). Its
// bytes are those `contacts` kept from the load until the first save, and after a save
// those the save wrote.
FileIdentity knownFile;
bool knownFileMayHideWrites = false;
bool knownFileAsLoaded = false;

// The ids that the last load gave to lines without one (or with a repeated one), in rising
// order: the file does not hold them until the next save writes them.
std::vector<std::int32_t> idsGivenAtLoad;

bool changeInFile = false;

bool idGivenAtLoad(std::int32_t id) {
    return std::binary_search(idsGivenAtLoad.begin(), idsGivenAtLoad.end(), id);
}

// The first contact, in the list's order, with these three texts; -1 when there is none.
int findByTexts(const Contact& contact) {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts.firstName(i) == contact.firstName &&
            contacts.lastName(i) == contact.lastName && contacts.mobile(i) == contact.mobile) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The adds of a batch whose ids the list read again holds (or an add before them) get new
// ones, in one pass over the list.
void giveAddsUnusedIds(std::vector<ContactChange>& changes) {
    std::vector<std::int32_t> ids;
    for (const ContactChange& change : changes) {
        if (change.kind == ContactChange::Add) {
            ids.push_back(change.contact.id);
        }
    }
    makeIdsUnused(contacts, ids, drawNewContactId);
    auto id = ids.begin();
    for (ContactChange& change : changes) {
        if (change.kind == ContactChange::Add) {
            change.contact.id = *id++;
        }
    }
}

// Makes the change on `contacts`, which holds what the user saw, or, when `reread`, what the
// file holds now. In a list read again a picked contact whose id a load gave (the file does
// not hold it) is found by its texts (`pickedByTexts`); an edit of a contact the list no
// longer holds stores the edited contact, so nothing typed is lost; a delete of one already
// gone changes nothing; a contact added or stored there whose id the list already holds gets
// a new one. A sorted list takes the contact where the sort would put it; an unsorted one
// (just loaded from an unsorted file) gets it at the end, and the save sorts it all.
// `oneOfMany`: the change is one of a batch, whose adds go at the end and are sorted in by
// the save at once.
void applyChange(ContactChange& change, bool reread, bool pickedByTexts, bool oneOfMany) {
    const bool sorted = contacts.knownSorted() && !oneOfMany;
    const auto giveUnusedIdIfTaken = [&change, reread] {
        if (reread && findContactIndex(change.contact.id) != -1) {
            change.contact.id = drawUnusedContactId();
        }
    };
    if (change.kind == ContactChange::Add) {
        giveUnusedIdIfTaken();
        if (sorted) {
            contacts.insertSorted(change.contact);
        } else {
            contacts.push_back(change.contact);
        }
        markContactsChanged();
        return;
    }
    const int index =
        pickedByTexts ? findByTexts(change.picked) : findContactIndex(change.picked.id);
    if (change.kind == ContactChange::Delete) {
        if (index != -1) {
            contacts.erase(static_cast<std::size_t>(index));
        }
    } else if (index != -1) {
        change.contact.id = contacts.id(static_cast<std::size_t>(index));
        if (sorted) {
            contacts.replaceSorted(static_cast<std::size_t>(index), change.contact);
        } else {
            contacts.replace(static_cast<std::size_t>(index), change.contact);
        }
    } else {
        giveUnusedIdIfTaken();
        contacts.push_back(change.contact);
    }
    markContactsChanged();
}

// The bytes of the file as this program last read or wrote it.
ContentWriter knownBytes() {
    if (knownFileAsLoaded) {
        return [](const ByteSink& write) { return write(contacts.loadedBytes()); };
    }
    return [](const ByteSink& write) { return writeContactLines(contacts, write); };
}

// Whether the file is still the one this program last read or wrote. The identity tells,
// unless the file clock could not tell another program's write of the same size from this
// one's; then the bytes do.
bool fileIsAsKnown(const FileIdentity& now) {
    if (now != knownFile) {
        return false;
    }
    return !knownFileMayHideWrites || fileHolds(CONTACTS_FILE_NAME, knownBytes());
}

// Reads the file again into `contacts`, in place of the list held here.
void rereadContacts() {
    ContactTable read;
    std::vector<std::size_t> withoutId;
    FileIdentity identity;
    if (!readContactsFile(CONTACTS_FILE_NAME, read, withoutId, identity)) {
        stopOnFileError();
    }
    idsGivenAtLoad = makeIdsUnique(read, withoutId);
    contacts = std::move(read);
    knownFile = identity;
    knownFileMayHideWrites = fileClockMayRepeat(identity);
    knownFileAsLoaded = true;
    markContactsChanged();
}

// The first steps of every save of changes, under the exclusive lock: a save of another run
// that a kill cut off while it wrote the file in place is finished; a file that is gone
// (deleted, or renamed away) is left to be written anew with every contact held here; one
// that another program changed is read again, so that the changes are made on what it holds
// now and both programs' changes survive. Gives whether it was read again.
bool takeUpTheFileAsItNowIs() {
    changeInFile = false;
    if (!finishInterruptedSave(CONTACTS_FILE_NAME)) {
        stopOnFileError();
    }
    const FileIdentity now = identityOf(CONTACTS_FILE_NAME);
    const bool reread = now.exists && !fileIsAsKnown(now);
    if (reread) {
        rereadContacts();
    }
    return reread;
}

// Sorts and writes `contacts`; the caller holds the exclusive lock.
void writeUnderLock() {
    changeInFile = false;
    sortContacts();
    const Replacement written = writeContactsFile(CONTACTS_FILE_NAME, contacts);
    if (!written.inPlace) {
        stopOnFileError();
    }
    // From here on the change is in the file: nothing may report it as lost.
    changeInFile = true;
    knownFile = written.written;
    knownFileMayHideWrites = written.timeMayHideLaterWrites;
    knownFileAsLoaded = false;
    idsGivenAtLoad.clear();
    if (!written.durable) {
        stopWithChangeNotDurable();
    }
}

}  // namespace

void setBeforeFailureExit(BeforeFailureExit hook) {
    beforeFailureExit = hook;
}

void markContactsChanged() {
    ++contactsRevision;
}

bool lastChangeIsInFile() {
    return changeInFile;
}

int findContactIndex(std::int32_t id) {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        if (contacts.id(i) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int addContact(Contact contact) {
    const std::int32_t id = saveChange({ContactChange::Add, {}, std::move(contact)});
    return findContactIndex(id);
}

int updateContact(Contact contact) {
    const int index = findContactIndex(contact.id);
    if (index == -1) {
        return -1;
    }
    const Contact picked = contacts.contactAt(static_cast<std::size_t>(index));
    const std::int32_t id = saveChange({ContactChange::Update, picked, std::move(contact)});
    return findContactIndex(id);
}

void deleteContact(std::int32_t id) {
    const int index = findContactIndex(id);
    if (index != -1) {
        const Contact picked = contacts.contactAt(static_cast<std::size_t>(index));
        saveChange({ContactChange::Delete, picked, picked});
    }
}

// A stable sort by first name, comparing unsigned bytes. A list that the changes here kept
// sorted costs nothing; otherwise its sorted front is kept and the rest sorted and merged
// in.
void sortContacts() {
    if (contacts.knownSorted()) {
        return;
    }
    if (contacts.sortByFirstName()) {
        markContactsChanged();
    }
}

void loadContacts() {
    const std::string path = contactsFilePath();
    const bool made = createContactsFileIfMissing(path);
    const FileError makeError = lastFileError();
    std::vector<std::size_t> withoutId;
    // Under the shared lock: never a file that a save of another run is writing in place;
    // what a save that a kill cut off left is finished first.
    const GuardedRead read = readAfterInterruptedSave(path, [&path, &withoutId] {
        return readContactsFile(path, contacts, withoutId, knownFile);
    });
    if (read == GuardedRead::ReadFailed && !made && !identityOf(path).exists) {
        noteFileError(makeError.path, makeError.reason);  // why it could not be made
    }
    if (read != GuardedRead::Read) {
        stopOnFileError();
    }
    knownFileMayHideWrites = fileClockMayRepeat(knownFile);
    knownFileAsLoaded = true;
    markContactsChanged();
    idsGivenAtLoad = makeIdsUnique(contacts, withoutId);
}

void saveContacts() {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    if (!finishInterruptedSave(CONTACTS_FILE_NAME)) {
        stopOnFileError();
    }
    writeUnderLock();
}

std::int32_t saveChange(ContactChange change) {
    std::vector<ContactChange> changes{std::move(change)};
    return saveChanges(changes).front();
}

std::vector<std::int32_t> saveChanges(std::vector<ContactChange>& changes) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    // Whose ids a load gave is known only until the file is read again.
    std::vector<bool> givenAtLoad;
    givenAtLoad.reserve(changes.size());
    for (const ContactChange& change : changes) {
        givenAtLoad.push_back(change.kind != ContactChange::Add && idGivenAtLoad(change.picked.id));
    }
    const bool reread = takeUpTheFileAsItNowIs();
    const bool batch = changes.size() > 1;
    if (reread && batch) {
        giveAddsUnusedIds(changes);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A batch's adds have ids the list read again does not hold already.
        const bool checkId = reread && !(batch && changes[i].kind == ContactChange::Add);
        applyChange(changes[i], checkId, reread && givenAtLoad[i], batch);
    }
    writeUnderLock();
    std::vector<std::int32_t> ids;
    ids.reserve(changes.size());
    for (const ContactChange& change : changes) {
        ids.push_back(change.contact.id);
    }
    return ids;
}

// Two contacts with one id would make an edit or a delete act on the wrong one.
std::int32_t drawUnusedContactId() {
    return drawNewContactId([](std::int32_t id) { return findContactIndex(id) != -1; });
}

void saveAddedContacts(ContactTable added, const AddedRecheck& recheck) {
    const FileChangeLock lock(CONTACTS_FILE_NAME, true);
    const bool reread = takeUpTheFileAsItNowIs();
    if (reread && recheck) {
        recheck(added);
        if (added.empty()) {
            return;
        }
    }
    std::vector<std::int32_t> ids(added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        ids[i] = added.id(i);
    }
    if (reread) {
        makeIdsUnused(contacts, ids, drawNewContactId);
    }
    // At the end, and sorted in at once by the save.
    const std::size_t first = contacts.size();
    contacts.append(std::move(added));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        contacts.setId(first + i, ids[i]);
    }
    markContactsChanged();
    writeUnderLock();
}

std::vector<std::int32_t> drawUnusedContactIds(std::size_t count, std::vector<std::int32_t> drawn) {
    if (drawn.size() >= count) {
        drawn.resize(count);
        return drawn;
    }
    drawn.reserve(count);
    while (drawn.size() < count) {
        drawn.push_back(drawNewContactId([](std::int32_t) { return false; }));
    }
    // The ones drawn before are unused and distinct already, so they keep their values.
    makeIdsUnused(contacts, drawn, drawNewContactId);
    return drawn;
}
