// Paths on Windows: the program holds paths as UTF-8 text, the system's file functions take
// UTF-16, so a folder with letters outside ASCII works. Defined in file_system_windows.cpp;
// for the Windows files of every library, which alone may include it.
#pragma once

#include <string>

// The UTF-16 form of a UTF-8 path; empty when the text is not UTF-8, which no file
// function then finds.
std::wstring widePath(const std::string& path);

// The UTF-8 form of a UTF-16 path; empty when it holds a lone half of a surrogate pair.
std::string utf8Path(const std::wstring& path);

// The system's text for a Windows error code, without its closing full stop.
std::string windowsErrorText(unsigned long error);

// Notes the calling thread's last Windows error for `path` (lastFileError); gives false, for
// the failing call to return.
bool noteWindowsError(const std::string& path);
