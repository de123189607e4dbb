// Reading and replacing whole files without ever leaving a torn one behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reads the whole file. False when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at `path` with `bytes`: written to a temporary file in the same
// directory, forced to disk, renamed over the file, and the directory forced to disk. A
// symbolic link at `path` keeps pointing at the replaced file; the file keeps its
// permission bits. On failure the old file is untouched, no temporary is left, and the
// result is false. Termination signals wait until the replacement is done.
bool replaceFileDurably(const std::string& path, const std::string& bytes);

// The same, with the bytes handed over piece by piece: `content` passes each piece to the
// sink it is given and stops with false as soon as the sink gives false.
using ByteSink = std::function<bool(std::string_view)>;
using ContentWriter = std::function<bool(const ByteSink&)>;
bool replaceFileDurably(const std::string& path, const ContentWriter& content);

// Name of the temporary file kept beside a file while it is replaced.
std::string temporaryNameFor(const std::string& path);
