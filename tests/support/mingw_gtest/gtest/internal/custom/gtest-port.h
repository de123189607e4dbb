// GoogleTest's own place for a build's changes, found before the one it ships with when the
// tests are cross-built with MinGW-w64. Its win32 thread model has no std::mutex nor
// std::condition_variable, which GoogleTest's Notification is made of; GoogleTest's death
// tests need the rest of its Windows threading all the same. Notification serves only
// GoogleTest's own tests, so a flag waited on in a loop does.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
  public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true); }
    void WaitForNotification() {
        while (!notified_.load()) {
        }
    }

  private:
    std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
