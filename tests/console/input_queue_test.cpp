// The queue of input bytes: keys and lines taken from its front, the platform asked for
// more only when the front gives nothing whole.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input_queue.h"

namespace {

// What the scripted input does at each wait: bytes arrive, or the wait ends another way.
struct Step {
    InputWait wait;
    // Appended whatever `wait` says; every scripted step that isn't `Arrived` leaves it empty.
    std::string bytes;
};

// Shared by every test here and used up from the front, so each test assigns it afresh, which also
// drops steps an earlier test left behind.
std::deque<Step> script;
std::vector<int> timeoutsAsked;

// Stands in for the platform's wait. It appends to the bytes already queued rather than replacing
// them, so an unfinished key or line keeps its start. A script that has run out answers `Ended` at
// every further call, which lets the reading loops stop.
InputWait scriptedFill(std::string& bytes, int timeoutMs, bool) {
    timeoutsAsked.push_back(timeoutMs);
    if (script.empty()) {
        return InputWait::Ended;
    }
    // A copy, since `pop_front` destroys the element.
    const Step step = script.front();
    script.pop_front();
    bytes += step.bytes;
    return step.wait;
}

// Reads keys until the end of input and keeps the end marker as the last pair, so expected lists
// close with `{NONE, ENDED}`. The prefix is checked too: the same code under another prefix is a
// key, not the end.
std::vector<std::pair<int, int>> keysUntilTheEnd(InputQueue& queue) {
    std::vector<std::pair<int, int>> keys;
    for (;;) {
        const KeyPress key = readQueuedKey(queue, scriptedFill);
        keys.emplace_back(key.prefix, key.code);
        if (key.code == KEY_INPUT_ENDED && key.prefix == NO_KEY_PREFIX) {
            return keys;
        }
    }
}

constexpr int NONE = NO_KEY_PREFIX;
constexpr int ENDED = KEY_INPUT_ENDED;

struct KeyCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> keys;
};

class QueuedKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(QueuedKeyTest, GivesTheKeysOfTheBytesInTheirOrder) {
    script.assign(GetParam().steps.begin(), GetParam().steps.end());
    InputQueue queue;
    EXPECT_EQ(keysUntilTheEnd(queue), GetParam().keys);
}

// In `LoneEscWhenNothingFollows` the first step queues ESC, which could still start a sequence;
// the timed-out wait settles it as `KEY_ESC`, the next step brings x, and the empty script then
// gives the end.
INSTANTIATE_TEST_SUITE_P(
    Input, QueuedKeyTest,
    ::testing::Values(KeyCase{"BytesAsTheyCome",
                              {{InputWait::Arrived, "ab"}},
                              {{NONE, 'a'}, {NONE, 'b'}, {NONE, ENDED}}},
                      KeyCase{"LoneEscWhenNothingFollows",
                              {{InputWait::Arrived, "\x1b"},
                               {InputWait::TimedOut, ""},
                               {InputWait::Arrived, "x"}},
                              {{NONE, KEY_ESC}, {NONE, 'x'}, {NONE, ENDED}}},
                      KeyCase{"SequenceWhoseRestComesLater",
                              {{InputWait::Arrived, "\x1b["}, {InputWait::Arrived, "A"}},
                              {{EXTENDED_KEY_PREFIX, KEY_UP}, {NONE, ENDED}}},
                      KeyCase{"ScreenChangedWhileNothingWaits",
                              {{InputWait::WokenUp, ""}, {InputWait::Arrived, "q"}},
                              {{NONE, KEY_SCREEN_CHANGED}, {NONE, 'q'}, {NONE, ENDED}}},
                      KeyCase{"EscAtTheEndOfInput",
                              {{InputWait::Arrived, "\x1b"}, {InputWait::Ended, ""}},
                              {{NONE, KEY_ESC}, {NONE, ENDED}}}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(QueuedKeyTest, WaitsForTheRestOfASequenceOnlyAShortWhile) {
    script = {{InputWait::Arrived, "\x1b"}, {InputWait::TimedOut, ""}};
    // The list grows across tests run in one process, so it has to be emptied before the waits are
    // compared.
    timeoutsAsked.clear();
    InputQueue queue;
    readQueuedKey(queue, scriptedFill);
    // Exactly two waits: an unlimited one while the queue is empty, then a bounded one once ESC is
    // waiting for a possible rest.
    EXPECT_EQ(timeoutsAsked, (std::vector<int>{WAIT_FOR_EVER, ESCAPE_WAIT_MS}));
}

TEST(QueuedLineTest, LinesAndKeysShareTheQueue) {
    // The split falls inside the second line: "Bo" stays queued after the first line is taken and
    // joins "b\n" from the next step. CR LF comes out as a single "\n".
    script = {{InputWait::Arrived, "Ann Lee\r\nBo"}, {InputWait::Arrived, "b\nz"}};
    InputQueue queue;
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "Ann Lee\n");
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "Bob\n");
    // The script is already empty here, so z can only come from what the line read left in the
    // queue.
    const KeyPress key = readQueuedKey(queue, scriptedFill);
    EXPECT_EQ(key.code, 'z');
    // The end of input: nothing more, however often asked.
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "");
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "");
}

TEST(QueuedLineTest, WhatIsLeftBeforeTheEndIsTheLastLine) {
    script = {{InputWait::Arrived, "tail"}, {InputWait::Ended, ""}};
    InputQueue queue;
    // No "\n" at the end, because the input ended before a line break came.
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "tail");
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "");
}

// ---------------------------------------------------------------------------------------
// A line longer than one read of the platform: it comes in several parts, and what follows
// it comes in the part that ends it.

constexpr std::size_t ONE_READ = 4096;

// The input split as the platform reads it, ONE_READ bytes at a time.
std::deque<Step> readsOf(const std::string& input) {
    std::deque<Step> reads;
    for (std::size_t at = 0; at < input.size(); at += ONE_READ) {
        // `substr` stops at the end of the input, so the last read may be shorter.
        reads.push_back({InputWait::Arrived, input.substr(at, ONE_READ)});
    }
    return reads;
}

// The alphabet repeats every 26 letters and 4096 is no multiple of 26 (the second read starts at
// 'o'), so a lost, repeated or swapped read breaks the pattern.
std::string longWord(std::size_t length) {
    std::string word;
    for (std::size_t i = 0; i < length; ++i) {
        word.push_back(static_cast<char>('a' + i % 26));
    }
    return word;
}

TEST(LongInputLineTest, ALineLongerThanOneReadAndTheNextBothComeWhole) {
    const std::string first = longWord(5000) + " Lee 5\n";
    const std::string second = "Bob Ray 6\n";
    // 5007 + 10 + 1 = 5018 bytes make reads of 4096 and 922. The first line ends 911 bytes into
    // the second read, leaving 11 bytes queued for the second line and the key.
    script = readsOf(first + second + "\x11");
    InputQueue queue;
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), first);
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), second);
    EXPECT_EQ(readQueuedKey(queue, scriptedFill).code, KEY_CTRL_Q);
    EXPECT_EQ(readQueuedLine(queue, scriptedFill), "");
}

TEST(LongInputLineTest, KeysOfALineLongerThanOneReadAndTheNextComeInOrder) {
    // Typed at a terminal: the line editor takes the same bytes a key at a time.
    const std::string typed = longWord(5000) + "\r" + "Bob Ray 6\r" + "\x11";
    script = readsOf(typed);
    InputQueue queue;
    std::string keys;
    for (const auto& [prefix, code] : keysUntilTheEnd(queue)) {
        // The end marker stands for no byte typed.
        if (code != ENDED) {
            ASSERT_EQ(prefix, NONE);
            keys.push_back(static_cast<char>(code));
        }
    }
    EXPECT_EQ(keys.size(), typed.size());
    // Compared inside `EXPECT_TRUE` so that a failure doesn't print two strings of some 5000
    // characters; the size check before it gives the counts.
    EXPECT_TRUE(keys == typed) << "the keys differ from the bytes typed";
}

}  // namespace
