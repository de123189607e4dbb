// What a reader asks about a path, on Windows.
#include <windows.h>

#include "system/path_facts.h"
#include "system/windows/file_system_windows.h"

bool nothingAtPath(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
        return false;  // not UTF-8: no file can be asked about, so none passes for missing
    }
    if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string whyUnreadable(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
        return "its name is not UTF-8";
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "it cannot be found";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "it is a directory";
    }
    return "it could not be read";
}
