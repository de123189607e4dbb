// Standard output pointed at a fresh pseudo-terminal of a given size, for as long as the
// object lives. A thread reads everything the terminal receives, so a write never blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

class PseudoTerminalOutput {
  public:
    PseudoTerminalOutput(int columns, int rows);
    ~PseudoTerminalOutput();
    PseudoTerminalOutput(const PseudoTerminalOutput&) = delete;
    PseudoTerminalOutput& operator=(const PseudoTerminalOutput&) = delete;

    // Empty when standard output now reaches the terminal; otherwise what went wrong.
    const std::string& error() const { return error_; }

    // Bytes the terminal has received so far.
    std::uint64_t received() const { return received_.load(); }

    // Waits until the terminal has received `total` bytes, or about a second has passed.
    bool waitForReceived(std::uint64_t total) const;

  private:
    void drain();

    int master_ = -1;
    int slave_ = -1;
    int savedOutput_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> received_{0};
    std::thread reader_;
    std::string error_;
};

}  // namespace bench
