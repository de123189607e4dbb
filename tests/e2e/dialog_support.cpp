/*
 * Builds the expected screens of the dialogs and checks the bytes of a saved contacts file for the
 * end-to-end tests. The screen builders only collect checks; each check runs later against a
 * terminal and returns an empty string when it holds, or a text saying what differs. For the file,
 * the bytes are first parsed strictly into contacts, and only a file that parses completely is
 * compared line by line with what a test expects. Failures carry the screen or the escaped bytes,
 * so a failed test can be understood from its output.
 */
#include "dialog_support.h"

#include <set>

namespace e2e {

namespace {

// Covers the screen from firstBlankRow down, so that stray text left under a dialog fails the test
// too. The caller checks the rows above.
ScreenChecks withBannerBelow(ScreenChecks checks, int firstBlankRow) {
    checks.push_back(rowsBlank(firstBlankRow, BANNER_ROW - 1));
    ScreenChecks bannerRows = banner();
    checks.insert(checks.end(), bannerRows.begin(), bannerRows.end());
    // The terminal's height is known only when the check runs, so the last range is built inside
    // the lambda.
    checks.push_back([](const Terminal& terminal) -> std::string {
        return rowsBlank(BANNER_ROW + 8, terminal.rows() - 1)(terminal);
    });
    return checks;
}

std::string describe(const StoredContact& line) {
    return std::to_string(line.id) + "|" + line.first + "|" + line.last + "|" + line.mobile;
}

}  // namespace

::testing::AssertionResult typeLine(Terminal& terminal, std::string_view text,
                                    std::chrono::milliseconds timeout) {
    // The carriage return is the Enter key; the failure text quotes the line without it.
    if (!terminal.sendKeys(std::string(text) + "\r", timeout)) {
        return ::testing::AssertionFailure()
               << "the program did not read keys (before \"" << escapeBytes(text) << "\")\n"
               << terminal.screenDump();
    }
    return ::testing::AssertionSuccess();
}

// rows[i] must stand on screen row i, so the first row that has to be blank is rows.size().
ScreenChecks formScreen(const std::vector<std::string>& rows, CursorPosition cursor) {
    ScreenChecks checks;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        checks.push_back(rowIs(static_cast<int>(row), rows[row]));
    }
    checks = withBannerBelow(std::move(checks), static_cast<int>(rows.size()));
    // The cursor position is captured by value because the check runs after this function has
    // returned.
    checks.push_back([cursor](const Terminal& terminal) -> std::string {
        CursorPosition at = terminal.cursorPosition();
        if (!terminal.cursorVisible()) {
            return "the cursor should be visible in a form but is hidden";
        }
        if (at.row != cursor.row || at.col != cursor.col) {
            return "the cursor should stand at row " + std::to_string(cursor.row) + " col " +
                   std::to_string(cursor.col) + " but stands at row " + std::to_string(at.row) +
                   " col " + std::to_string(at.col);
        }
        return {};
    });
    return checks;
}

ScreenChecks deleteConfirmation(const Person& person) {
    const std::string indent(15, ' ');
    ScreenChecks checks = {
        rowsBlank(0, 9),   rowIs(10, indent + "Deleting " + person.first + " " + person.last),
        rowsBlank(11, 11), rowIs(12, indent + "are you sure want to Delete?"),
        rowsBlank(13, 13), rowIs(14, indent + "(Enter:Yes - Esc:No)"),
    };
    // The dialog's last line is on row 14, so blank rows start at 15.
    checks = withBannerBelow(std::move(checks), 15);
    checks.push_back(cursorHidden());
    return checks;
}

// Returns nullopt at the first malformed line, never a partial list. Empty input gives an empty
// list, so a caller that must tell an emptied file from a good one has to compare contents.
std::optional<std::vector<StoredContact>> parseStoredContacts(std::string_view bytes) {
    std::vector<StoredContact> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            return std::nullopt;  // a line without its line end: cut off
        }
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 2);
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t bar = line.find('|', start);
            // At the last field bar is npos; the length is then far too large and substr cuts it
            // at the end of the line. "7|Ann|Lee|555" gives four fields, and a trailing bar would
            // add an empty fifth.
            fields.emplace_back(line.substr(start, bar - start));
            if (bar == std::string_view::npos) {
                break;
            }
            start = bar + 1;
        }
        if (fields.size() != 4) {
            return std::nullopt;
        }
        for (const std::string& field : fields) {
            // The split was at CR LF pairs, so a lone CR or LF can still be inside a field.
            if (field.empty() || field.find_first_of("\r\n") != std::string::npos) {
                return std::nullopt;
            }
        }
        // At most 12 digits, and at least one since empty fields were refused above, so stoll
        // below can neither throw nor overflow.
        if (fields[0].size() > 12 ||
            fields[0].find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        lines.push_back({std::stoll(fields[0]), fields[1], fields[2], fields[3]});
    }
    return lines;
}

// Ids count up from 1001 in the order given: three people get 1001, 1002 and 1003.
std::vector<ExpectedLine> numberedLines(const std::vector<Person>& people) {
    std::vector<ExpectedLine> lines;
    long long id = 1001;
    for (const Person& person : people) {
        lines.push_back({id++, person});
    }
    return lines;
}

::testing::AssertionResult fileHolds(const std::optional<std::string>& bytes,
                                     const std::vector<ExpectedLine>& expected) {
    if (!bytes) {
        return ::testing::AssertionFailure() << "the contacts file cannot be read";
    }
    std::optional<std::vector<StoredContact>> lines = parseStoredContacts(*bytes);
    if (!lines) {
        return ::testing::AssertionFailure()
               << "the contacts file is not made of id|first|last|mobile lines ended by CR LF:\n"
               << escapeBytes(*bytes);
    }
    // Differences are gathered rather than returned at the first, so one failure shows them all.
    std::string problems;
    if (lines->size() != expected.size()) {
        problems += "  - " + std::to_string(lines->size()) + " lines instead of " +
                    std::to_string(expected.size()) + "\n";
    }
    std::set<long long> ids;
    for (std::size_t i = 0; i < lines->size() && i < expected.size(); ++i) {
        const StoredContact& line = (*lines)[i];
        const ExpectedLine& want = expected[i];
        bool sameFields = line.first == want.person.first && line.last == want.person.last &&
                          line.mobile == want.person.mobile;
        // A new contact's id can't be predicted, so only its upper limit is checked here; the loop
        // over ids below makes sure it is unique.
        bool idFits = want.id == ANY_NEW_ID ? line.id <= MAX_NEW_ID : line.id == want.id;
        if (!sameFields || !idFits) {
            problems +=
                "  - line " + std::to_string(i + 1) + " is " + describe(line) + " instead of " +
                (want.id == ANY_NEW_ID ? std::string("<new id>") : std::to_string(want.id)) + "|" +
                want.person.first + "|" + want.person.last + "|" + want.person.mobile + "\n";
        }
    }
    // Runs over every line of the file, including those beyond the expected count that the
    // comparison above skipped.
    for (const StoredContact& line : *lines) {
        if (!ids.insert(line.id).second) {
            problems += "  - id " + std::to_string(line.id) + " is used twice\n";
        }
    }
    if (problems.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the contacts file differs:\n"
                                         << problems << "file:\n"
                                         << escapeBytes(*bytes);
}

}  // namespace e2e
