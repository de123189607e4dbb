// The contact book started in a fresh working directory, in a terminal of 40 rows and 100
// columns.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen_expectations.h"
#include "terminal_harness.h"

#ifndef CONTACTBOOK_BINARY
#error "CONTACTBOOK_BINARY must be defined by the build"
#endif

namespace e2e {

// The program under test: the POSIX one, or the Windows one under wine.
inline const std::string PROGRAM = runningUnderWine() ? windowsProgram() : CONTACTBOOK_BINARY;

inline constexpr const char* CTRL_Q = "\x11";
inline constexpr const char* ENTER = "\r";
inline constexpr const char* ESC = "\x1b";
inline constexpr const char* SHELL_LINE = "user@host:~/book$ contactbook";

class ContactBookTest : public ::testing::Test {
  protected:
    void writeContacts(const std::vector<Person>& people) {
        dir.writeFile(CONTACTS_FILE, contactsFileFor(people));
    }

    // On a POSIX terminal the screen first shows the line of a shell that started the
    // program, which must be there again once the program has ended. (Wine's console draws
    // over every cell it starts with.)
    Terminal& start(TerminalOptions options = {}) {
        if (options.shellLine.empty() && !runningUnderWine()) {
            options.shellLine = SHELL_LINE;
        }
        terminal = std::make_unique<Terminal>(PROGRAM, dir.path(), std::move(options));
        return *terminal;
    }

    // Sends keys once the program reads keys, and fails the test when it never does.
    void press(std::string_view keys) {
        ASSERT_TRUE(terminal->sendKeys(keys))
            << "the program did not read keys (before " << escapeBytes(keys) << ")\n"
            << terminal->screenDump();
    }

    // Ctrl+Q, then Enter on the question: the program ends with status 0.
    void quit() {
        press(CTRL_Q);
        ASSERT_TRUE(screenShows(*terminal, exitConfirmation()));
        press(ENTER);
        auto status = terminal->waitForExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end after Enter on the exit "
                                           "question\n"
                                        << terminal->screenDump();
        EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    }

    TempDir dir;
    std::unique_ptr<Terminal> terminal;
};

template <typename Param>
class ContactBookTestWith : public ContactBookTest, public ::testing::WithParamInterface<Param> {};

}  // namespace e2e
