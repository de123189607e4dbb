// What the program asks of the platform before it acts on its arguments: the arguments as
// UTF-8, a change of the working directory, standard output made ready for bytes, writes
// past the file size limit made to fail, and a temporary file nobody else can find.
// Given by program_process_posix.cpp or program_process_windows.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The arguments after the program's name, as UTF-8 texts (on Windows taken from the wide
// command line, so a name outside the console's code page arrives whole).
std::vector<std::string> programArguments(int argc, char** argv);

// Makes `directory` the working directory. Empty when that worked, else why it did not.
std::string enterDirectory(const std::string& directory);

// Standard output as the commands write it: bytes as they are (on Windows no CR before a
// LF). A closed standard output is held by the null device, so no file the program opens
// next takes its place; the result is then false, and the command reports it.
bool prepareCommandOutput();

// A write that would grow a file past the size limit (`ulimit -f`) fails with "File too
// large" instead of ending the program (SIGXFSZ on POSIX), so a command takes its failure
// path: its message, EXIT_FAILED, and no temporary or journal left behind. Windows has no such
// limit.
void failWritesPastTheFileSizeLimit();

// A temporary file that no other program can find, open for writing and then reading back:
// made in the temporary directory ($TMPDIR, else /tmp; on Windows the user's temporary
// folder) and unlinked at once (on Windows removed when it is closed). `file` is null when
// it cannot be made, and `failure` says why. `directory` names where it is, for messages.
struct TemporaryFile {
    std::FILE* file = nullptr;
    std::string directory;
    std::string failure;
};
TemporaryFile openUnlinkedTemporaryFile();
// Whether standard output is a terminal (on Windows a console), where the commands show
// texts from files as terminalSafeText gives them, as `ls` shows file names.
bool standardOutputIsTerminal();

// Reads standard input to its end, as bytes (on Windows no CR dropped before a LF). False
// when it cannot be read; `why` then says why.
bool readStandardInput(std::string& bytes, std::string& why);
