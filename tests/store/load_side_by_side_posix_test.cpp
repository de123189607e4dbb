// A large file read side by side where the system gives no thread at all (a process limit
// of none for the user, set in a child of the test, dropped to user nobody first when it
// runs as root, whom the limit does not hold): this thread reads every stretch itself, in
// its turn, and the table comes out as one reading in order makes it.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/contact_table.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "store/store_test_support.h"
#include "system/large_memory.h"
#include "system/worker_threads.h"

namespace {

// The child's statuses, so that a failure says which step went wrong.
constexpr int NO_LIMIT = 2;          // the limit could not be set
constexpr int A_THREAD_STARTED = 3;  // the limit did not keep a thread from starting
constexpr int READ_OTHERWISE = 4;    // the contacts or the lines without an id differ

void readWithoutThreads() {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += std::to_string(i + 1) + "|Name" + std::to_string(i) + "|Lee|555\r\n";
        if (i % 97 == 0) {
            bytes += "x|NoId|B|1\r\n";
        }
    }
    ContactTable inOrder;
    std::vector<std::size_t> inOrderWithoutId;
    appendContactsFromFileWith(LargeBytes::copyOf(bytes), inOrder, inOrderWithoutId, 1, 1);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
        std::_Exit(NO_LIMIT);
    }
    if (startThread([] {}) != nullptr) {
        std::_Exit(A_THREAD_STARTED);
    }
    ContactTable read;
    std::vector<std::size_t> withoutId;
    appendContactsFromFileWith(LargeBytes::copyOf(bytes), read, withoutId, 4, 1000);
    if (!(read == inOrder) || withoutId != inOrderWithoutId ||
        read.knownSorted() != inOrder.knownSorted()) {
        std::_Exit(READ_OTHERWISE);
    }
    std::_Exit(0);
}

TEST(LoadSideBySideWithoutThreads, ReadsEveryStretchHere) {
    EXPECT_EXIT(store_test::asUnprivileged(readWithoutThreads), ::testing::ExitedWithCode(0), "");
}

}  // namespace
