// What the commands for scripts write: their answer on standard output, gathered into large
// pieces and checked, and their messages on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Standard output taken in pieces of 1 MiB, so that a million lines take a few dozen writes;
// the first failed write is kept, with its reason, and later bytes are dropped.
class StandardOutput {
  public:
    StandardOutput();
    // False once a write has failed.
    bool add(std::string_view bytes);
    // Sends the rest and flushes; false when any write failed, `failure` telling why.
    bool finish();
    const std::string& failure() const { return failure_; }

  private:
    void send();
    void fail();

    std::string pending_;
    bool ok_ = true;
    std::string failure_;
};

// "contactbook: standard output could not be written: WHY" on standard error.
void reportOutputFailure(const std::string& why);

// The store's two lines for a book at `path` that cannot be read (the message, then the
// file and why), with its notices; gives the status to end with.
int reportUnreadableBook(const std::string& path);

// The notices the store collected on the way (a journal set aside), on standard error.
void printStoreNotices();
