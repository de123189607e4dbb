// A test that cannot run on this machine (no root, a program not installed): skipped where
// the tests are run by hand, a failure where CONTACTBOOK_REQUIRE_ALL_TESTS is set, as CI
// sets it, which runs as root with every package installed.
#pragma once

#include <cstdlib>

#define SKIP_UNLESS_REQUIRED()                                   \
    if (std::getenv("CONTACTBOOK_REQUIRE_ALL_TESTS") != nullptr) \
        FAIL() << "required here: ";                             \
    else                                                         \
        GTEST_SKIP()
