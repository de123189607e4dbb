/*
 * Checks that words are read one by one from typed lines, with the unused words of a line kept
 * between calls. The tests pass a queue of lines through a callback to readWord, which asks for
 * another line only when the kept one has no words left. The TypedWords object carries that
 * remainder, so successive reads must share it. An empty string from the callback means end of
 * input, while an empty typed line still holds its newline.
 */
#include "ui/typed_words.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Typed lines handed out one at a time, as a terminal in line mode gives them.
struct TypedLines {
    std::deque<std::string> lines;
    int linesTaken = 0;
    // The callback holds a pointer to this object, which must outlive it. Callbacks from separate
    // calls share one queue and one count.
    LineSource source() {
        return [this]() -> std::string {
            if (lines.empty()) {
                return {};
            }
            std::string line = lines.front();
            lines.pop_front();
            ++linesTaken;
            return line;
        };
    }
};

std::vector<std::string> readAll(TypedWords& words, TypedLines& typed) {
    std::vector<std::string> got;
    std::string word;
    while (readWord(words, typed.source(), word)) {
        got.push_back(word);
    }
    return got;
}

TEST(TypedWords, SplitsLinesIntoWordsAndSkipsEmptyLines) {
    struct Case {
        std::deque<std::string> lines;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"John Smith 555\n"}, {"John", "Smith", "555"}},
        {{"\n", "   \n", "\t Ann \n", "Lee\n"}, {"Ann", "Lee"}},
        {{" . \n", "..\n", ".x\n"}, {".", "..", ".x"}},
        {{"last-line-without-end"}, {"last-line-without-end"}},
        {{"a|b c\n"}, {"a|b", "c"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TypedWords words;
        TypedLines typed{c.lines};
        // The row without words needs its own label, since front() on an empty vector is
        // undefined.
        SCOPED_TRACE(c.words.empty() ? "none" : c.words.front());
        EXPECT_EQ(readAll(words, typed), c.words);
    }
}

TEST(TypedWords, ReadsALineOnlyWhenTheLastOneIsUsedUp) {
    TypedWords words;
    TypedLines typed{{"Ann Lee\n", "555 Bob\n"}};
    std::string word;
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "Ann");
    EXPECT_EQ(typed.linesTaken, 1);
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "Lee");
    EXPECT_EQ(typed.linesTaken, 1);
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "555");
    EXPECT_EQ(typed.linesTaken, 2);
    // "Bob" waits for the next prompt, also one of a later form.
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "Bob");
    EXPECT_FALSE(readWord(words, typed.source(), word));
}

TEST(TypedWords, DroppingTheRestOfALineKeepsTheLinesAfterIt) {
    TypedWords words;
    TypedLines typed{{"a|b Lee 555\n", "Ann\n"}};
    std::string word;
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "a|b");
    // Discards "Lee 555", the rest of the line already taken; "Ann" is still in the queue and
    // comes next.
    dropRestOfLine(words);
    ASSERT_TRUE(readWord(words, typed.source(), word));
    EXPECT_EQ(word, "Ann");
}

TEST(TypedWords, EndOfInputInTheMiddleOfALineGivesTheWordsBeforeIt) {
    TypedWords words;
    TypedLines typed{{"Ann Lee"}};
    EXPECT_EQ(readAll(words, typed), (std::vector<std::string>{"Ann", "Lee"}));
    std::string word;
    // Asking again after the end still gives false.
    EXPECT_FALSE(readWord(words, typed.source(), word));
}

}  // namespace
