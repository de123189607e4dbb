// Whether a path names nothing, on Windows.
#include <windows.h>

#include "store/book_reading.h"
#include "store/file_system_windows.h"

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
