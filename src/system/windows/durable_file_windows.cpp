// Reading and replacing whole files on Windows. Paths arrive as UTF-8 and are used as
// UTF-16 throughout; the bytes of a file are read and written as they are, with no
// translation of line ends.
#include "system/durable_file.h"

#include <atomic>

#include <windows.h>

#include "system/file_messages.h"
#include "system/windows/file_holders_windows.h"
#include "system/windows/file_system_windows.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the name in a path begins: after the last separator, or after the drive of a path
// like "C:Contacts.txt".
std::size_t nameStartOf(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? 0 : cut + 1;
}

// The same folder, another name: "<folder>\.<name><suffix>".
std::wstring besideAsHidden(const std::wstring& path, const std::wstring& suffix) {
    const std::size_t start = nameStartOf(path);
    return path.substr(0, start) + L"." + path.substr(start) + suffix;
}

// The path of the file a symbolic link or junction at `path` leads to, so that the file is
// replaced and not the link; `path` itself when it is no link. False when it is a link that
// leads nowhere.
bool resolveLinks(std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    const HANDLE file = ::CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                               VOLUME_NAME_DOS);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                             VOLUME_NAME_DOS);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= final.size()) {
        return false;
    }
    final.resize(length);
    path = final;
    return true;
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    // FILETIME counts 100 ns steps from 1601; the identity counts from 1970 as on POSIX.
    constexpr std::int64_t STEPS_PER_SECOND = 10'000'000;
    constexpr std::int64_t STEPS_BEFORE_1970 = 116'444'736'000'000'000;
    const std::int64_t written =
        static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime) -
        STEPS_BEFORE_1970;
    FileIdentity identity;
    identity.exists = true;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modifiedSeconds = floorDivide(written, STEPS_PER_SECOND);
    identity.modifiedNanoseconds = (written - identity.modifiedSeconds * STEPS_PER_SECOND) * 100;
    return identity;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, data, asked, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A save holds this from its first step to its last. Windows runs a console control handler
// (Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down) on a thread of its
// own while the main thread goes on, and the system's last handler ends the process at once:
// without the lock that could fall in the middle of a save and leave its temporary behind
// or the new file not yet forced to disk.
SRWLOCK saveInProgress = SRWLOCK_INIT;

// Registered after the console's handler, so asked before it: that one hands the console
// back and ends the process, as the system's own does where there is none. Taking the lock
// waits for a save under way to finish; it is never given back, so the main thread begins no
// save that the end of the process would cut off. FALSE passes the event on to them.
BOOL WINAPI waitForTheSave(DWORD) {
    ::AcquireSRWLockExclusive(&saveInProgress);
    return FALSE;
}

// Holds off the end of the program while a file is replaced; the handler is registered at
// the first save, so a run that never saves never has it.
class SaveHold {
  public:
    SaveHold() {
        static bool handlerAdded = false;
        if (!handlerAdded) {
            handlerAdded = ::SetConsoleCtrlHandler(waitForTheSave, TRUE) != 0;
        }
        ::AcquireSRWLockExclusive(&saveInProgress);
    }
    ~SaveHold() { ::ReleaseSRWLockExclusive(&saveInProgress); }
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;
};

// The temporaries of the file that other runs began and never finished: they are removed
// (never read) by the one writer that holds the lock.
void removeLeftoverTemporaries(const std::wstring& target) {
    const std::wstring prefix = besideAsHidden(target, L".saving");
    const std::wstring folder = target.substr(0, nameStartOf(target));
    const std::wstring namePrefix = prefix.substr(folder.size());
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // The pattern also matches short 8.3 names; only the long name counts.
        const std::wstring name = found.cFileName;
        if (name.compare(0, namePrefix.size(), namePrefix) == 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::DeleteFileW((folder + name).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Moves the written temporary over the file. Another program that has the file open
// without letting others delete it (a virus scanner, a backup, an editor) holds the move up
// for a moment; the move is tried again for half a second at most.
bool moveOver(const std::wstring& temporary, const std::wstring& target) {
    constexpr int ATTEMPTS = 25;
    constexpr DWORD PAUSE_MS = 20;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                          error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == ATTEMPTS) {
            return false;
        }
        ::Sleep(PAUSE_MS);
    }
}

}  // namespace

FileIdentity identityOf(const std::string& path) {
    // No access asked for: the identity is read even of a file another program holds.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    return known ? identityFrom(info) : FileIdentity{};
}

std::string pathAfterLinks(const std::string& path) {
    std::wstring target = widePath(path);
    if (target.empty() || !resolveLinks(target)) {
        return path;
    }
    return utf8Path(target);
}

FileChangeLock::FileChangeLock(const std::string& path, bool exclusive) {
    // The lock lies on a file of its own beside the contacts file, opened by everyone with
    // full sharing and never removed: a lock on the contacts file itself would stop other
    // programs from reading it. Where the folder lets nobody create it, the lock file may
    // still be there to be read.
    std::wstring target = widePath(path);
    resolveLinks(target);
    const std::wstring lockPath = besideAsHidden(target, L".lock");
    HANDLE file = ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        file = ::CreateFileW(lockPath.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file != INVALID_HANDLE_VALUE) {
        OVERLAPPED whole{};
        ::LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &whole);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileChangeLock::~FileChangeLock() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);  // lets go of the lock
    }
}

namespace {

// Opens the file for reading, shared for reading, writing and deleting, so that the file
// stays open to other programs, a save of another run included, while it is read. Only a
// file on disk is a file of contacts, never a device or a pipe without an end.
// INVALID_HANDLE_VALUE when it is refused (lastFileError says why).
HANDLE openRegularFile(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        noteWindowsError(path);
        return INVALID_HANDLE_VALUE;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        noteFileError(path, "Not a regular file");
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

long long readSome(HANDLE file, char* into, std::size_t room) {
    DWORD got = 0;
    const DWORD asked = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
    return ::ReadFile(file, into, asked, &got, nullptr) ? static_cast<long long>(got) : -1;
}

// Up to `room` bytes from `offset`, fewer only at the end of the file. The offset goes with
// each read, so that reads from several threads through one handle never meet.
long long readSomeAt(HANDLE file, std::uint64_t offset, char* into, std::size_t room) {
    std::size_t filled = 0;
    while (filled < room) {
        const std::uint64_t at = offset + filled;
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = room - filled;
        const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(file, into + filled, asked, &got, &place)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return static_cast<long long>(filled);
}

}  // namespace

bool readWholeFile(const std::string& path, LargeBytes& bytes, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE file = openRegularFile(path, info);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const FileIdentity read = identityFrom(info);
    if (identity != nullptr) {
        *identity = read;
    }
    // Read straight into the result; the file may still grow while it is read.
    LargeBytes bytesRead(static_cast<std::size_t>(read.size) + 1);
    const bool whole = bytesRead.appendAll(
        [file](char* into, std::size_t room) { return readSome(file, into, room); });
    if (!whole) {
        noteWindowsError(path);
        ::CloseHandle(file);
        return false;
    }
    ::CloseHandle(file);
    bytes = std::move(bytesRead);
    return true;
}

bool readFileInPieces(const std::string& path, const PiecesUser& use) {
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE file = openRegularFile(path, info);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The first failure's reason, whichever thread met it.
    std::atomic<DWORD> readError{0};
    const auto noteFailure = [&readError](long long got) {
        DWORD none = 0;
        if (got < 0) {
            const DWORD error = ::GetLastError();
            readError.compare_exchange_strong(none, error != 0 ? error : ERROR_READ_FAULT);
        }
        return got;
    };
    use([file, &noteFailure](char* into,
                             std::size_t room) { return noteFailure(readSome(file, into, room)); },
        [file, &noteFailure](std::uint64_t offset, char* into, std::size_t room) {
            return noteFailure(readSomeAt(file, offset, into, room));
        },
        identityFrom(info).size);
    ::CloseHandle(file);
    if (readError.load() != 0) {
        ::SetLastError(readError.load());
        return noteWindowsError(path);
    }
    return true;
}

std::string temporaryNameFor(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    return path.substr(0, start) + "." + path.substr(start) + ".saving." +
           std::to_string(::GetCurrentProcessId());
}

namespace {

// A replacement as chosen before a byte of it is written: the file it replaces, after
// links, and the temporary, open for writing; none when the file is refused.
struct Chosen {
    std::wstring target;
    HeldTemporary temporary;
    HeldHandle file;
    bool ready() const { return file.isOpen(); }
};

// Chooses the replacement of the file at `path`: refused (the reason noted) for a path that
// is not UTF-8, a link that leads nowhere, a directory, a device or a file marked
// read-only; else the temporary, with the marks the user can see and set on the file.
Chosen chooseReplacement(const std::string& path) {
    Chosen chosen;
    chosen.target = widePath(path);
    if (chosen.target.empty()) {
        noteFileError(path, "The path is not valid UTF-8");
        return {};
    }
    if (!resolveLinks(chosen.target)) {
        noteWindowsError(path);
        return {};
    }
    const std::wstring& target = chosen.target;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        noteWindowsError(utf8Path(target));
        return {};  // nothing known about what is there
    }
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        noteFileError(utf8Path(target), "Not a regular file");
        return {};  // not a contacts file: left as it is
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        noteFileError(utf8Path(target), windowsErrorText(ERROR_ACCESS_DENIED));
        return {};  // a file marked read-only is not replaced either
    }
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD newAttributes =
        exists && (attributes & KEPT) != 0 ? (attributes & KEPT) : FILE_ATTRIBUTE_NORMAL;

    // Temporaries that killed runs left behind are taken away here, so they never pile up.
    removeLeftoverTemporaries(target);
    const std::wstring temporary =
        besideAsHidden(target, L".saving." + std::to_wstring(::GetCurrentProcessId()));
    chosen.file = HeldHandle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           newAttributes, nullptr));
    if (!chosen.file.isOpen()) {
        noteWindowsError(utf8Path(temporary));
        return {};
    }
    chosen.temporary = HeldTemporary(temporary);
    return chosen;
}

// Writes the content to the chosen temporary, forces it to disk and closes it; `written` is
// what was written, known from its handle. False, the reason noted, when any of it failed.
bool writeTemporary(Chosen& chosen, const ContentWriter& content, FileIdentity& written) {
    const HANDLE file = chosen.file.get();
    bool done = content([file](std::string_view piece) { return writeAll(file, piece); });
    done = done && ::FlushFileBuffers(file);
    // The identity the next save compares with is the written file's own, taken before it
    // takes the file's place: a change another program makes right after the move must
    // never be taken for this one.
    BY_HANDLE_FILE_INFORMATION info{};
    done = done && ::GetFileInformationByHandle(file, &info);
    DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    if (!chosen.file.close() && done) {
        done = false;
        error = ::GetLastError();
    }
    if (!done) {
        noteFileError(utf8Path(chosen.temporary.path()), windowsErrorText(error));
        return false;
    }
    written = identityFrom(info);
    return true;
}

// Moves the written temporary over the file; the move is written through.
Replacement moveIntoPlace(Chosen& chosen, const FileIdentity& written) {
    if (!moveOver(chosen.temporary.path(), chosen.target)) {
        const DWORD error = ::GetLastError();
        noteFileError(utf8Path(chosen.target), windowsErrorText(error));
        return {};
    }
    chosen.temporary.kept();
    Replacement done;
    done.written = written;
    done.inPlace = true;
    done.durable = true;
    done.timeMayHideLaterWrites = fileClockMayRepeat(done.written);
    return done;
}

}  // namespace

// Choose, write, replace: what was opened or made on the way goes on every path, an
// exception while the content is made included (the old file stays, the temporary goes).
// Every file is replaced, whatever `Replacing` asks: Windows never writes one in place.
Replacement replaceFileDurably(const std::string& path, const ContentWriter& content, Replacing) {
    const SaveHold hold;
    Chosen chosen = chooseReplacement(path);
    FileIdentity written;
    if (!chosen.ready() || !writeTemporary(chosen, content, written)) {
        return {};
    }
    return moveIntoPlace(chosen, written);
}

Replacement replaceFileDurablyLike(const std::string& path, const std::string&,
                                   const ContentWriter& content) {
    return replaceFileDurably(path, content, Replacing::AlwaysByRename);
}

Replacement replaceFileDurably(const std::string& path, const std::string& bytes) {
    return replaceFileDurably(path, [&bytes](const ByteSink& write) { return write(bytes); });
}

bool fileClockMayRepeat(const FileIdentity& written) {
    // The system clock that stamps files moves in steps of its tick, about 16 ms; FAT keeps
    // two seconds.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t steps =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                  now.dwLowDateTime) -
        116444736000000000LL;  // from 1601 to 1970, in 100 ns steps
    constexpr std::int64_t NANOSECONDS = 1000000000;
    const std::int64_t nowAt = steps * 100;
    const std::int64_t writtenAt =
        written.modifiedSeconds * NANOSECONDS + written.modifiedNanoseconds;
    const std::int64_t step = written.modifiedNanoseconds == 0 ? 2 * NANOSECONDS : 40000000;
    return nowAt < writtenAt + step;
}

bool fileHolds(const std::string& path, const ContentWriter& content) {
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string buffer;
    const auto readInto = [file](char* into, std::size_t size) -> long long {
        DWORD got = 0;
        const DWORD asked = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        return ::ReadFile(file, into, asked, &got, nullptr) ? static_cast<long long>(got) : -1;
    };
    bool same = content([&](std::string_view piece) {
        while (!piece.empty()) {
            buffer.resize(piece.size() > (1u << 20) ? (1u << 20) : piece.size());
            const long long got = readInto(buffer.data(), buffer.size());
            if (got <= 0 || buffer.compare(0, static_cast<std::size_t>(got), piece.data(),
                                           static_cast<std::size_t>(got)) != 0) {
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(got));
        }
        return true;
    });
    char extra = 0;
    same = same && readInto(&extra, 1) == 0;
    ::CloseHandle(file);
    return same;
}
