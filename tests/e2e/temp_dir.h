// The files of a test: a fresh working directory and the lines of a contacts file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;

    // Writes the bytes to the named file, replacing it.
    void writeFile(std::string_view name, std::string_view bytes) const;
    // The file's bytes, or nullopt when it cannot be read.
    std::optional<std::string> readFile(std::string_view name) const;

  private:
    std::string path_;
};

// The contacts file of the working directory.
inline constexpr const char* CONTACTS_FILE = "Contacts.txt";

// The file beside the contacts file that the Windows program takes its lock on, and keeps.
inline constexpr const char* WINDOWS_LOCK_FILE = ".Contacts.txt.lock";

// Names of the files in the directory, but for the Windows program's lock file.
std::vector<std::string> filesIn(const TempDir& dir);

// One line of the contacts file, ended by CR LF.
std::string contactLine(long id, std::string_view first, std::string_view last,
                        std::string_view mobile);

}  // namespace e2e
