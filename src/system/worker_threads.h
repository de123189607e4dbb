// Work done side by side: a few tasks, each on a thread of its own, waited for in turn.
// Used where one large input can be cut into parts that do not need each other, such as
// the cards of a large vCard file.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// How many threads the processors this program may use can run at once: 1 at the least.
std::size_t processorsAvailable();

// A thread as the platform keeps it; ending the handle waits for the thread to end.
struct RunningThread;
struct RunningThreadEnd {
    void operator()(RunningThread* thread) const noexcept;
};
using ThreadHandle = std::unique_ptr<RunningThread, RunningThreadEnd>;
// Starts a thread that runs `body`; none when the system refuses one.
ThreadHandle startThread(std::function<void()> body);

// Runs task(0) ... task(count - 1) side by side. A task that no thread could be started for
// is run by the calling thread, in waitFor, so every task runs whatever the system gives.
// The tasks must not call exit(): the threads are waited for before anything else ends.
class TaskThreads {
  public:
    TaskThreads(std::size_t count, std::function<void(std::size_t)> task);
    // Waits for every task still running; what one threw then is dropped.
    ~TaskThreads() = default;
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // Returns once task `index` has ended, throwing again what it threw (std::bad_alloc,
    // say). Each index is waited for once.
    void waitFor(std::size_t index);

  private:
    struct Slot {
        std::exception_ptr thrown;  // written by the task's thread before it ends
        ThreadHandle thread;        // none when the task is to run here
    };
    void run(std::size_t index) noexcept;

    std::function<void(std::size_t)> task_;
    // Declared last, so that the threads are waited for before the task goes.
    std::vector<Slot> slots_;
};

// task(0) ... task(count - 1) side by side, as TaskThreads runs them, returning once every
// one has ended; what the first of them (by index) threw is thrown again.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& task);
