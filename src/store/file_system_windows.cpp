// The store's file-system facts on Windows.
#include "store/file_system_windows.h"

#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <iostream>

#include "store/file_system.h"

// Converts in two calls, one to measure and one to fill. An empty path and bytes that are not
// valid UTF-8 both give an empty string, which CreateFileW then refuses to open.
std::wstring widePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // The size is passed explicitly, so the length counts no terminating zero and the string ends
    // up holding exactly the path.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                             static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), length);
    return wide;
}

// The way back from widePath, measured and filled alike; an unpaired surrogate makes the whole
// result empty instead of being replaced.
std::string utf8Path(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    const int length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(),
                              static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// True only when the file can be opened for reading: one that denies access counts as absent, and
// so does a directory, which needs a flag not given here.
bool fileExists(const std::string& path) {
    // Opened the way the contacts are read, denying nobody anything.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

void createEmptyFile(const std::string& path) {
    // CREATE_NEW: whatever already has the name, it is never emptied.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
    }
}

// The buffer starts at MAX_PATH, 260 characters, and doubles while the directory does not fit:
// 520, 1040 and so on to 33280, where the limit below ends the tries.
std::string currentDirectory() {
    std::wstring directory(MAX_PATH, L'\0');
    for (;;) {
        errno = 0;
        if (::_wgetcwd(directory.data(), static_cast<int>(directory.size())) != nullptr) {
            // Cuts off the zeros after the text, which utf8Path would otherwise convert along with
            // it.
            directory.resize(std::wcslen(directory.c_str()));
            return utf8Path(directory);
        }
        if (errno != ERANGE || directory.size() >= 32768) {
            std::cerr << errno;
            return {};
        }
        directory.resize(directory.size() * 2);
    }
}

std::string pathInDirectory(const std::string& directory, const std::string& name) {
    // Also after a drive's root ("C:\"): the doubled separator names the same file.
    return directory + "\\" + name;
}
