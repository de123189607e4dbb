// The forms' line editor: what each key does to the line so far, and where the line goes
// on the screen.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int X = EXTENDED_KEY_PREFIX;
constexpr int F = FUNCTION_KEY_PREFIX;
constexpr int N = NO_KEY_PREFIX;

// The line with "|" marking the cursor, e.g. "ab|c"; the marker is not part of the text.
LineEdit lineFrom(const std::string& marked) {
    const std::size_t at = marked.find('|');
    return {marked.substr(0, at) + marked.substr(at + 1), at};
}

std::string marked(const LineEdit& line) {
    return line.text.substr(0, line.cursor) + "|" + line.text.substr(line.cursor);
}

struct EditCase {
    std::string before;
    KeyPress key;
    std::string after;
    LineKeyEffect effect;
};

const std::string E_ACUTE = "\xc3\xa9";      // é, two bytes
const std::string THAI_KO = "\xe0\xb8\x81";  // ก, three bytes, led by 224
const std::string WIDE = "\xe4\xb8\xad";     // 中, two columns

TEST(LineEditor, KeysEditTheLineAtTheCursor) {
    using E = LineKeyEffect;
    const std::vector<EditCase> cases = {
        // Text goes in at the cursor.
        {"|", {N, 'a'}, "a|", E::Changed},
        {"ab|", {N, 'c'}, "abc|", E::Changed},
        {"a|c", {N, 'b'}, "ab|c", E::Changed},
        {"a|", {N, ' '}, "a |", E::Changed},
        {"a|", {N, '\t'}, "a\t|", E::Changed},  // a Tab is kept: it separates words
        // The bytes of a UTF-8 letter, one at a time: a byte 224 is text, not a key prefix.
        {"a|", {N, 0xE0}, "a\xe0|", E::Changed},
        {"a\xe0|", {N, 0xB8}, "a\xe0\xb8|", E::Changed},
        {"a\xe0\xb8|", {N, 0x81}, "a" + THAI_KO + "|", E::Changed},
        {"|", {N, 0xC3}, "\xc3|", E::Changed},
        // Backspace takes the character before the cursor, a whole UTF-8 letter at once.
        {"abc|", {N, KEY_BACKSPACE}, "ab|", E::Changed},
        {"a|bc", {N, KEY_BACKSPACE}, "|bc", E::Changed},
        {"|abc", {N, KEY_BACKSPACE}, "|abc", E::Unchanged},
        {"J" + E_ACUTE + "|", {N, KEY_BACKSPACE}, "J|", E::Changed},
        {"x" + THAI_KO + "|y", {N, KEY_BACKSPACE}, "x|y", E::Changed},
        {"\xa9\xa9|", {N, KEY_BACKSPACE}, "\xa9|", E::Changed},  // stray bytes go one by one
        {"\xc3|", {N, KEY_BACKSPACE}, "|", E::Changed},
        // Del takes the character under the cursor.
        {"a|bc", {X, KEY_DEL}, "a|c", E::Changed},
        {"abc|", {X, KEY_DEL}, "abc|", E::Unchanged},
        {"|" + E_ACUTE + "b", {X, KEY_DEL}, "|b", E::Changed},
        // Left and Right step over whole characters; Home and End go to the ends.
        {"abc|", {X, KEY_LEFT}, "ab|c", E::Changed},
        {"|abc", {X, KEY_LEFT}, "|abc", E::Unchanged},
        {"a" + E_ACUTE + "|", {X, KEY_LEFT}, "a|" + E_ACUTE, E::Changed},
        {"a|" + WIDE + "b", {X, KEY_RIGHT}, "a" + WIDE + "|b", E::Changed},
        {"ab|", {X, KEY_RIGHT}, "ab|", E::Unchanged},
        {"ab|c", {X, KEY_HOME}, "|abc", E::Changed},
        {"|abc", {X, KEY_HOME}, "|abc", E::Unchanged},
        {"a|bc", {X, KEY_END}, "abc|", E::Changed},
        // Esc and Ctrl+U clear the line.
        {"ab|c", {N, KEY_ESC}, "|", E::Changed},
        {"ab|c", {N, KEY_CTRL_U}, "|", E::Changed},
        {"|", {N, KEY_ESC}, "|", E::Unchanged},
        // Enter, in either form, ends the line wherever the cursor stands.
        {"a|b", {N, KEY_ENTER}, "a|b", E::Finished},
        {"ab|", {N, KEY_LINE_FEED}, "ab|", E::Finished},
        {"|", {N, KEY_ENTER}, "|", E::Finished},
        // Ctrl+D ends the input only on an empty line.
        {"|", {N, KEY_CTRL_D}, "|", E::EndOfInput},
        {"a|", {N, KEY_CTRL_D}, "a|", E::Unchanged},
        // Other control codes, extended keys and function keys are never stored.
        {"a|", {N, KEY_CTRL_Q}, "a|", E::Unchanged},
        {"a|", {N, KEY_CTRL_N}, "a|", E::Unchanged},
        {"a|", {N, KEY_CTRL_E}, "a|", E::Unchanged},
        {"a|", {N, 0x16}, "a|", E::Unchanged},  // Ctrl+V
        {"a|", {N, 0}, "a|", E::Unchanged},
        {"a|", {N, 0x7F}, "a|", E::Unchanged},
        {"a|", {X, KEY_UP}, "a|", E::Unchanged},
        {"a|", {X, KEY_DOWN}, "a|", E::Unchanged},
        {"a|", {X, 73}, "a|", E::Unchanged},       // Page Up
        {"a|", {X, 82}, "a|", E::Unchanged},       // Insert
        {"a|", {F, 59}, "a|", E::Unchanged},       // F1
        {"a|", {N, KEY_LEFT}, "aK|", E::Changed},  // and a typed K is text, not a Left
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE("\"" + c.before + "\" key " + std::to_string(c.key.prefix) + "/" +
                     std::to_string(c.key.code));
        LineEdit line = lineFrom(c.before);
        EXPECT_EQ(applyLineKey(line, c.key), c.effect);
        EXPECT_EQ(marked(line), c.after);
    }
}

// A typed sequence of keys, from an empty line.
std::string typed(const std::vector<KeyPress>& keys) {
    LineEdit line;
    for (const KeyPress& key : keys) {
        applyLineKey(line, key);
    }
    return line.text;
}

std::vector<KeyPress> textKeys(const std::string& text) {
    std::vector<KeyPress> keys;
    for (unsigned char c : text) {
        keys.push_back({N, c});
    }
    return keys;
}

TEST(LineEditor, CorrectionsLeaveOnlyWholeLetters) {
    std::vector<KeyPress> keys = textKeys("Jon");
    keys.push_back({X, KEY_LEFT});
    for (KeyPress k : textKeys("h")) {
        keys.push_back(k);
    }
    EXPECT_EQ(typed(keys), "John");

    // Backspace over a letter typed byte by byte, then a new letter in its place.
    keys = textKeys("Ren" + E_ACUTE);
    keys.push_back({N, KEY_BACKSPACE});
    for (KeyPress k : textKeys("e")) {
        keys.push_back(k);
    }
    EXPECT_EQ(typed(keys), "Rene");

    // A byte typed into broken text that completes a letter leaves the cursor after it.
    LineEdit line = lineFrom("\xe0|\x81");
    applyLineKey(line, {N, 0xB8});
    EXPECT_EQ(marked(line), THAI_KO + "|");
}

// ---------------------------------------------------------------------------------------
// Four-byte characters: an emoji is one character to every key, as a letter is.

const std::string EMOJI = "\xf0\x9f\x98\x80";  // U+1F600, four bytes

TEST(LineEditorFourByteCharacters, KeysTakeAndStepOverTheWholeCharacter) {
    using E = LineKeyEffect;
    const std::vector<EditCase> cases = {
        {"a" + EMOJI + "|", {N, KEY_BACKSPACE}, "a|", E::Changed},
        {EMOJI + "|" + EMOJI, {N, KEY_BACKSPACE}, "|" + EMOJI, E::Changed},
        {EMOJI + EMOJI + "|", {N, KEY_BACKSPACE}, EMOJI + "|", E::Changed},
        {"a" + EMOJI + "|b", {X, KEY_LEFT}, "a|" + EMOJI + "b", E::Changed},
        {EMOJI + EMOJI + "|", {X, KEY_LEFT}, EMOJI + "|" + EMOJI, E::Changed},
        {"a|" + EMOJI + "b", {X, KEY_DEL}, "a|b", E::Changed},
        {"|" + EMOJI + EMOJI, {X, KEY_DEL}, "|" + EMOJI, E::Changed},
        {"a|" + EMOJI + "b", {X, KEY_RIGHT}, "a" + EMOJI + "|b", E::Changed},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE("\"" + c.before + "\" key " + std::to_string(c.key.prefix) + "/" +
                     std::to_string(c.key.code));
        LineEdit line = lineFrom(c.before);
        EXPECT_EQ(applyLineKey(line, c.key), c.effect);
        EXPECT_EQ(marked(line), c.after);
    }
}

TEST(LineEditorFourByteCharacters, AByteThatCompletesOneLeavesTheCursorAfterIt) {
    // Each byte of the emoji typed last, into the others already there; the cursor ends
    // after the character whichever byte completed it, and text after it stays after it.
    for (std::size_t missing = 0; missing < EMOJI.size(); ++missing) {
        SCOPED_TRACE("byte " + std::to_string(missing) + " typed last");
        const std::string rest = EMOJI.substr(0, missing) + "|" + EMOJI.substr(missing + 1);
        LineEdit line = lineFrom("x" + rest + "y");
        EXPECT_EQ(applyLineKey(line, {N, static_cast<unsigned char>(EMOJI[missing])}),
                  LineKeyEffect::Changed);
        EXPECT_EQ(marked(line), "x" + EMOJI + "|y");
    }
}

// ---------------------------------------------------------------------------------------
// Layout

struct RowShown {
    int row;
    int column;
    std::string shown;
};

struct LayoutCase {
    std::string name;
    std::string line;  // with "|" at the cursor
    LineArea area;
    int scroll;
    std::vector<RowShown> rows;
    ScreenPoint cursor;
};

void expectLayout(const LayoutCase& c) {
    SCOPED_TRACE(c.name);
    const LineLayout layout = layOutLine(lineFrom(c.line), c.area, c.scroll);
    std::vector<RowShown> rows;
    for (const LineRow& row : layout.rows) {
        rows.push_back({row.row, row.column, row.shown});
        EXPECT_LE(row.column + row.shownColumns, c.area.width) << "row " << row.row;
    }
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].row, c.rows[i].row) << i;
        EXPECT_EQ(rows[i].column, c.rows[i].column) << i;
        EXPECT_EQ(rows[i].shown, c.rows[i].shown) << i;
    }
    EXPECT_EQ(layout.cursor.x, c.cursor.x);
    EXPECT_EQ(layout.cursor.y, c.cursor.y);
}

TEST(LineLayout, RunsOnToTheNextRowsAsOnAConsole) {
    const std::vector<LayoutCase> cases = {
        {"empty", "|", {{13, 0}, 20, 26}, 0, {{0, 13, ""}}, {13, 0}},
        {"short", "Ann|", {{13, 0}, 20, 26}, 0, {{0, 13, "Ann"}}, {16, 0}},
        {"cursor inside", "A|nn", {{13, 0}, 20, 26}, 0, {{0, 13, "Ann"}}, {14, 0}},
        {"fills the row: the cursor waits on the next",
         "abcdefg|",
         {{13, 0}, 20, 26},
         0,
         {{0, 13, "abcdefg"}, {1, 0, ""}},
         {0, 1}},
        {"runs on",
         "abcdefghij|",
         {{13, 0}, 20, 26},
         0,
         {{0, 13, "abcdefg"}, {1, 0, "hij"}},
         {3, 1}},
        {"over three rows",
         "abcdefgh|ijklmnopqrstuvwxyz",
         {{13, 0}, 20, 26},
         0,
         {{0, 13, "abcdefg"}, {1, 0, "hijklmnopqrstuvwxyz"}},
         {1, 1}},
        {"a wide letter that does not fit goes to the next row",
         "abcdef" + WIDE + "|",
         {{13, 0}, 20, 26},
         0,
         {{0, 13, "abcdef"}, {1, 0, WIDE}},
         {2, 1}},
        {"a Tab shows as a blank, broken bytes as the placeholder",
         "a\tb\xff|",
         {{0, 5}, 20, 26},
         0,
         {{5, 0, "a b?"}},
         {4, 5}},
    };
    for (const LayoutCase& c : cases) {
        expectLayout(c);
    }
}

TEST(LineLayout, PastTheLastFreeRowTheLineScrollsSideways) {
    const std::vector<LayoutCase> cases = {
        // On the last free row: the row shows the end of the line with the cursor.
        {"one row, cursor at the end",
         "abcdefghijklmnop|",
         {{10, 5}, 20, 5},
         0,
         {{5, 10, "hijklmnop"}},
         {19, 5}},
        {"one row, cursor back at the start",
         "|abcdefghijklmnop",
         {{10, 5}, 20, 5},
         9,
         {{5, 10, "abcdefghij"}},
         {10, 5}},
        {"one row, cursor moved left from the end",
         "abcdefghijklmn|op",
         {{10, 5}, 20, 5},
         7,
         {{5, 10, "hijklmnop"}},
         {17, 5}},
        // Rows above the last flow as usual; the last is the window.
        {"two rows",
         "abcdefghijklmnopqrstuvwxyz|",
         {{5, 0}, 10, 1},
         0,
         {{0, 5, "abcde"}, {1, 0, "rstuvwxyz"}},
         {9, 1}},
        {"two rows, cursor in the first",
         "ab|cdefghijklmnopqrstuvwxyz",
         {{5, 0}, 10, 1},
         3,
         {{0, 5, "abcde"}, {1, 0, "fghijklmno"}},
         {7, 0}},
        // A start already below the last free row still gets its own row.
        {"start below the last row", "abc|", {{0, 30}, 10, 26}, 0, {{30, 0, "abc"}}, {3, 30}},
        // A wide letter cut by the window's left edge leaves its cell blank.
        {"wide letter at the edge",
         "a" + WIDE + "bcdefghi|",
         {{0, 0}, 10, 0},
         0,
         {{0, 0, " bcdefghi"}},
         {9, 0}},
    };
    for (const LayoutCase& c : cases) {
        expectLayout(c);
    }
}

TEST(LineLayout, TheWindowMovesOnlyAsFarAsTheCursorNeeds) {
    const LineArea area{{0, 0}, 5, 0};
    LineEdit line = lineFrom("abcdefghij|");
    LineLayout layout = layOutLine(line, area, 0);
    EXPECT_EQ(layout.rows.at(0).shown, "ghij");  // four letters and the cursor's cell
    EXPECT_EQ(layout.scroll, 6);
    EXPECT_EQ(layout.cursor.x, 4);
    // Moving left within the window leaves it where it is.
    line.cursor = 8;
    layout = layOutLine(line, area, layout.scroll);
    EXPECT_EQ(layout.scroll, 6);
    EXPECT_EQ(layout.cursor.x, 2);
    // Past its left edge it follows the cursor.
    line.cursor = 3;
    layout = layOutLine(line, area, layout.scroll);
    EXPECT_EQ(layout.scroll, 3);
    EXPECT_EQ(layout.rows.at(0).shown, "defgh");
    EXPECT_EQ(layout.cursor.x, 0);
    // A shorter line never leaves the window scrolled past its end.
    line = lineFrom("ab|");
    layout = layOutLine(line, area, 7);
    EXPECT_EQ(layout.scroll, 0);
    EXPECT_EQ(layout.rows.at(0).shown, "ab");
}

// Typed a key at a time, each layout starting from the last one's scroll, as the form draws
// it: once the line scrolls sideways the cursor stands in the cell just after the last
// character shown, which is the last one typed, and inside the window.
TEST(LineLayoutWhileTyping, TheCursorStaysInTheCellAfterTheLastTypedCharacter) {
    for (const LineArea area : {LineArea{{13, 0}, 20, 0}, LineArea{{13, 0}, 20, 2}}) {
        SCOPED_TRACE("rows down to " + std::to_string(area.lastRow));
        LineEdit line;
        int scroll = 0;
        for (int typed = 1; typed <= 80; ++typed) {
            applyLineKey(line, {N, 'a' + typed % 26});
            const LineLayout layout = layOutLine(line, area, scroll);
            scroll = layout.scroll;
            const LineRow& last = layout.rows.back();
            ASSERT_LT(layout.cursor.x, area.width) << typed << " typed";
            if (layout.scroll > 0) {
                ASSERT_EQ(layout.cursor.y, last.row) << typed << " typed";
                ASSERT_EQ(layout.cursor.x, last.column + last.shownColumns) << typed << " typed";
                ASSERT_EQ(last.shown.back(), line.text.back()) << typed << " typed";
            }
        }
    }
}

}  // namespace
