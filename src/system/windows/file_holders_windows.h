// Holders of what a file operation must give back on every path, a failure and an exception
// included: a handle, and a temporary file that is removed unless it took its file's place.
// For the system library's Windows files only.
#pragma once

#include <string>
#include <utility>

#include <windows.h>

// An open handle, closed when its holder goes. INVALID_HANDLE_VALUE holds nothing.
class HeldHandle {
  public:
    HeldHandle() = default;
    explicit HeldHandle(HANDLE handle) : handle_(handle) {}
    ~HeldHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    HeldHandle(HeldHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    HeldHandle& operator=(HeldHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }

    HANDLE get() const { return handle_; }
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Closes it now; false, the last error set, when the close failed.
    bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A temporary file made to take another's place: removed when its holder goes, unless
// kept() said that it has taken the place (moved over the file). An empty path holds
// nothing.
class HeldTemporary {
  public:
    HeldTemporary() = default;
    explicit HeldTemporary(std::wstring path) : path_(std::move(path)) {}
    ~HeldTemporary() {
        if (!path_.empty()) {
            ::DeleteFileW(path_.c_str());
        }
    }
    HeldTemporary(HeldTemporary&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    HeldTemporary& operator=(HeldTemporary&& other) noexcept {
        std::swap(path_, other.path_);
        return *this;
    }

    const std::wstring& path() const { return path_; }
    void kept() { path_.clear(); }

  private:
    std::wstring path_;
};
