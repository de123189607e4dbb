// What the commands for scripts write: their answer on standard output, gathered into large
// pieces and checked, and their messages on standard error.
#pragma once

#include <cstddef>
#include <cstdio>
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

// What a command prints once the book is read, gathered while it is read: in memory up to
// IN_MEMORY_BYTES, and each time that much is gathered, moved to a temporary file that no
// other program can find (openUnlinkedTemporaryFile), so that the memory it takes stays
// bounded whatever it holds. The bytes come out as they went in, in order.
class KeptOutput {
  public:
    static constexpr std::size_t IN_MEMORY_BYTES = std::size_t{8} << 20;

    KeptOutput() = default;
    ~KeptOutput();
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;

    // False once keeping failed (the temporary file could not be made or written); later
    // bytes are dropped.
    bool add(std::string_view bytes);
    // Hands every byte kept, in order, to `out`; false when keeping failed before or the
    // temporary file could not be read back.
    bool sendTo(StandardOutput& out);
    // "the output could not be kept in a temporary file in DIR: WHY".
    const std::string& failure() const { return failure_; }

  private:
    bool moveToFile();
    void fail(const std::string& why);

    std::string memory_;
    std::FILE* file_ = nullptr;
    std::string directory_;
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
