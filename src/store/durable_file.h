// Reading and replacing whole files without ever leaving a torn one behind.
#pragma once

#include <string>

// Reads the whole file. False when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at `path` with `bytes`: written to a temporary file in the same
// directory, forced to disk, renamed over the file, and the directory forced to disk. A
// symbolic link at `path` keeps pointing at the replaced file; the file keeps its
// permission bits. On failure the old file is untouched, no temporary is left, and the
// result is false. Termination signals wait until the replacement is done.
bool replaceFileDurably(const std::string& path, const std::string& bytes);

// Name of the temporary file kept beside a file while it is replaced.
std::string temporaryNameFor(const std::string& path);
