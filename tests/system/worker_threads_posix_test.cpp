// Tasks side by side where the system gives no thread at all: a process limit of none for
// the user, set in a child of the test (dropped to user nobody first when it runs as root,
// whom the limit does not hold).
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "store/store_test_support.h"
#include "system/worker_threads.h"

namespace {

// The child's statuses, so that a failure says which step went wrong.
constexpr int NO_LIMIT = 2;          // the limit could not be set
constexpr int A_THREAD_STARTED = 3;  // the limit did not keep a thread from starting
constexpr int NOTHING_THROWN = 4;    // what the last task threw did not come out
constexpr int TASK_RUNS_WRONG = 5;   // a task ran other than once

// Every task runs, on the calling thread, and what the last one alone threw reaches the
// caller, for several counts of tasks.
void runTasksWithoutThreads() {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
        std::_Exit(NO_LIMIT);
    }
    if (startThread([] {}) != nullptr) {
        std::_Exit(A_THREAD_STARTED);
    }
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        std::vector<int> runs(count, 0);
        bool thrown = false;
        try {
            runSideBySide(count, [&runs, count](std::size_t index) {
                ++runs[index];
                if (index + 1 == count) {
                    throw std::runtime_error("the last");
                }
            });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        if (!thrown) {
            std::fprintf(stderr, "%zu tasks: nothing thrown\n", count);
            std::_Exit(NOTHING_THROWN);
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (runs[i] != 1) {
                std::fprintf(stderr, "%zu tasks: task %zu ran %d times\n", count, i, runs[i]);
                std::_Exit(TASK_RUNS_WRONG);
            }
        }
    }
    std::_Exit(0);
}

TEST(TaskThreadsWithoutThreads, RunEveryTaskAndThrowWhatTheLastThrew) {
    EXPECT_EXIT(store_test::asUnprivileged(runTasksWithoutThreads), ::testing::ExitedWithCode(0),
                "");
}

}  // namespace
