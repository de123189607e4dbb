// The small-terminal notice wrapped to the terminal's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/terminal_fit.h"

namespace {

// Runs of blanks shrink to one and outer blanks vanish. A word wider than the row loses its tail
// instead of running on: at width 3, "three" leaves only "thr". The 13 characters of "one two
// three" break at width 12, and empty text gives no rows.
TEST(NoticeWrap, BreaksAtBlanksAndCutsAWordWiderThanTheWidth) {
    const struct {
        const char* text;
        int width;
        std::vector<std::string> rows;
    } cases[] = {
        {"one two three", 80, {"one two three"}},
        {"one two three", 13, {"one two three"}},  // exactly as wide
        {"one two three", 12, {"one two", "three"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 3, {"one", "two", "thr"}},
        {"a verylongword b", 5, {"a", "veryl", "b"}},
        {"  spaced   out  ", 80, {"spaced out"}},
        {"", 10, {}},
        {"one two", 0, {"one two"}},  // no width known: one row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        EXPECT_EQ(wrapNotice(c.text, c.width), c.rows);
    }
}

}  // namespace
