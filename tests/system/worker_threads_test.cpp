// Tasks run side by side and waited for in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <vector>

#include "system/worker_threads.h"

namespace {

TEST(TaskThreads, RunsEveryTaskOnceSideBySide) {
    constexpr std::size_t COUNT = 6;
    std::vector<std::atomic<int>> runs(COUNT);
    std::atomic<bool> lastStarted{false};
    bool firstSawTheLast = false;
    {
        TaskThreads threads(COUNT, [&](std::size_t index) {
            ++runs[index];
            if (index == COUNT - 1) {
                lastStarted = true;
            }
            if (index == 0) {
                // Runs beside the last task: it starts while this one still waits.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!lastStarted && std::chrono::steady_clock::now() < until) {
                }
                firstSawTheLast = lastStarted;
            }
        });
        for (std::size_t i = 0; i < COUNT; ++i) {
            threads.waitFor(i);
        }
    }
    EXPECT_TRUE(firstSawTheLast);
    for (std::size_t i = 0; i < COUNT; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

TEST(TaskThreads, WaitingForATaskThrowsWhatItThrew) {
    std::atomic<int> ended{0};
    TaskThreads threads(3, [&ended](std::size_t index) {
        ++ended;
        if (index == 1) {
            throw std::bad_alloc();
        }
        if (index == 2) {
            throw std::runtime_error("part two");
        }
    });
    EXPECT_NO_THROW(threads.waitFor(0));
    EXPECT_THROW(threads.waitFor(1), std::bad_alloc);
    EXPECT_THROW(threads.waitFor(2), std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
}

TEST(TaskThreads, TasksNotWaitedForEndBeforeTheirThreadsGo) {
    std::atomic<int> ended{0};
    {
        TaskThreads threads(4, [&ended](std::size_t) { ++ended; });
        threads.waitFor(0);
    }
    EXPECT_EQ(ended.load(), 4);
}

// Every task runs once, the first on the calling thread, and all have ended by the time
// the call returns, also when tasks throw: then what the first by index threw comes out.
TEST(TaskThreads, SideBySideRunsAllAndThrowsTheFirstThrown) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        runSideBySide(count, [&runs](std::size_t index) { ++runs[index]; });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
        }
    }
    std::atomic<int> ended{0};
    const auto throwing = [&ended](std::size_t index) {
        if (index == 3) {
            throw std::runtime_error("three");
        }
        if (index == 2) {
            throw std::bad_alloc();
        }
        ++ended;
    };
    EXPECT_THROW(runSideBySide(5, throwing), std::bad_alloc);
    EXPECT_EQ(ended.load(), 3);
    EXPECT_THROW(runSideBySide(1, [](std::size_t) { throw std::runtime_error("one"); }),
                 std::runtime_error);
}

// What only the last task throws still comes out, once every task has ended, whichever of
// several counts it is the last of.
TEST(TaskThreads, SideBySideThrowsWhatOnlyTheLastThrew) {
    for (const std::size_t count : {std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
        SCOPED_TRACE(count);
        std::atomic<std::size_t> ended{0};
        EXPECT_THROW(runSideBySide(count,
                                   [&ended, count](std::size_t index) {
                                       ++ended;
                                       if (index + 1 == count) {
                                           throw std::runtime_error("the last");
                                       }
                                   }),
                     std::runtime_error);
        EXPECT_EQ(ended.load(), count);
    }
}

TEST(TaskThreads, ProcessorsAreCountedFromOne) {
    EXPECT_GE(processorsAvailable(), 1u);
}

}  // namespace
