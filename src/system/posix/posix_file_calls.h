// The few steps of file handling that the POSIX files of the system library share: paths,
// whole reads and writes through a descriptor, and noting why a call failed. Defined in
// posix_file_calls_posix.cpp; for the system library's POSIX files only.
#pragma once

#include <string>
#include <string_view>

#include "system/durable_file.h"

// The directory part of a path ("." for a bare name) and the name part.
std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);

// Follows symbolic links so that the file they point at is the one written, not the link.
std::string resolveLinks(std::string path);

// Every byte, through short writes and interrupted calls; false on an error (errno set).
bool writeAll(int fd, std::string_view bytes);

// Every byte of the file from its start; false on an error (errno set).
bool readAllFrom(int fd, std::string& bytes);

// The fsync that makes a rename or a removal in `directory` durable.
int syncDirectory(int directory);

// Notes errno's text for `path` as the last file error; gives false, for the failing call
// to return.
bool noteErrno(const std::string& path);

struct stat;

// The identity that `info` tells of its file.
FileIdentity identityOfStat(const struct stat& info);

// The identity of the file open at `fd`, and of the file at `path` after symbolic links;
// not `exists` when it cannot be known.
FileIdentity identityOfOpenFile(int fd);
FileIdentity identityAtPath(const std::string& path);
