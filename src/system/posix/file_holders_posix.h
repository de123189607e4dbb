// Holders of what a file operation must give back on every path, a failure and an exception
// included: a descriptor, and a temporary file that is removed unless it took its file's
// place. For the system library's POSIX files only.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

// An open descriptor, closed when its holder goes. -1 holds nothing.
class HeldDescriptor {
  public:
    HeldDescriptor() = default;
    explicit HeldDescriptor(int fd) : fd_(fd) {}
    ~HeldDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldDescriptor(HeldDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HeldDescriptor& operator=(HeldDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    // Closes it now; false, errno set, when the close failed, which for a file just
    // written may be the first word of a failed write.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_ = -1;
};

// A temporary file made to take another's place: removed when its holder goes, unless
// kept() said that it has taken the place (renamed over the file). An empty path holds
// nothing.
class HeldTemporary {
  public:
    HeldTemporary() = default;
    explicit HeldTemporary(std::string path) : path_(std::move(path)) {}
    ~HeldTemporary() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    HeldTemporary(HeldTemporary&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    HeldTemporary& operator=(HeldTemporary&& other) noexcept {
        std::swap(path_, other.path_);
        return *this;
    }

    const std::string& path() const { return path_; }
    void kept() { path_.clear(); }

  private:
    std::string path_;
};
