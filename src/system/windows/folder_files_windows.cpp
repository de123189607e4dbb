// The files of a shared folder on Windows: listed with FindFirstFileExW, each file's index
// asked of the file itself, and written through a temporary that MoveFileExW moves over the
// name (or, for a new file, onto a name nothing has).
#include "system/folder_files.h"

#include <algorithm>

#include <windows.h>

#include "system/file_messages.h"
#include "system/windows/file_holders_windows.h"
#include "system/windows/file_system_windows.h"

namespace {

// Lists a shared folder and adds, replaces or removes files in it. The writing functions differ
// only in what they pass to moveInto, which has writeTemporary put the bytes in a temporary beside
// the target and then moves that over the name, so readers meet the old contents or the new, not a
// half-written file. Until the move succeeds, a HeldTemporary owns the temporary and removes it on
// the way out. Failures to write or remove are noted for lastFileError, while a failed listing
// carries its reason in its own result.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Adds a separator only where one is missing: "C:\data" and "a.txt" give "C:\data\a.txt",
// "C:/data/" gives "C:/data/a.txt". An empty folder leaves the bare name, which is relative to the
// current directory.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') {
        return folder + name;
    }
    return folder + "\\" + name;
}

// Takes the error as an argument because the calls made since the failure may have replaced the
// thread's last error.
FolderListing folderNotRead(FolderState state, DWORD error) {
    FolderListing listing;
    listing.state = state;
    listing.reason = windowsErrorText(error);
    return listing;
}

// Tries a real open, since attributes do not tell whether access is granted or another program
// denies sharing. The file type check turns away devices and pipes.
bool mayBeRead(const std::wstring& path) {
    const HeldHandle file(::CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.isOpen() && ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

// The temporary with `bytes`, forced to disk and closed; the identity of what was written.
// Empty holder, the reason noted, when any step failed.
HeldTemporary writeTemporary(const std::string& folder, const std::string& name,
                             std::string_view bytes, FileIdentity& written) {
    // The temporary lies in the target's own folder, so the later move is a rename within one
    // volume; MoveFileExW is not given the flag that would let it copy across volumes.
    const std::string path = inFolder(folder, folderTemporaryName(name));
    const std::wstring wide = widePath(path);
    // Share mode 0 keeps others from opening the file while it is half written, and CREATE_NEW
    // fails rather than overwrite a temporary already under that name.
    HeldHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (wide.empty() || !file.isOpen()) {
        noteWindowsError(path);
        return {};
    }
    HeldTemporary temporary(wide);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    bool done = true;
    while (done && left > 0) {
        // WriteFile takes a 32-bit count, so large contents go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls. Empty contents skip the loop and leave an empty file.
        const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        // A call that succeeds but writes nothing also ends the loop, which would otherwise never
        // finish.
        done = ::WriteFile(file.get(), data, asked, &put, nullptr) && put > 0;
        data += put;
        left -= put;
    }
    // Flushed before the move, so that the target's name does not come to stand for contents still
    // only in the cache.
    done = done && ::FlushFileBuffers(file.get());
    const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    // The close comes first on both paths, because the temporary's holder cannot delete a file
    // still open without sharing. An earlier write error is put back afterwards, as the close may
    // have replaced it; otherwise the close's own error is noted.
    if (!file.close() || !done) {
        if (!done) {
            ::SetLastError(error);
        }
        noteWindowsError(path);
        return {};
    }
    written = identityOf(path);
    if (!written.exists) {
        noteWindowsError(path);
        return {};
    }
    return temporary;
}

FolderWrite moveInto(const std::string& folder, const std::string& name, std::string_view bytes,
                     DWORD flags, const FileIdentity* expected = nullptr) {
    const std::string target = inFolder(folder, name);
    FolderWrite write;
    HeldTemporary temporary = writeTemporary(folder, name, bytes, write.written);
    if (temporary.path().empty()) {
        return {};
    }
    // Compared only after the temporary is written and flushed, so a change to the target during
    // that slow part is still noticed. A null `expected` skips the comparison.
    if (expected != nullptr && !(identityOf(target) == *expected)) {
        write.outcome = FolderWrite::ChangedMeanwhile;
        return write;  // the temporary goes with its holder
    }
    if (!::MoveFileExW(temporary.path().c_str(), widePath(target).c_str(),
                       flags | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        // Without the replace flag a taken name is an expected answer, reported as its own outcome
        // with no error noted.
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 &&
            (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            write.outcome = FolderWrite::AlreadyThere;
            return write;  // the temporary goes with its holder
        }
        noteWindowsError(target);
        return {};
    }
    // The temporary's name no longer stands for this file; without this the holder would delete
    // whatever had that name by then.
    temporary.kept();
    write.outcome = FolderWrite::Written;
    return write;
}

}  // namespace

FolderListing listFolder(const std::string& folder) {
    const std::wstring wideFolder = widePath(folder);
    // An empty folder has to stop here: its pattern would be a bare "*", which lists the current
    // directory.
    if (wideFolder.empty()) {
        return folderNotRead(FolderState::Unreadable, ERROR_INVALID_NAME);
    }
    const std::wstring pattern = widePath(inFolder(folder, "*"));
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Gone needs both a not-found error and a folder whose attributes cannot be had either;
        // anything else counts as Unreadable. The error was saved first because this second query
        // can replace it.
        const bool gone = (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) &&
                          ::GetFileAttributesW(wideFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
        return folderNotRead(gone ? FolderState::Gone : FolderState::Unreadable, error);
    }
    FolderListing listing;
    do {
        const std::wstring wideName = found.cFileName;
        if (wideName == L"." || wideName == L"..") {
            // In a do-while loop, continue still runs the condition, so the search moves on to the
            // next entry.
            continue;
        }
        const std::string name = utf8Path(wideName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            listing.folders.push_back(name);
            continue;
        }
        FolderFile file;
        file.name = name;
        const std::string path = inFolder(folder, name);
        file.identity = identityOf(path);
        file.readable = mayBeRead(widePath(path));
        listing.files.push_back(std::move(file));
    } while (::FindNextFileW(search, &found));
    // Read before FindClose can replace it. Only ERROR_NO_MORE_FILES is a normal end; after any
    // other error the partial list is dropped, so that files not reached are not taken for
    // missing.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        return folderNotRead(FolderState::Unreadable, error);
    }
    // The search's order depends on the file system. Sorting by bytes gives a fixed one, with
    // "B.txt" before "a.txt".
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

// For "a.txt" in process 4120 this gives ".a.txt.4120.tmp". The process id keeps programs on one
// machine apart, but two writes of the same name within a process share it.
std::string folderTemporaryName(const std::string& name) {
    return "." + name + "." + std::to_string(::GetCurrentProcessId()) + ".tmp";
}

// Also succeeds when nothing has the name yet.
FolderWrite replaceFolderFile(const std::string& folder, const std::string& name,
                              std::string_view bytes) {
    return moveInto(folder, name, bytes, MOVEFILE_REPLACE_EXISTING);
}

FolderWrite replaceFolderFileIfStill(const std::string& folder, const std::string& name,
                                     std::string_view bytes, const FileIdentity& expected) {
    return moveInto(folder, name, bytes, MOVEFILE_REPLACE_EXISTING, &expected);
}

// With no replace flag the move itself refuses a taken name, so no separate check beforehand is
// needed.
FolderWrite addFolderFile(const std::string& folder, const std::string& name,
                          std::string_view bytes) {
    return moveInto(folder, name, bytes, 0);
}

// Each file is moved into place with MOVEFILE_WRITE_THROUGH, which returns once the move is
// on disk, so one after another is as durable as all at once.
std::vector<FolderWrite> addFolderFiles(const std::string& folder,
                                        const std::vector<NewFolderFile>& files) {
    std::vector<FolderWrite> writes;
    writes.reserve(files.size());
    for (const NewFolderFile& file : files) {
        // A failure does not stop the rest, and writes[i] belongs to files[i].
        writes.push_back(addFolderFile(folder, file.name, file.bytes));
        if (writes.back().outcome == FolderWrite::Failed) {
            // Copied at once, before a later file's failure can be noted in its place.
            writes.back().reason = lastFileError().reason;
        }
    }
    return writes;
}

bool removeFolderFile(const std::string& folder, const std::string& name) {
    const std::string target = inFolder(folder, name);
    if (::DeleteFileW(widePath(target).c_str())) {
        return true;
    }
    const DWORD error = ::GetLastError();
    // A file already gone counts as removed; a missing folder gives a different error and is noted
    // as a failure.
    return error == ERROR_FILE_NOT_FOUND || noteWindowsError(target);
}
