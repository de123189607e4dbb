/*
 * Runs a callable on a Win32 thread and counts the processors this process may use. startThread
 * keeps the body and the handle in one heap record, reached both by the thread, as its argument,
 * and by the caller's ThreadHandle. Ending that handle waits first, since the thread runs the body
 * inside the record, and only then closes the handle and frees the record.
 */
#include <windows.h>

#include <new>

#include "system/worker_threads.h"

struct RunningThread {
    std::function<void()> body;
    HANDLE handle = nullptr;
};

namespace {

DWORD WINAPI runBody(LPVOID argument) {
    static_cast<RunningThread*>(argument)->body();
    return 0;
}

}  // namespace

void RunningThreadEnd::operator()(RunningThread* running) const noexcept {
    ::WaitForSingleObject(running->handle, INFINITE);
    ::CloseHandle(running->handle);
    delete running;
}

ThreadHandle startThread(std::function<void()> body) {
    RunningThread* const running = new RunningThread{std::move(body)};
    running->handle = ::CreateThread(nullptr, 0, runBody, running, 0, nullptr);
    if (running->handle == nullptr) {
        delete running;
        return nullptr;  // no thread to be had: the caller runs the work itself
    }
    return ThreadHandle(running);
}

std::size_t processorsAvailable() {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) &&
        processMask != 0) {
        std::size_t count = 0;
        // Each step clears the lowest set bit, so the loop runs once per processor: 1011 becomes
        // 1010, 1000, then 0, a count of 3.
        for (; processMask != 0; processMask &= processMask - 1) {
            ++count;
        }
        return count;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}
