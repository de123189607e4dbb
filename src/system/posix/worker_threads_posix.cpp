#include <sched.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "system/worker_threads.h"

struct RunningThread {
    std::thread thread;
};

void RunningThreadEnd::operator()(RunningThread* running) const noexcept {
    running->thread.join();
    delete running;
}

ThreadHandle startThread(std::function<void()> body) {
    try {
        return ThreadHandle(new RunningThread{std::thread(std::move(body))});
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: the caller runs the work itself
    }
}

std::size_t processorsAvailable() {
    // The processors this process may run on (a container or taskset may allow fewer than
    // the machine has), else those online.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}
