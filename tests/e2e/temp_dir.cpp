/*
 * Gives each test a directory of its own, made by the constructor and removed with its contents by
 * the destructor, and builds and reads back the files in it. Writing and reading join a bare name
 * to the stored directory path and treat the bytes as binary, so line ends survive as written. A
 * failed write throws, while a failed read gives an empty optional.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace e2e {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "contactbook-e2e-XXXXXX");
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer; the
    // finished name is then kept as the path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The calls below report into this variable instead of throwing, since an exception must not
    // leave a destructor.
    std::error_code ignored;
    // A test may have taken permissions away; give them back so that all can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A directory gets its rights back before the iterator's next step goes down into it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void TempDir::writeFile(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush pushes buffered bytes out so that a late write error shows here; a failed open
    // leaves the stream failed too, so one test covers both.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file(name));
    }
}

std::optional<std::string> TempDir::readFile(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string contactLine(long id, std::string_view first, std::string_view last,
                        std::string_view mobile) {
    // contactLine(7, "Ann", "Lee", "555") gives "7|Ann|Lee|555" and CR LF; the fields go in as
    // they are, with no escaping of "|".
    std::string line = std::to_string(id);
    line.append("|").append(first).append("|").append(last).append("|").append(mobile);
    line.append("\r\n");
    return line;
}

std::vector<std::string> filesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != WINDOWS_LOCK_FILE) {
            names.push_back(name);
        }
    }
    // The names come in the order the directory yields them, which is unspecified, so sort them
    // before comparing with a list.
    return names;
}

}  // namespace e2e
