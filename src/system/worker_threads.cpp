#include "system/worker_threads.h"

#include <utility>

TaskThreads::TaskThreads(std::size_t count, std::function<void(std::size_t)> task)
    : task_(std::move(task)), slots_(count) {
    // Started only once every slot stands, so no thread sees the vector move.
    for (std::size_t i = 0; i < count; ++i) {
        slots_[i].thread = startThread([this, i] { run(i); });
    }
}

void TaskThreads::run(std::size_t index) noexcept {
    try {
        task_(index);
    } catch (...) {
        slots_[index].thrown = std::current_exception();
    }
}

void TaskThreads::waitFor(std::size_t index) {
    Slot& slot = slots_[index];
    if (slot.thread) {
        slot.thread.reset();  // waits for it to end
    } else {
        run(index);
    }
    if (slot.thrown) {
        std::rethrow_exception(std::exchange(slot.thrown, nullptr));
    }
}

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    // The calling thread takes the first task itself, rather than only waiting.
    TaskThreads others(count - 1, [&task](std::size_t index) { task(index + 1); });
    std::exception_ptr thrown;
    try {
        task(0);
    } catch (...) {
        thrown = std::current_exception();
    }
    for (std::size_t index = 0; index + 1 < count; ++index) {
        try {
            others.waitFor(index);
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}
