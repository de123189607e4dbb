// Reading and replacing whole files without ever leaving a torn one behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "system/byte_sink.h"
#include "system/large_memory.h"

// What tells one version of a file from another: which file it is, its size and when it was
// last written.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;  // on Windows the volume's serial number
    std::uint64_t inode = 0;   // on Windows the file index
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, after symbolic links.
FileIdentity identityOf(const std::string& path);

// The path a replacement of the file at `path` writes: `path` after its symbolic links, up
// to the last link's target, which need not exist yet (on Windows, where a link that leads
// nowhere is not written through, the final path of the file a link or junction leads to);
// `path` itself when it is no link.
std::string pathAfterLinks(const std::string& path);

// An advisory lock on the changes of the file at `path`, held while the object lives: shared
// by readers, exclusive for the one writer. It is taken where it denies nobody access to the
// file itself. On POSIX that is the directory that holds the file (after symbolic links), so
// that a file replaced by a rename stays locked, and the file itself as well, so that runs
// working through two names of one file (hard links in two directories) take turns too; the
// file's lock is taken again when a rename replaced the file while it was waited for. No
// file is added beside it. On Windows, where a lock on the file would keep other programs
// from reading it, it is a lock file beside the name used, named like the temporary but
// ending in ".lock" (".Contacts.txt.lock"), which is left in place. Programs that do not ask
// for it are not held up.
class FileChangeLock {
  public:
    FileChangeLock(const std::string& path, bool exclusive);
    ~FileChangeLock();
    FileChangeLock(const FileChangeLock&) = delete;
    FileChangeLock& operator=(const FileChangeLock&) = delete;

  private:
    std::intptr_t handle_;
    std::intptr_t fileHandle_ = -1;  // POSIX: the file's own, -1 where it has none
};

// Reads the whole file; `identity`, when given, is set to the identity of what was read.
// False when it cannot be opened or read.
bool readWholeFile(const std::string& path, LargeBytes& bytes, FileIdentity* identity = nullptr);

// Reads the file a piece at a time, refusing what readWholeFile refuses, so that a file of
// any size needs no more memory than its reader keeps. `use` is handed the reader of the
// next bytes (how many it put at `into`, at most `room`; 0 at the end; less than 0 when
// reading failed), a reader of the bytes from any `offset` on (the same answers; fewer
// than `room` only at the end; it may be called from several threads at once, and moves
// the other reader nowhere), and the file's size when it was opened. False when the file
// could not be opened or a read failed; lastFileError() says why.
using PieceReader = std::function<long long(char* into, std::size_t room)>;
using RangeReader = std::function<long long(std::uint64_t offset, char* into, std::size_t room)>;
using PiecesUser =
    std::function<void(const PieceReader& read, const RangeReader& readAt, std::uint64_t size)>;
bool readFileInPieces(const std::string& path, const PiecesUser& use);

// What a replacement did. `inPlace`: the file at the path holds the new bytes (renamed over
// the old file or written where it is), so nothing may report the change as lost any more;
// `durable`: that is forced to disk, the rename included, so a power cut keeps it too.
// `written` is the identity of the file written, taken from the descriptor it was written
// through before it took the file's place, so that a change another program makes right
// after it is never taken for this one. `timeMayHideLaterWrites`: the file clock had not
// moved on past `written`'s time when the file was in place, so another program's write of
// the same size could still carry the same time; only the bytes tell then.
struct Replacement {
    bool inPlace = false;
    bool durable = false;
    FileIdentity written;
    bool timeMayHideLaterWrites = false;
    explicit operator bool() const { return inPlace && durable; }
};

// What a replacement does with a file that a rename would change beyond its bytes: one of
// another owner (the new file would be the writer's), one with more names than one (the
// other names would keep the old file), or one in a directory that refuses a temporary.
enum class Replacing {
    // Written where it is, under a journal (save_journal.h) that lets the next run finish a
    // write a kill cut off: the contacts file, which every run reads through the journal.
    InPlaceWhereNeeded,
    // Replaced all the same, whole or not at all: a file that other programs read, which
    // no journal can mend for them. It gets the writer's owner where it cannot keep its
    // own; a directory that refuses a temporary fails the replacement.
    AlwaysByRename,
};

// Replaces the file at `path` with `bytes`: written to a temporary file of this process's in
// the same directory, forced to disk, and renamed over the file, the rename forced to disk as
// well. A symbolic link at `path` keeps pointing at the replaced file (and a link whose file
// is gone gets it written anew); the file keeps its permission bits (on Windows its hidden,
// system and archive marks). Only a regular file the user may write is replaced, never a
// directory or a device; on Windows a file marked read-only is one the user may not write.
// Where the file cannot be replaced but may be written (a file of another owner, one with
// more names than one, a directory that refuses a temporary), `where` tells what is done;
// on Windows the file is always replaced. Before the file is in place a failure leaves the
// old file untouched and no temporary, and lastFileError() says why. A request to end the
// program (a termination signal; on Windows Ctrl+C, Ctrl+Break or the console closed) waits
// until the replacement is done. The caller holds the exclusive FileChangeLock: temporaries
// of the file that other runs left are removed.
Replacement replaceFileDurably(const std::string& path, const std::string& bytes);

// The same, with the bytes handed over piece by piece: `content` passes each piece to the
// sink it is given and stops with false as soon as the sink gives false. `content` may be
// asked more than once; it gives the same bytes each time.
using ContentWriter = std::function<bool(const ByteSink&)>;
Replacement replaceFileDurably(const std::string& path, const ContentWriter& content,
                               Replacing where = Replacing::InPlaceWhereNeeded);

// The same, always by a rename (Replacing::AlwaysByRename), the file given the owner, group
// and permission bits of the file at `model` (after symbolic links) instead of its own: a
// file that holds what `model` holds and must be no more open than it. Where this user may
// not give the owner, the file keeps the group as far as it can; where `model` is missing,
// it is replaced as by replaceFileDurably. On Windows `model` changes nothing.
Replacement replaceFileDurablyLike(const std::string& path, const std::string& model,
                                   const ContentWriter& content);

// Whether the file clock, read now, may still give another write the time `written` shows,
// so that the write could hide behind the same identity.
bool fileClockMayRepeat(const FileIdentity& written);

// Whether the file at `path` holds exactly the bytes `content` gives. False when it cannot
// be read.
bool fileHolds(const std::string& path, const ContentWriter& content);

// Name of the temporary file this process keeps beside a file while it replaces it: the
// file's name after a dot, ".saving", and the process number.
std::string temporaryNameFor(const std::string& path);
