// The few file-system facts the program asks of the platform.
#pragma once

#include <string>

// Whether the path can be opened for reading.
bool fileExists(const std::string& path);

// Creates the file with no content when nothing exists at the path; never empties a file.
// False, with lastFileError() set, when nothing was there and it could not be made.
bool createEmptyFile(const std::string& path);

// The working directory. When it cannot be read, the error number goes to standard error
// and the result is empty.
std::string currentDirectory();

// The path of a file named `name` in `directory`.
std::string pathInDirectory(const std::string& directory, const std::string& name);

// The path made absolute against the working directory (as it stands when that is unknown).
std::string absolutePath(const std::string& path);
