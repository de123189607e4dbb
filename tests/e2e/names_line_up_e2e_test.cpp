// Names from phones bring emoji, CJK and joined or combined characters: each field is still
// filled to its 20 columns, so the last name and the mobile start on every row where they
// start on a plain one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_book_fixture.h"

namespace e2e {
namespace {

struct NamedRow {
    const char* what;
    std::string first;
    std::string last;
    std::string lastShownFirst;  // the cell where the last name starts
};

// Wine's console keeps UTF-16: it draws a character beyond U+FFFF as its two halves, each a
// replacement character of one column, in the same two columns.
std::string cellOfFirstCharacter(const std::string& shown) {
    const bool beyondTheFirstPlane = static_cast<unsigned char>(shown[0]) >= 0xF0;
    return runningUnderWine() && beyondTheFirstPlane ? "\xEF\xBF\xBD" : shown;
}

const std::string ROCKET = "\xF0\x9F\x9A\x80";                    // U+1F680, wide
const std::string GRINNING = "\xF0\x9F\x98\x80";                  // U+1F600, wide
const std::string LI_LEI = "\xE6\x9D\x8E\xE9\x9B\xB7";            // 李雷
const std::string WANG = "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E";  // 王小明
const std::string ZWJ = "\xE2\x80\x8D";
const std::string FAMILY = "\xF0\x9F\x91\xA8" + ZWJ + "\xF0\x9F\x91\xA9" + ZWJ +
                           "\xF0\x9F\x91\xA7";         // man, woman, girl: 6 columns
const std::string HEART = "\xE2\x9D\xA4\xEF\xB8\x8F";  // a heart and VS16: 1 column
const std::string KIM = "\xEA\xB9\x80";                // 김, a Hangul syllable
const std::string E_ACUTE_COMBINED = "e\xCC\x81";      // e and a combining acute

const NamedRow ROWS[] = {
    {"plain", "Ann", "Lee", "L"},
    {"emoji and CJK", "Zo\xC3\xAB" + ROCKET, LI_LEI, "\xE6\x9D\x8E"},
    {"CJK first, emoji last", WANG, GRINNING + "Lee", GRINNING},
    {"joined emoji", FAMILY + " Kim", KIM + "Park", KIM},
    {"variation selector", "Ana" + HEART, "Ren" + E_ACUTE_COMBINED, "R"},
    {"plain again", "Bob", "Marsh", "M"},
};

TEST_F(ContactBookTest, RowsWithEmojiAndCjkNamesLineUpWithPlainRows) {
    std::string file;
    long id = 1;
    for (const NamedRow& row : ROWS) {
        file += contactLine(id, row.first, row.last, "07000000" + std::to_string(10 + id));
        ++id;
    }
    dir.writeFile(CONTACTS_FILE, file);
    TerminalOptions size;
    size.rows = 24;
    size.cols = 80;
    start(size);

    // Where a plain row puts its fields: the last name at column 20, the mobile at 40.
    constexpr int LAST_NAME_COLUMN = 20;
    constexpr int MOBILE_COLUMN = 40;
    ScreenChecks checks;
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        const int screenRow = FIRST_LIST_ROW + static_cast<int>(i);
        const NamedRow row = ROWS[i];
        checks.push_back([screenRow, row](const Terminal& screen) -> std::string {
            const std::string before = screen.cellAt(screenRow, LAST_NAME_COLUMN - 1).text;
            const std::string last = screen.cellAt(screenRow, LAST_NAME_COLUMN).text;
            const std::string beforeMobile = screen.cellAt(screenRow, MOBILE_COLUMN - 1).text;
            const std::string mobile = screen.cellAt(screenRow, MOBILE_COLUMN).text;
            if (before == " " && last == cellOfFirstCharacter(row.lastShownFirst) &&
                beforeMobile == " " && mobile == "0") {
                return "";
            }
            return std::string(row.what) + " (row " + std::to_string(screenRow) +
                   "): columns 19, 20, 39, 40 hold [" + before + "] [" + last + "] [" +
                   beforeMobile + "] [" + mobile + "]";
        });
    }
    EXPECT_TRUE(screenShows(*terminal, checks));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(dir.readFile(CONTACTS_FILE), file);
}

}  // namespace
}  // namespace e2e
