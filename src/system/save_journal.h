// The journal of a save that writes the contacts file where it stands (a file with more
// names than one, a file of another owner, a directory that refuses a temporary). Such a
// write cannot be made all at once, so before the first byte of the file is overwritten the
// old and the new bytes are stored durably in a journal. A run that finds a journal before it
// reads the file finishes the write a kill cut off, so the file is always seen as the old or
// the new one, never torn.
//
// The journal belongs to the file, not to a name of it: it lies in one directory that every
// user shares, named by the file's device and inode, so that a run that comes through any
// name of the file, as any user who may write it, finds it and may apply, remove or set it
// aside. Where that directory cannot be used, a file with one name keeps it beside that name.
// Journals that runs of earlier releases kept (beside the file, or in the user's own state
// directory) are looked for too.
//
// The journal names the file by device and inode and holds checksums of itself and of both
// versions: a journal that is itself incomplete was cut off before the file was touched; one
// that does not fit the file as it now is (a later change, another file) is never applied,
// and neither is one whose owner could not write the file by its mode bits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct SaveJournal {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string oldBytes;
    std::string newBytes;
};

// The journal's bytes: a fixed header with the sizes and checksums, then both versions.
std::string encodeSaveJournal(const SaveJournal& journal);
// The header alone, for a writer that sends the two versions after it as they stand.
std::string saveJournalHeader(std::uint64_t device, std::uint64_t inode, std::string_view oldBytes,
                              std::string_view newBytes);

// The journal the bytes hold, or nothing when they are not a whole journal (a write of it
// that was cut off, or any other file).
std::optional<SaveJournal> decodeSaveJournal(std::string_view bytes);

// What the file as it now is tells of the write the journal was kept for.
enum class JournalVerdict {
    Done,       // the file holds the old or the new bytes: the journal is of no more use
    Torn,       // the file is what that write left when it was cut off: finish it
    Unrelated,  // the file was changed since, or is another file: the journal must not touch it
};
JournalVerdict judgeSaveJournal(const SaveJournal& journal, std::uint64_t device,
                                std::uint64_t inode, std::string_view file);

// A checksum of 64 bits that tells a whole copy of bytes from a cut or changed one.
std::uint64_t checksumOf(std::string_view bytes);

// The directory every user's journals share, which survives a restart: made open to all
// when it is missing, used as it is when an administrator made it.
inline constexpr const char* SHARED_JOURNAL_DIRECTORY = "/var/tmp/contactbook";

// Finishes, before the contacts file at `path` is read, what a save that was cut off while
// it wrote the file in place left behind (see above); a journal that must not be applied is
// set aside under a name of its own, with a notice (takeStoreNotices) naming it, or, by a
// user who may not write the file, only named. False when a journal may hold the rest of a
// save that this run cannot finish (it may not write the file, or read the journal), so the
// file must not be read: lastFileError() names the journal and says why. The caller holds
// the exclusive FileChangeLock. Platforms whose saves never write in place keep no journal.
bool finishInterruptedSave(const std::string& path);

// Whether a journal may lie for the file at `path`: looked for by name only, so that a load
// takes the exclusive lock only then.
bool interruptedSaveMayBeLeft(const std::string& path);

// How readAfterInterruptedSave went.
enum class GuardedRead {
    Read,             // `read` gave true
    ReadFailed,       // `read` gave false
    JournalInTheWay,  // a journal that could not be finished: the file was not read
};

// Runs `read`, which reads the file at `path`, under the shared FileChangeLock, so that a
// save of another run is never read half done; where a journal is left, under the exclusive
// lock, once the journal is finished.
GuardedRead readAfterInterruptedSave(const std::string& path, const std::function<bool()>& read);
