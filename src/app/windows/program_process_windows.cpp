// The program's process on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/program_process.h"
#include "system/windows/file_system_windows.h"

namespace {

// The C runtime's own split of the wide command line, the one wmain would be given.
struct WideStartInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, WideStartInfo* startInfo);

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
    int wideCount = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    WideStartInfo startInfo{0};
    std::vector<std::string> arguments;
    if (__wgetmainargs(&wideCount, &wide, &environment, 0, &startInfo) == 0 && wide != nullptr) {
        for (int i = 1; i < wideCount && wide[i] != nullptr; ++i) {
            arguments.push_back(utf8Path(wide[i]));
        }
        return arguments;
    }
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

std::string enterDirectory(const std::string& directory) {
    const std::wstring wide = widePath(directory);
    if (wide.empty() && !directory.empty()) {
        return "the name is not UTF-8";
    }
    errno = 0;
    if (::_wchdir(wide.c_str()) == 0) {
        return {};
    }
    return std::strerror(errno != 0 ? errno : ENOENT);
}

bool prepareCommandOutput() {
    const int fd = ::_fileno(stdout);
    // -1: no handle; -2: no stream stands behind the descriptor at all.
    const intptr_t handle = fd < 0 ? -1 : ::_get_osfhandle(fd);
    if (handle == -1 || handle == -2) {
        return false;
    }
    // The console's file sets this too, as the program starts; the commands do not lean
    // on a file of the console being linked in.
    ::_setmode(fd, _O_BINARY);
    return true;
}

void failWritesPastTheFileSizeLimit() {}

TemporaryFile openUnlinkedTemporaryFile() {
    TemporaryFile temporary;
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) {
        temporary.directory = "the temporary folder";
        temporary.failure = windowsErrorText(::GetLastError());
        return temporary;
    }
    temporary.directory = utf8Path(directory);
    if (temporary.directory.size() > 3 && temporary.directory.back() == '\\') {
        temporary.directory.pop_back();  // without its closing "\", which a root keeps
    }
    wchar_t name[MAX_PATH + 1];
    if (::GetTempFileNameW(directory, L"cb", 0, name) == 0) {
        temporary.failure = windowsErrorText(::GetLastError());
        return temporary;
    }
    // Opened again, alone, to be removed when it is closed, however the program ends.
    const HANDLE handle =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        temporary.failure = windowsErrorText(::GetLastError());
        ::DeleteFileW(name);
        return temporary;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        temporary.failure = std::strerror(errno != 0 ? errno : EMFILE);
        ::CloseHandle(handle);
        return temporary;
    }
    temporary.file = ::_fdopen(fd, "w+b");
    if (temporary.file == nullptr) {
        temporary.failure = std::strerror(errno != 0 ? errno : ENOMEM);
        ::_close(fd);
    }
    return temporary;
}

bool standardOutputIsTerminal() {
    const int fd = ::_fileno(stdout);
    const intptr_t handle = fd < 0 ? -1 : ::_get_osfhandle(fd);
    DWORD mode = 0;
    // A console answers for its mode; a file, a pipe and the null device do not.
    return handle != -1 && handle != -2 &&
           ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

bool readStandardInput(std::string& bytes, std::string& why) {
    const int fd = ::_fileno(stdin);
    if (fd < 0) {
        why = "it is closed";
        return false;
    }
    ::_setmode(fd, _O_BINARY);
    char piece[1 << 16];
    for (;;) {
        errno = 0;
        const int got = ::_read(fd, piece, sizeof piece);
        if (got > 0) {
            bytes.append(piece, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return true;
        } else {
            why = std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
    }
}
