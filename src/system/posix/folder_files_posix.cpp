// The files of a shared folder on POSIX systems: listed through the open folder, so each
// name costs one stat and one access check, and written through a temporary beside the name.
#include "system/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "system/file_messages.h"
#include "system/path_facts.h"
#include "system/posix/file_holders_posix.h"
#include "system/posix/posix_file_calls.h"
#include "system/worker_threads.h"

namespace {

FolderListing folderNotRead(FolderState state, int error) {
    FolderListing listing;
    listing.state = state;
    listing.reason = std::strerror(error);
    return listing;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A write that failed, with the reason noted last.
FolderWrite failedWrite() {
    FolderWrite write;
    write.reason = lastFileError().reason;
    return write;
}

// A mode that leaves the new file as the umask makes it.
constexpr mode_t AS_MADE = static_cast<mode_t>(-1);

// The temporary with `bytes`, with `mode` unless AS_MADE, forced to disk and closed; the
// identity of what was written. Empty holder, the reason noted, when any step failed.
HeldTemporary writeTemporary(const std::string& folder, const std::string& name,
                             std::string_view bytes, mode_t mode, FileIdentity& written) {
    const std::string path = inFolder(folder, folderTemporaryName(name));
    HeldDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               static_cast<mode_t>(0666)));
    if (!file.isOpen()) {
        noteErrno(path);
        return {};
    }
    HeldTemporary temporary(path);
    bool done = (mode == AS_MADE || ::fchmod(file.get(), mode) == 0) &&
                writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    written = identityOfOpenFile(file.get());
    done = done && written.exists;
    const int error = errno;
    if (!file.close() && done) {
        noteErrno(path);
        return {};
    }
    if (!done) {
        errno = error;
        noteErrno(path);
        return {};
    }
    return temporary;
}

// Forces the folder's new or removed names to disk.
bool syncFolder(const std::string& folder) {
    const HeldDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return (directory.isOpen() && syncDirectory(directory.get()) == 0) || noteErrno(folder);
}

// Gives the temporary the name where nothing has it: a hard link, which every POSIX file
// system of note makes; where it makes none (vfat), a rename that may not replace.
int takeFreeName(const std::string& temporary, const std::string& target) {
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
        return errno;
    }
    return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

}  // namespace

FolderListing listFolder(const std::string& folder) {
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        const int error = errno;
        const bool gone = error == ENOENT && nothingAtPath(folder);
        return folderNotRead(gone ? FolderState::Gone : FolderState::Unreadable, error);
    }
    FolderListing listing;
    const int fd = ::dirfd(entries);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr) {
            if (errno != 0) {
                const int error = errno;
                ::closedir(entries);
                return folderNotRead(FolderState::Unreadable, error);
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        FolderFile file;
        file.name = name;
        if (::fstatat(fd, name.c_str(), &info, 0) == 0) {
            if (S_ISDIR(info.st_mode)) {
                listing.folders.push_back(name);
                continue;
            }
            file.identity = identityOfStat(info);
            file.readable =
                S_ISREG(info.st_mode) && ::faccessat(fd, name.c_str(), R_OK, AT_EACCESS) == 0;
        } else {
            file.readable = false;  // a link that leads nowhere, or a file not to be asked
        }
        listing.files.push_back(std::move(file));
    }
    ::closedir(entries);
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

std::string folderTemporaryName(const std::string& name) {
    return "." + name + "." + std::to_string(::getpid()) + ".tmp";
}

namespace {

FolderWrite replaceUnlessChanged(const std::string& folder, const std::string& name,
                                 std::string_view bytes, const FileIdentity* expected) {
    const std::string target = inFolder(folder, name);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : AS_MADE;
    FolderWrite write;
    HeldTemporary temporary = writeTemporary(folder, name, bytes, mode, write.written);
    if (temporary.path().empty()) {
        return {};
    }
    if (expected != nullptr && !(identityOf(target) == *expected)) {
        write.outcome = FolderWrite::ChangedMeanwhile;
        return write;  // the temporary goes with its holder
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        noteErrno(target);
        return {};
    }
    temporary.kept();
    if (!syncFolder(folder)) {
        return {};
    }
    write.outcome = FolderWrite::Written;
    return write;
}

}  // namespace

FolderWrite replaceFolderFile(const std::string& folder, const std::string& name,
                              std::string_view bytes) {
    return replaceUnlessChanged(folder, name, bytes, nullptr);
}

FolderWrite replaceFolderFileIfStill(const std::string& folder, const std::string& name,
                                     std::string_view bytes, const FileIdentity& expected) {
    return replaceUnlessChanged(folder, name, bytes, &expected);
}

FolderWrite addFolderFile(const std::string& folder, const std::string& name,
                          std::string_view bytes) {
    const std::string target = inFolder(folder, name);
    FolderWrite write;
    HeldTemporary temporary = writeTemporary(folder, name, bytes, AS_MADE, write.written);
    if (temporary.path().empty()) {
        return {};
    }
    const int error = takeFreeName(temporary.path(), target);
    if (error == EEXIST) {
        write.outcome = FolderWrite::AlreadyThere;
        return write;  // the temporary goes with its holder
    }
    if (error != 0) {
        errno = error;
        noteErrno(target);
        return {};
    }
    // After a hard link the temporary is a second name of the new file, taken away here;
    // after a rename it is gone already.
    ::unlink(temporary.path().c_str());
    temporary.kept();
    if (!syncFolder(folder)) {
        return {};
    }
    write.outcome = FolderWrite::Written;
    return write;
}

namespace {

// How many new files are open at once, written and waiting to be forced to disk (well
// within the 1,024 descriptors a process is commonly allowed), and how many threads force
// them: a journaling file system commits the fsyncs that wait at the same time in one go, so
// the waits are shared. The threads mostly wait on the disk, so there may be many more of
// them than processors: on ext4, 10,000 new cards took 1.13 s with 64, 1.33 s with 16.
constexpr std::size_t FILES_AT_ONCE = 256;
constexpr std::size_t SYNCING_THREADS = 64;

// One new file on its way: its temporary, open, and the errno of a step that failed.
struct FileUnderWay {
    HeldTemporary temporary;
    HeldDescriptor file;
    int error = 0;
};

// Writes files[first, last) to their temporaries, forces them to disk side by side, and
// gives each its name, noting each outcome in `writes`.
void addFilesAtOnce(const std::string& folder, const std::vector<NewFolderFile>& files,
                    std::size_t first, std::size_t last, std::vector<FolderWrite>& writes) {
    std::vector<FileUnderWay> underWay(last - first);
    for (std::size_t i = first; i < last; ++i) {
        FileUnderWay& file = underWay[i - first];
        const std::string path = inFolder(folder, folderTemporaryName(files[i].name));
        file.file = HeldDescriptor(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.file.isOpen()) {
            file.error = errno;
            continue;
        }
        file.temporary = HeldTemporary(path);
        if (!writeAll(file.file.get(), files[i].bytes)) {
            file.error = errno;
        }
    }
    // Only the fsyncs run on the threads: each touches its own files, and nothing else.
    const std::size_t threads = std::min(SYNCING_THREADS, underWay.size());
    runSideBySide(threads, [&underWay, threads](std::size_t thread) {
        for (std::size_t i = thread; i < underWay.size(); i += threads) {
            FileUnderWay& file = underWay[i];
            if (file.error == 0 && ::fsync(file.file.get()) != 0) {
                file.error = errno;
            }
        }
    });
    for (std::size_t i = first; i < last; ++i) {
        FileUnderWay& file = underWay[i - first];
        FolderWrite& write = writes[i];
        const std::string target = inFolder(folder, files[i].name);
        if (file.error == 0) {
            write.written = identityOfOpenFile(file.file.get());
            if (!write.written.exists) {
                file.error = errno;
            }
        }
        if (file.file.isOpen() && !file.file.close() && file.error == 0) {
            file.error = errno;
        }
        if (file.error != 0) {
            errno = file.error;
            noteErrno(inFolder(folder, folderTemporaryName(files[i].name)));
            write = failedWrite();
            continue;  // the temporary goes with its holder
        }
        const int error = takeFreeName(file.temporary.path(), target);
        if (error == EEXIST) {
            write.outcome = FolderWrite::AlreadyThere;
            continue;  // the temporary goes with its holder
        }
        if (error != 0) {
            errno = error;
            noteErrno(target);
            write = failedWrite();
            continue;
        }
        ::unlink(file.temporary.path().c_str());
        file.temporary.kept();
        write.outcome = FolderWrite::Written;
    }
}

}  // namespace

std::vector<FolderWrite> addFolderFiles(const std::string& folder,
                                        const std::vector<NewFolderFile>& files) {
    std::vector<FolderWrite> writes(files.size());
    for (std::size_t first = 0; first < files.size(); first += FILES_AT_ONCE) {
        addFilesAtOnce(folder, files, first, std::min(files.size(), first + FILES_AT_ONCE), writes);
    }
    const bool anyWritten = std::any_of(writes.begin(), writes.end(), [](const FolderWrite& w) {
        return w.outcome == FolderWrite::Written;
    });
    if (anyWritten && !syncFolder(folder)) {
        // The files are there, but their names may not outlive a crash.
        const FolderWrite failed = failedWrite();
        for (FolderWrite& write : writes) {
            if (write.outcome == FolderWrite::Written) {
                write = failed;
            }
        }
    }
    return writes;
}

bool removeFolderFile(const std::string& folder, const std::string& name) {
    const std::string target = inFolder(folder, name);
    if (::unlink(target.c_str()) != 0) {
        return errno == ENOENT || noteErrno(target);
    }
    return syncFolder(folder);
}
