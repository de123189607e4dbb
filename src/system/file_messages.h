// What the program tells the user of its files: why the last file operation failed, and the
// notices it collected on the way (a journal set aside).
#pragma once

#include <string>
#include <vector>

// Why the last failing file operation failed: the file's absolute path and the system's own
// text for the error ("Permission denied").
struct FileError {
    std::string path;
    std::string reason;
};
const FileError& lastFileError();
// Notes a failure; a relative `path` is made absolute against the working directory.
void noteFileError(const std::string& path, const std::string& reason);

// The line that names the failing file and the reason: "contactbook: PATH: REASON".
std::string fileErrorLine();

// Notices for the user, each one line, kept until taken; the screens hand the terminal back
// before they are printed.
void addStoreNotice(std::string notice);
std::vector<std::string> takeStoreNotices();
