/*
 * Changes a process to the other user and keeps copies of programs that this user can run. A
 * process calls become() to drop its own rights, and whyNotBecome() turns the result into words;
 * becomeOrExit() joins the two for a child that cannot go on. Copies are made while the process
 * may still read the original, and are shared through one static folder behind a lock.
 */
#include "other_user.h"

#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace other_user {

namespace {

// Set by CTest on every test not labelled `other-user`.
constexpr const char* NOT_LABELLED = "CONTACTBOOK_TEST_KEEPS_ITS_USER";

// The folder of this process's copies. Removed by the process that made it alone: a child
// forked after it was made may end through exit() and run this destructor too.
struct CopyFolder {
    // Held for the whole of reachableCopy(), so two threads asking for one program get one copy.
    std::mutex lock;
    std::string path;
    pid_t maker = 0;
    std::map<std::string, std::string> copies;  // program -> its copy

    ~CopyFolder() {
        if (!path.empty() && ::getpid() == maker) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

CopyFolder& copyFolder() {
    static CopyFolder folder;
    return folder;
}

[[noreturn]] void cannotCopy(const std::string& program, const std::string& why) {
    throw std::runtime_error("cannot give user " + std::string(NAME) + " a copy of " + program +
                             " to run: " + why);
}

}  // namespace

bool possible() {
    return ::geteuid() == 0;
}

int become() {
    if (::getenv(NOT_LABELLED) != nullptr) {
        return EPERM;
    }
    // The user goes last: once setuid() has given up root, the process could no longer change its
    // groups. The chain stops at the first failure, so errno is that call's.
    if (::setgroups(0, nullptr) != 0 || ::setgid(GROUP) != 0 || ::setuid(USER) != 0) {
        return errno;
    }
    return 0;
}

std::string whyNotBecome(int error) {
    // Looked at before the error, since EPERM alone could also come from the system calls.
    if (::getenv(NOT_LABELLED) != nullptr) {
        return "this test changes user but is not labelled other-user: name it in "
               "tests/CMakeLists.txt or tests/e2e/CMakeLists.txt";
    }
    return std::string("cannot become user ") + NAME + ": " + std::strerror(error);
}

void becomeOrExit() {
    const int error = become();
    if (error != 0) {
        const std::string message = whyNotBecome(error) + "\n";
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, message.data(), message.size());
        ::_exit(125);
    }
}

std::string reachableCopy(const std::string& program) {
    CopyFolder& folder = copyFolder();
    const std::lock_guard<std::mutex> hold(folder.lock);
    if (const auto found = folder.copies.find(program); found != folder.copies.end()) {
        return found->second;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    if (folder.path.empty()) {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/contactbook-other-user-XXXXXX";
        // mkdtemp() writes the name it chose over the X's, so the pattern must be a writable
        // string and afterwards holds the folder's real path.
        if (::mkdtemp(pattern.data()) == nullptr) {
            cannotCopy(program, "mkdtemp " + pattern + ": " + std::strerror(errno));
        }
        folder.path = pattern;
        folder.maker = ::getpid();
        // Entered by every user, listed by none but its owner.
        fs::permissions(folder.path,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                        error);
        if (error) {
            cannotCopy(program, folder.path + ": " + error.message());
        }
    }
    // A folder for each copy, so that programs of the same name keep their names.
    const fs::path copyDirectory = fs::path(folder.path) / std::to_string(folder.copies.size());
    // The count of finished copies names the directory: /a/tool becomes 0/tool, then /b/tool
    // becomes 1/tool.
    const fs::path copy = copyDirectory / fs::path(program).filename();
    const fs::perms everyoneMayRun = fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec;
    fs::create_directory(copyDirectory, error);
    if (!error) {
        // Set explicitly because the umask may have cut the mode the directory was created with.
        fs::permissions(copyDirectory, everyoneMayRun, error);
    }
    if (!error) {
        fs::copy_file(program, copy, error);
    }
    if (!error) {
        // An original with mode 0700 would otherwise leave a copy the other user cannot run.
        fs::permissions(copy, everyoneMayRun, error);
    }
    if (error) {
        cannotCopy(program, copy.string() + ": " + error.message());
    }
    // Recorded only after every step succeeded, so a half-made copy is never handed out by a later
    // call.
    folder.copies.emplace(program, copy.string());
    return copy.string();
}

}  // namespace other_user
