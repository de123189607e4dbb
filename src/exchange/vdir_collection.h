// The rules of a vdir, the folder of cards that vdirsyncer keeps in step with a CardDAV
// server: which of its files are cards, when it holds collections instead of cards, and
// when a card file counts as changed since the link last saw it. What the folder holds is
// read by the system's listing (system/folder_files.h); these rules only judge it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/link_file.h"
#include "system/folder_files.h"

// Whether a file of that name is a card: it ends in ".vcf", as vdirsyncer's file extension
// is written (the case counts); a file ending in ".tmp" (a write under way) or without an
// extension ("displayname", "color") is none.
bool isCardFileName(std::string_view name);

// What a listed folder holds as a collection.
struct VdirCollection {
    FolderState state = FolderState::Listed;
    std::string reason;                    // why the folder is gone or unreadable
    std::vector<FolderFile> cards;         // the card files that may be read, by name
    std::vector<std::string> unreadable;   // card files that may not be read, by name
    std::vector<std::string> collections;  // its folders, when it holds no card at all
};
VdirCollection vdirCollectionOf(const FolderListing& listing);

// A hash of a card file's bytes, 64 bits, the same on every platform and in every release:
// the link keeps it to tell a file that was only rewritten from one that was changed.
std::uint64_t cardHashOf(std::string_view bytes);

// Whether the file may differ from what the link last saw: its time (to the nanosecond the
// file system keeps), inode and size are what the link holds, or not. A file that may differ
// is read, and counts as changed only when its bytes' hash differs too (cardBytesChanged),
// so a file system without stable inodes costs reads but never a false change.
bool cardFileMayHaveChanged(const LinkedCard& linked, const FileIdentity& now);
bool cardBytesChanged(const LinkedCard& linked, std::string_view bytes);

// The link's record of the file as it now is: its identity and its bytes' hash.
void noteCardFile(LinkedCard& linked, const FileIdentity& now, std::string_view bytes);
