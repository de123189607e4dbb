// What the environment's COLUMNS and NO_COLOR ask of the drawing.
#include <gtest/gtest.h>

#include "console/console.h"

namespace {

// Checks how two environment settings are read. A column count from 72 to 10000 is taken as it
// stands, while null, empty, out-of-range or malformed text gives 80; colours are refused by a
// non-empty value, whatever it says.
TEST(OutputSettings, ColumnsForAnUnknownWidth) {
    const struct {
        const char* setting;
        int columns;
    } cases[] = {
        {nullptr, 80},
        {"", 80},
        {"72", 72},
        {"100", 100},
        {"10000", 10000},
        {"71", 80},
        {"10001", 80},
        {"0", 80},
        {"-100", 80},
        {"100x", 80},
        {" 100", 80},
        {"wide", 80},
        {"99999999999999999999", 80},
    };
    for (const auto& c : cases) {
        // Null has its own label, so a failure tells it from the empty string.
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        EXPECT_EQ(columnsForUnknownWidth(c.setting), c.columns);
    }
}

TEST(OutputSettings, AnyNoColorButTheEmptyOneRefusesColours) {
    EXPECT_FALSE(colorsRefused(nullptr));
    EXPECT_FALSE(colorsRefused(""));
    EXPECT_TRUE(colorsRefused("1"));
    EXPECT_TRUE(colorsRefused("0"));  // any value, "0" too
    EXPECT_TRUE(colorsRefused("yes"));
}

}  // namespace
