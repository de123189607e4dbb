// The colour rule (attribute from a colour pair) and the SGR sequence that shows it.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/fake_terminal.h"
#include "console/posix/vt_colors.h"
#include "test_support.h"

namespace {

struct AttributeCase {
    int foreground;
    int background;
    int attribute;
};

TEST(ColorRule, AttributeOfColourPair) {
    const AttributeCase cases[] = {
        {0, 15, 0xF0},                  // the highlight: black on white
        {15, 0, 0x0F},                  // normal text: white on black
        {0, 0, 0x01},                   // equal colours: the foreground moves on by one
        {7, 7, 0x78},  {15, 15, 0xF0},  // ... and wraps from 15 to 0
        {16, 0, 0x01},                  // numbers count modulo 16
        {4, 20, 0x45}, {31, 17, 0x1F},  // 31 % 16 = 15 on 17 % 16 = 1
        {1, 17, 0x12},                  // 1 on 1 after the modulo: moves to 2
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background));
        EXPECT_EQ(colorAttribute(c.foreground, c.background), c.attribute);
    }
}

TEST(ColorRule, ForegroundNeverEqualsBackground) {
    for (int f = 0; f < 32; ++f) {
        for (int b = 0; b < 32; ++b) {
            const int attribute = colorAttribute(f, b);
            SCOPED_TRACE(std::to_string(f) + " on " + std::to_string(b));
            ASSERT_GE(attribute, 0);
            ASSERT_LE(attribute, 0xFF);
            EXPECT_NE(attribute & 0x0F, attribute >> 4);
            EXPECT_EQ(attribute >> 4, b % 16);
        }
    }
}

// Terminal colour numbers of the console palette: the palette has blue in bit 0 and red in
// bit 2, terminals the other way round; 8 to 15 are the bright colours.
constexpr int TERMINAL_FOREGROUND[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                         90, 94, 92, 96, 91, 95, 93, 97};
constexpr int TERMINAL_BACKGROUND[16] = {40,  44,  42,  46,  41,  45,  43,  47,
                                         100, 104, 102, 106, 101, 105, 103, 107};

TEST(ColorRule, SgrOfNamedAttributes) {
    EXPECT_EQ(sgrForAttribute(0xF0), "\x1b[30;107m");  // black on bright white
    EXPECT_EQ(sgrForAttribute(0x0F), "\x1b[97;40m");   // bright white on black
    EXPECT_EQ(sgrForAttribute(0x01), "\x1b[34;40m");   // palette 1 is blue
    EXPECT_EQ(sgrForAttribute(0x04), "\x1b[31;40m");   // palette 4 is red
    EXPECT_EQ(sgrForAttribute(0x0C), "\x1b[91;40m");   // bright red
    EXPECT_EQ(sgrForAttribute(0x09), "\x1b[94;40m");   // bright blue
    EXPECT_EQ(sgrForAttribute(0x14), "\x1b[31;44m");   // red on blue
    EXPECT_EQ(sgrForAttribute(0xC9), "\x1b[94;101m");  // bright blue on bright red
}

TEST(ColorRule, SgrOfEveryAttribute) {
    for (int b = 0; b < 16; ++b) {
        for (int f = 0; f < 16; ++f) {
            SCOPED_TRACE("foreground " + std::to_string(f) + ", background " + std::to_string(b));
            EXPECT_EQ(sgrForAttribute(b * 16 + f),
                      "\x1b[" + std::to_string(TERMINAL_FOREGROUND[f]) + ";" +
                          std::to_string(TERMINAL_BACKGROUND[b]) + "m");
        }
    }
}

// Without colours the highlight, and whatever else stands on a background of its own, is
// reverse video; text on black is plain.
TEST(ColorRule, WithoutColorsAHighlightIsReverseVideo) {
    const struct {
        ColorPair colors;
        bool reversed;
    } cases[] = {
        {HIGHLIGHT_COLORS, true}, {NORMAL_COLORS, false},
        {{7, 0}, false},          {{0, 0}, false},  // moved to 1 on 0: still on black
        {{15, 15}, true},         {{4, 20}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colors.foreground) + " on " +
                     std::to_string(c.colors.background));
        const int attribute = colorAttribute(c.colors.foreground, c.colors.background);
        EXPECT_EQ(drawnInReverseVideo(attribute), c.reversed);
        EXPECT_EQ(sgrWithoutColors(attribute), c.reversed ? "\x1b[7m" : "\x1b[27m");
    }
}

TEST(ColorRule, SetColorSendsTheSequenceOnlyToATerminal) {
    {
        CapturedOutput out(true);
        setColor(HIGHLIGHT_COLORS);
        setColor(NORMAL_COLORS);
        setColor(7, 7);
        EXPECT_EQ(out.text(), HIGHLIGHT_SGR + NORMAL_SGR + "\x1b[90;47m");
    }
    {
        CapturedOutput out(false);
        setColor(HIGHLIGHT_COLORS);
        setColor(0, 0);
        EXPECT_EQ(out.text(), "");
    }
}

}  // namespace
