// A folder of files that another program reads and writes too (a collection of cards that
// a sync tool keeps in step with a server): listed with what tells one version of each file
// from another, and its files written the way such a tool expects. It sees a change by a
// file's time and inode, so every write is a new file renamed over the old name, never the
// old file rewritten where it stands; and it takes no lock, so a new file never replaces
// one that appeared meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/durable_file.h"

// The folder a path names its file in ("." for a bare name, the root for "/x") and the
// file's name. "\" separates too, as Windows takes it; a POSIX name with one is rare enough
// to be judged by the same rule.
struct FileInFolder {
    std::string folder;
    std::string name;
};
FileInFolder fileInFolderOf(const std::string& path);

// One file of a folder, as the listing found it.
struct FolderFile {
    std::string name;
    // Its device, inode (on Windows its file index), size and modification time, with
    // nanoseconds where the file system keeps them (on Windows in steps of 100 ns); not
    // `exists` when even that could not be asked.
    FileIdentity identity;
    // False when the file cannot be opened for reading (its mode, a link that leads
    // nowhere, something other than a regular file).
    bool readable = true;
};

enum class FolderState {
    Listed,      // the folder was read
    Gone,        // nothing is at the path
    Unreadable,  // something is there, but it is no folder that may be read
};

struct FolderListing {
    FolderState state = FolderState::Listed;
    std::string reason;                // why it is gone or unreadable, the system's text
    std::vector<FolderFile> files;     // everything but folders (after symbolic links), by name
    std::vector<std::string> folders;  // the folders in it, by name, without "." and ".."
};

// The files and folders directly in `folder`. Names are compared byte by byte for the order.
FolderListing listFolder(const std::string& folder);

// How a write of one file of a folder went. `written` is the identity of the new file, taken
// from what it was written through, before it took its name.
struct FolderWrite {
    enum Outcome {
        Written,
        AlreadyThere,      // a file of that name was there: nothing was written
        ChangedMeanwhile,  // the file was not the one expected: nothing was written
        Failed,            // lastFileError() says why; the folder is as it was
    };
    Outcome outcome = Failed;
    FileIdentity written;
    // From addFolderFiles, which writes many: why this one Failed, the system's text, as
    // lastFileError() gave it then.
    std::string reason;
};

// The temporary a write of the file `name` makes in its folder: hidden, and ending ".tmp",
// which the readers of such folders pass over: ".NAME.PROCESS.tmp".
std::string folderTemporaryName(const std::string& name);

// Whether `name` is such a temporary of any process, for a file whose name ends in
// `extension` (".vcf"): a dot, a name ending in `extension`, a dot, a process number in
// decimal, ".tmp". A kill between the write and the rename leaves one behind; nothing else
// that writes such a folder names its temporaries so.
bool isFolderTemporaryName(std::string_view name, std::string_view extension);

// Replaces (or makes) the file `name` in `folder` with `bytes`: written to the temporary
// beside it, forced to disk, and renamed over the name (on Windows moved over it), the
// rename forced to disk too. A replaced file's permission bits are kept. Before the rename a
// failure leaves the old file and no temporary.
FolderWrite replaceFolderFile(const std::string& folder, const std::string& name,
                              std::string_view bytes);

// The same, but only over the file `expected` names (its device, inode, size and time, as
// identityOf gives them; not `exists`: no file at all), looked at again once the temporary
// is written, right before the rename: another program that rewrote the file since the
// caller read it has its write kept, ChangedMeanwhile, and no temporary is left.
FolderWrite replaceFolderFileIfStill(const std::string& folder, const std::string& name,
                                     std::string_view bytes, const FileIdentity& expected);

// Makes the new file `name` in `folder` with `bytes`, never over a file of that name, even
// one made a moment before by another program: the temporary, forced to disk, takes the name
// only where nothing has it (a hard link, or a rename that may not replace). AlreadyThere
// when something had it.
FolderWrite addFolderFile(const std::string& folder, const std::string& name,
                          std::string_view bytes);

// One file for addFolderFiles to make: its name and its bytes.
struct NewFolderFile {
    std::string name;
    std::string bytes;
};

// Makes each of `files` in `folder` as addFolderFile makes one, for a caller that needs them
// all before its next step: each is still forced to disk before it takes its name, but where
// the system's calls allow it many are forced side by side, so that the file system commits
// them together, and the folder's new names are forced to disk once, after the last. One
// outcome per file, in their order: Written only once the folder's names are on disk too.
std::vector<FolderWrite> addFolderFiles(const std::string& folder,
                                        const std::vector<NewFolderFile>& files);

// Removes the file `name` from `folder`, the removal forced to disk. True when it is gone,
// also when it was gone already; false, lastFileError() set, when it stays.
bool removeFolderFile(const std::string& folder, const std::string& name);
