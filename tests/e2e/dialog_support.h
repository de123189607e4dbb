// What the forms and the confirmations need from a test: typing whole lines at a form, the
// pictures of the dialog screens, and the contacts file read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_expectations.h"
#include "terminal_harness.h"

namespace e2e {

inline constexpr const char* CTRL_N = "\x0e";
inline constexpr const char* CTRL_E = "\x05";
inline constexpr const char* DEL = "\x1b[3~";
inline constexpr const char* RIGHT_ARROW = "\x1b[C";
inline constexpr const char* DOWN_ARROW = "\x1b[B";
inline constexpr const char* BACKSPACE = "\x7f";

// The largest identifier a new contact can get: the product of two draws of 0 to 32767.
inline constexpr long long MAX_NEW_ID = 32767LL * 32767LL;

// Types `text` and Enter in one write, once the program reads keys. Like a user typing
// ahead, it need not wait for the form to ask: the keys wait in the program's input.
::testing::AssertionResult typeLine(Terminal& terminal, std::string_view text,
                                    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

// A form: `rows` from row 0 down, blank rows below them up to the banner, the banner, the
// cursor visible at `cursor`.
ScreenChecks formScreen(const std::vector<std::string>& rows, CursorPosition cursor);

// The delete question about the contact, the cursor hidden.
ScreenChecks deleteConfirmation(const Person& person);

// One line of the contacts file.
struct StoredContact {
    long long id = 0;
    std::string first;
    std::string last;
    std::string mobile;
};

// The lines of a contacts file, each "id|first|last|mobile" ended by CR LF with a decimal
// id and three non-empty fields without "|"; nullopt when any byte breaks that form.
std::optional<std::vector<StoredContact>> parseStoredContacts(std::string_view bytes);

// An expected line of the file: the id that contact must keep, or ANY_NEW_ID for a contact
// added by the test, whose id is drawn at random.
inline constexpr long long ANY_NEW_ID = -1;
struct ExpectedLine {
    long long id;
    Person person;
};
// The lines of a file holding the people with ids 1001, 1002, ... (as contactsFileFor
// writes them).
std::vector<ExpectedLine> numberedLines(const std::vector<Person>& people);

// The file holds exactly these lines in this order; a new id lies from 0 to MAX_NEW_ID and
// is used by no other line.
::testing::AssertionResult fileHolds(const std::optional<std::string>& bytes,
                                     const std::vector<ExpectedLine>& expected);

}  // namespace e2e
