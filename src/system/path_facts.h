// What a reader asks about a path before and after it tries a file there: whether anything
// is there at all, and why what is there cannot be read. Given by the platform's file
// (path_facts_posix.cpp, path_facts_windows.cpp).
#pragma once

#include <string>

// Why what is at the path cannot be read as a regular file, in a few words ("it is a
// directory", the system's reason for a refused open).
std::string whyUnreadable(const std::string& path);

// Whether nothing at all is at the path, not even a dangling symbolic link; false where
// the system cannot tell (a folder that may not be searched), so that a file there fails to
// be read rather than passing for a missing one.
bool nothingAtPath(const std::string& path);
