/*
 * Points descriptor 1 at the terminal side of a new pseudo-terminal and counts on a second thread
 * the bytes that come out at the other side. The constructor keeps a failure as text and returns,
 * and the destructor undoes what was reached, told by the descriptors that are no longer -1. The
 * count passes between the threads through an atomic, so a caller can compare it with its own
 * total through waitForReceived while the object lives.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_internal.h"

namespace bench {

PseudoTerminalOutput::PseudoTerminalOutput(int columns, int rows) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = "cannot open a pseudo-terminal";
        return;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        error_ = "ptsname failed";
        return;
    }
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error_ = "cannot open the terminal side of the pseudo-terminal";
        return;
    }
    // Raw output, so the bytes that arrive are exactly the bytes written.
    struct termios modes {};
    ::tcgetattr(slave_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave_, TCSANOW, &modes);
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::ioctl(slave_, TIOCSWINSZ, &size) != 0) {
        error_ = "cannot set the window size";
        return;
    }
    // Reading starts before standard output is switched, so the first write already finds someone
    // emptying the terminal.
    reader_ = std::thread([this] { drain(); });
    // Whatever the program has buffered belongs to the old standard output.
    flushConsole();
    std::fflush(stdout);
    savedOutput_ = ::dup(STDOUT_FILENO);
    if (savedOutput_ < 0 || ::dup2(slave_, STDOUT_FILENO) < 0) {
        error_ = "cannot point standard output at the pseudo-terminal";
        return;
    }
    holdOutputForOneWrite();  // one write a pass, as in the program
    lookUpOutputHandle();
    if (!outputIsTerminal()) {
        error_ = "the program does not take the pseudo-terminal for a terminal";
    }
}

PseudoTerminalOutput::~PseudoTerminalOutput() {
    if (savedOutput_ >= 0) {
        // Buffered bytes still belong to the terminal; flushed after the dup2 they would land in
        // the restored output.
        flushConsole();
        ::dup2(savedOutput_, STDOUT_FILENO);
        ::close(savedOutput_);
        lookUpOutputHandle();
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    // master_ stays open until the join, because the thread polls it.
    stopping_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

void PseudoTerminalOutput::drain() {
    char buffer[1 << 16];
    for (;;) {
        struct pollfd watch {
            master_, POLLIN, 0
        };
        const int ready = ::poll(&watch, 1, 20);
        if (ready > 0 && (watch.revents & POLLIN) != 0) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0) {
                // Going straight back to poll skips the stopping_ test, so bytes already queued
                // are counted even while the destructor waits.
                received_ += static_cast<std::uint64_t>(got);
                continue;
            }
            return;  // the terminal side is closed
        }
        if (ready > 0 && (watch.revents & (POLLHUP | POLLERR)) != 0) {
            return;
        }
        if (stopping_) {
            return;
        }
    }
}

bool PseudoTerminalOutput::waitForReceived(std::uint64_t total) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (received_.load() < total) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Equality makes surplus bytes a failure as well as missing ones.
    return received_.load() == total;
}

}  // namespace bench
