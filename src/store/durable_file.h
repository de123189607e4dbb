// Reading and replacing whole files without ever leaving a torn one behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What tells one version of a file from another: which file it is, its size and when it was
// last written.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, after symbolic links.
FileIdentity identityOf(const std::string& path);

// An advisory lock on the changes of the file at `path`, held while the object lives: shared
// by readers, exclusive for the one writer. It is taken on the directory that holds the file
// (after symbolic links), so no file is added beside it and nobody is denied access to the
// file itself; where the directory cannot be opened, on the file. Programs that do not ask
// for it are not held up.
class FileChangeLock {
  public:
    FileChangeLock(const std::string& path, bool exclusive);
    ~FileChangeLock();
    FileChangeLock(const FileChangeLock&) = delete;
    FileChangeLock& operator=(const FileChangeLock&) = delete;

  private:
    std::intptr_t handle_;
};

// Reads the whole file; `identity`, when given, is set to the identity of what was read.
// False when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes, FileIdentity* identity = nullptr);

// Replaces the file at `path` with `bytes`: written to a temporary file of this process's in
// the same directory, forced to disk, renamed over the file, and the directory forced to
// disk. A symbolic link at `path` keeps pointing at the replaced file; the file keeps its
// permission bits. On failure the old file is untouched, no temporary is left, and the
// result is false. Termination signals wait until the replacement is done. The caller holds
// the exclusive FileChangeLock: temporaries of the file that other runs left are removed.
bool replaceFileDurably(const std::string& path, const std::string& bytes);

// The same, with the bytes handed over piece by piece: `content` passes each piece to the
// sink it is given and stops with false as soon as the sink gives false.
using ByteSink = std::function<bool(std::string_view)>;
using ContentWriter = std::function<bool(const ByteSink&)>;
bool replaceFileDurably(const std::string& path, const ContentWriter& content);

// Name of the temporary file this process keeps beside a file while it replaces it: the
// file's name after a dot, ".saving", and the process number.
std::string temporaryNameFor(const std::string& path);
