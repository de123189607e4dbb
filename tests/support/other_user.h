// Running part of a test as another user, the unprivileged user and group nobody, for whom
// file modes count as they do for the program's users (root reads and writes every file).
// Only root may change user, so these tests need root; they are labelled `other-user` in
// CTest (tests/other_user_tests.cmake), and a test that changes user without that label
// fails under CTest, so that running the label runs every one of them.
#pragma once

#include <sys/types.h>

#include <string>

namespace other_user {

inline constexpr uid_t USER = 65534;
inline constexpr gid_t GROUP = 65534;
inline constexpr const char* NAME = "nobody";

// Whether this process may make a process of the other user: it runs as root.
bool possible();

// Drops this process to the other user, with no supplementary groups. For a child after
// fork: only async-signal-safe calls. 0 when done, else the errno of the call that failed;
// EPERM too when the test is not labelled `other-user`.
int become();

// Why become() failed with `error`: the reason, or the missing label.
std::string whyNotBecome(int error);

// Drops this process to the other user, or writes why it cannot to standard error and ends
// with status 125: for the child of a death test, whose output the test shows.
void becomeOrExit();

// A path by which the other user may run `program`, which may lie where that user cannot
// go (a checkout in a directory only its owner may enter): a copy in a folder of this
// process's own that every user may enter, made at the first call for that program and
// removed when the process ends. Throws std::runtime_error saying why it cannot be made.
std::string reachableCopy(const std::string& program);

}  // namespace other_user
