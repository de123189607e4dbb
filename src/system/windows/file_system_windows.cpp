// File-system facts on Windows.
#include "system/windows/file_system_windows.h"

#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <iostream>

#include "system/file_messages.h"
#include "system/file_system.h"

// Turns paths from UTF-8 to UTF-16 on their way into a system call and back again for results, and
// puts failed calls into words. Text that cannot be converted comes out empty, so callers either
// test for that or let the system call refuse the empty name. Failures go through
// noteWindowsError, which reads the thread's last error itself and so has to run before another
// system call replaces it.
std::wstring widePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // The first call only measures, the second fills. Because the size is passed, no terminator is
    // counted: "é.txt" is 6 bytes and gives 5 units.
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

std::string utf8Path(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    // WC_ERR_INVALID_CHARS makes a lone surrogate fail with length 0 instead of turning into a
    // replacement character, which would name a different file.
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

// Judged by opening for reading, so a folder, or a file this user may not read, gives false.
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

bool createEmptyFile(const std::string& path) {
    // CREATE_NEW: whatever already has the name, it is never emptied.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Losing a race to another creator ends here too and counts as success, since the file is
        // then there.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return true;  // something is there already
        }
        return noteWindowsError(path);
    }
    ::CloseHandle(file);
    return true;
}

std::string currentDirectory() {
    std::wstring directory(MAX_PATH, L'\0');
    for (;;) {
        errno = 0;
        if (::_wgetcwd(directory.data(), static_cast<int>(directory.size())) != nullptr) {
            directory.resize(std::wcslen(directory.c_str()));
            return utf8Path(directory);
        }
        // ERANGE means the buffer was too small. It doubles from 260 up to 33280, the first size
        // past the limit, and then gives up.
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

std::string absolutePath(const std::string& path) {
    const std::wstring wide = widePath(path);
    // With no buffer the length includes the terminator, while the second call's result leaves it
    // out: for "C:\a.txt" that is 9, then 8.
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (wide.empty() || length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    // A result not below the length means the full path grew between the calls, as when the
    // current directory changed; the path is then given back as it came.
    if (written == 0 || written >= length) {
        return path;
    }
    full.resize(written);
    return utf8Path(full);
}

std::string windowsErrorText(unsigned long error) {
    // FormatMessageW allocates the buffer and stores its address here, hence the cast; it has to
    // be released with LocalFree once copied.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // The system's texts end with a full stop and a line end; the message line gives them
    // without.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' ')) {
        message.pop_back();
    }
    // "Access is denied.\r\n" becomes "Access is denied"; a code without a text, say 99999,
    // becomes "error 99999".
    return message.empty() ? "error " + std::to_string(error) : utf8Path(message);
}

bool noteWindowsError(const std::string& path) {
    noteFileError(path, windowsErrorText(::GetLastError()));
    return false;
}
