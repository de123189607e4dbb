// The contacts file "Contacts.txt" in the working directory: read once at start-up,
// rewritten whole after every change.
#pragma once

#include <string>
#include <vector>

#include "store/contact.h"

inline constexpr const char* CONTACTS_FILE_NAME = "Contacts.txt";

// Printed on standard error, before the program ends with status 1, when the contacts file
// cannot be read or saved.
inline constexpr const char* FILE_ERROR_MESSAGE = "File could not be opened";
inline constexpr int FILE_ERROR_EXIT_STATUS = 1;

// Fills `contacts` from the file in the working directory, creating it empty when it does
// not exist. When the file cannot be read: the message, and the process ends.
void loadContacts();

// Sorts `contacts` and replaces the file with them. The old file stays whole until the new
// one is safely on disk. When that fails: the message, and the process ends.
void saveContacts();

// Whether the path can be opened for reading.
bool fileExists(const std::string& path);

// Creates the file with no content when nothing exists at the path; never empties a file.
void createEmptyFile(const std::string& path);

// The working directory. When it cannot be read, the error number goes to standard error
// and the result is empty.
std::string currentDirectory();

// The path loadContacts reads: the working directory, "/", and the file name; the bare
// file name when the working directory is unknown.
std::string contactsFilePath();
