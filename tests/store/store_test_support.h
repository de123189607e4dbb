// Helpers for the store's tests on POSIX: a fresh working directory per test and running a
// helper program with its output caught; the portable helpers are in store_test_values.h.
#pragma once

#include "child_process.h"
#include "other_user.h"
#include "required_tests.h"
#include "store_test_values.h"
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/contact.h"
#include "system/save_journal.h"

#if defined(__SANITIZE_ADDRESS__)
#define STORE_TESTS_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORE_TESTS_WITH_ASAN 1
#endif
#endif
#ifndef STORE_TESTS_WITH_ASAN
#define STORE_TESTS_WITH_ASAN 0
#endif

namespace store_test {

inline bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The name the journal of the file at `path` has in the directory that every user's
// journals share: "journal-DEVICE-INODE"; empty when there is no file.
inline std::string sharedJournalName(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return "journal-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
}

inline std::string sharedJournalPath(const std::string& path) {
    return std::string(SHARED_JOURNAL_DIRECTORY) + "/" + sharedJournalName(path);
}

// Makes the shared directory, open to all, as the first save that needs it would.
inline void makeSharedJournalDirectory() {
    if (::mkdir(SHARED_JOURNAL_DIRECTORY, 0700) == 0) {
        ::chmod(SHARED_JOURNAL_DIRECTORY, 0777);
    }
}

// What the shared directory holds of the journals of the file at `path`: the journal, and
// those set aside under names of their own.
inline std::vector<std::string> sharedJournalsOf(const std::string& path) {
    std::vector<std::string> found;
    const std::string name = sharedJournalName(path);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(SHARED_JOURNAL_DIRECTORY, error);
         !name.empty() && !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry == name || entry.rfind(name + ".", 0) == 0) {
            found.push_back(entry);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Each test runs in a fresh temporary directory, which is its working directory while it
// runs, over the state of a freshly started program; the previous working directory comes
// back and the directory is removed afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char* previous = ::getcwd(nullptr, 0);
        ASSERT_NE(previous, nullptr);
        previousDirectory_ = previous;
        std::free(previous);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/store_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        directory_ = pattern;
        // The user's state directory, where earlier releases kept the journal of a save that
        // wrote the file in place when the file's directory refused it: one of the test's
        // own, open to the unprivileged user a test may drop to.
        stateDirectory_ = directory_ + "-state";
        ASSERT_EQ(::mkdir(stateDirectory_.c_str(), 0777), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(stateDirectory_.c_str(), 0777), 0);
        ::setenv("XDG_STATE_HOME", stateDirectory_.c_str(), 1);
        ASSERT_EQ(::chdir(directory_.c_str()), 0) << std::strerror(errno);
        resetProgramState();
    }

    void TearDown() override {
        resetProgramState();
        if (!previousDirectory_.empty()) {
            EXPECT_EQ(::chdir(previousDirectory_.c_str()), 0);
        }
        if (!directory_.empty()) {
            // Journals a failed test left of its files go with them, so that a later file
            // given the same inode does not meet them.
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(directory_, error);
                 !error && it != std::filesystem::recursive_directory_iterator();
                 it.increment(error)) {
                for (const std::string& journal : sharedJournalsOf(it->path().string())) {
                    std::error_code notRemoved;
                    std::filesystem::remove(
                        std::filesystem::path(SHARED_JOURNAL_DIRECTORY) / journal, notRemoved);
                }
            }
            // Give back the write and search bits a test took away, then remove it all.
            std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
            for (auto it = std::filesystem::recursive_directory_iterator(directory_, error);
                 !error && it != std::filesystem::recursive_directory_iterator();
                 it.increment(error)) {
                if (it->is_directory() && !it->is_symlink()) {
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, error);
                }
            }
            std::filesystem::remove_all(directory_, error);
            std::filesystem::remove_all(stateDirectory_, error);
        }
        ::unsetenv("XDG_STATE_HOME");
    }

    // The state directory where earlier releases kept journals.
    const std::string& stateDirectory() const { return stateDirectory_; }

    // The test's directory, as an absolute path.
    const std::string& directory() const { return directory_; }

  private:
    std::string previousDirectory_;
    std::string directory_;
    std::string stateDirectory_;
};

// The result of a program run by runProgram.
struct ProgramResult {
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;      // the exit status, or the signal number
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up in PATH) with the extra environment entries NAME=VALUE, in the
// working directory, with `input` on standard input and then its end, and catches both
// output streams.
inline ProgramResult runProgram(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment = {},
                                const std::string& input = "") {
    proc::Launch launch;
    launch.argv = argv;
    launch.extraEnvironment = environment;
    const proc::Run run = proc::runToEnd(launch, input, std::chrono::minutes(2));
    ProgramResult result;
    if (!run.status) {
        ADD_FAILURE() << argv[0] << " did not end within two minutes";
        return result;
    }
    result.exited = run.status->exited;
    result.status = run.status->exited ? run.status->code : run.status->signal;
    result.out = run.out;
    result.err = run.err;
    return result;
}

// Runs `body` as the other user (other_user.h) when the process runs as root, so that file
// modes are obeyed; meant for the child of a death test.
template <typename Body>
void asUnprivileged(Body body) {
    if (other_user::possible()) {
        other_user::becomeOrExit();
    }
    body();
}

// The full path of a program found in PATH, or empty.
inline std::string findInPath(const std::string& name) {
    return proc::findInPath(name);
}

}  // namespace store_test
