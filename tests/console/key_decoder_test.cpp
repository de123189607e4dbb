// The key decoder: bytes from the terminal into the console's key codes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/vt_sequences.h"

namespace {

using namespace std::string_literals;

std::string printable(std::string_view bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            shown += "ESC";
        } else if (c < 0x20 || c >= 0x7F) {
            shown += "\\x" + std::to_string(c);
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return shown;
}

std::vector<int> codesOf(const KeyDecoding& d) {
    return std::vector<int>(d.codes, d.codes + d.codeCount);
}

struct DecodeCase {
    std::string bytes;
    bool inputPaused;
    std::size_t used;
    std::vector<int> codes;
};

void expectDecodes(const DecodeCase& c) {
    SCOPED_TRACE(printable(c.bytes) + (c.inputPaused ? " (paused)" : ""));
    const KeyDecoding d = decodeKeyBytes(c.bytes, c.inputPaused);
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.used, c.used);
    ASSERT_GE(d.codeCount, 0);
    ASSERT_LE(d.codeCount, 2);
    EXPECT_EQ(codesOf(d), c.codes);
}

TEST(KeyDecoder, PlainBytesGiveThemselves) {
    const DecodeCase cases[] = {
        {"a", false, 1, {'a'}},
        {"z", false, 1, {'z'}},
        {"A", false, 1, {'A'}},
        {"0", false, 1, {'0'}},
        {" ", false, 1, {' '}},
        {"\x05", false, 1, {KEY_CTRL_E}},
        {"\x0e", false, 1, {KEY_CTRL_N}},
        {"\x11", false, 1, {KEY_CTRL_Q}},
        {"\x13", false, 1, {KEY_CTRL_S}},
        {"\r", false, 1, {KEY_ENTER}},
        {"\n", false, 1, {10}},
        {"\xe9", false, 1, {0xE9}},
        {"\x7f", false, 1, {KEY_BACKSPACE}},  // what most terminals send for Backspace
        {"\x08", false, 1, {KEY_BACKSPACE}},
        {"abc", false, 1, {'a'}},  // one key at a time
        {"\x7f\x7f", false, 1, {KEY_BACKSPACE}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(KeyDecoder, ExtendedKeysGivePrefixAndOwnCode) {
    const int X = EXTENDED_KEY_PREFIX;
    const DecodeCase cases[] = {
        // Arrows, CSI and SS3 forms.
        {"\x1b[A", false, 3, {X, KEY_UP}},
        {"\x1b[B", false, 3, {X, KEY_DOWN}},
        {"\x1b[C", false, 3, {X, KEY_RIGHT}},
        {"\x1b[D", false, 3, {X, KEY_LEFT}},
        {"\x1bOA", false, 3, {X, KEY_UP}},
        {"\x1bOB", false, 3, {X, KEY_DOWN}},
        {"\x1bOC", false, 3, {X, KEY_RIGHT}},
        {"\x1bOD", false, 3, {X, KEY_LEFT}},
        // With modifiers (Ctrl, Shift, Alt): the same key.
        {"\x1b[1;5A", false, 6, {X, KEY_UP}},
        {"\x1b[1;2B", false, 6, {X, KEY_DOWN}},
        {"\x1b[1;3C", false, 6, {X, KEY_RIGHT}},
        {"\x1b[1;6D", false, 6, {X, KEY_LEFT}},
        // Del, also with a modifier.
        {"\x1b[3~", false, 4, {X, KEY_DEL}},
        {"\x1b[3;5~", false, 6, {X, KEY_DEL}},
        {"\x1b[3;2~", false, 6, {X, KEY_DEL}},
        // Home and End in their many forms.
        {"\x1b[H", false, 3, {X, 71}},
        {"\x1b[F", false, 3, {X, 79}},
        {"\x1b[1~", false, 4, {X, 71}},
        {"\x1b[4~", false, 4, {X, 79}},
        {"\x1b[7~", false, 4, {X, 71}},
        {"\x1b[8~", false, 4, {X, 79}},
        {"\x1bOH", false, 3, {X, 71}},
        {"\x1bOF", false, 3, {X, 79}},
        {"\x1b[1;5H", false, 6, {X, 71}},
        // Page Up, Page Down, Insert.
        {"\x1b[5~", false, 4, {X, 73}},
        {"\x1b[6~", false, 4, {X, 81}},
        {"\x1b[2~", false, 4, {X, 82}},
        {"\x1b[6;5~", false, 6, {X, 81}},
        // The bytes after a sequence are the next key's.
        {"\x1b[Aabc", false, 3, {X, KEY_UP}},
        {"\x1b[3~\x1b[3~", false, 4, {X, KEY_DEL}},
        {"\x1b[1;5A1", false, 6, {X, KEY_UP}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(KeyDecoder, FunctionKeysGiveZeroPrefix) {
    const int F = FUNCTION_KEY_PREFIX;
    const DecodeCase cases[] = {
        {"\x1bOP", false, 3, {F, 59}},
        {"\x1bOQ", false, 3, {F, 60}},
        {"\x1bOR", false, 3, {F, 61}},
        {"\x1bOS", false, 3, {F, 62}},
        {"\x1b[11~", false, 5, {F, 59}},
        {"\x1b[12~", false, 5, {F, 60}},
        {"\x1b[13~", false, 5, {F, 61}},
        {"\x1b[14~", false, 5, {F, 62}},
        {"\x1b[15~", false, 5, {F, 63}},
        {"\x1b[17~", false, 5, {F, 64}},
        {"\x1b[18~", false, 5, {F, 65}},
        {"\x1b[19~", false, 5, {F, 66}},
        {"\x1b[20~", false, 5, {F, 67}},
        {"\x1b[21~", false, 5, {F, 68}},
        {"\x1b[15;2~", false, 7, {F, 63}},  // Shift+F5
        {"\x1b[1;5P", false, 6, {F, 59}},   // Ctrl+F1 in xterm's form
        // The Linux console's F1 to F5.
        {"\x1b[[A", false, 4, {F, 59}},
        {"\x1b[[B", false, 4, {F, 60}},
        {"\x1b[[C", false, 4, {F, 61}},
        {"\x1b[[D", false, 4, {F, 62}},
        {"\x1b[[E", false, 4, {F, 63}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(KeyDecoder, EscapeKey) {
    const DecodeCase cases[] = {
        {"\x1b", true, 1, {KEY_ESC}},    // nothing came after it: the Esc key
        {"\x1bx", false, 1, {KEY_ESC}},  // Esc, then the x key on its own
        {"\x1bx", true, 1, {KEY_ESC}},   {"\x1b\x1b", false, 1, {KEY_ESC}},  // Esc pressed twice
        {"\x1b\r", false, 1, {KEY_ESC}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(KeyDecoder, UnfinishedSequenceWaitsForMoreBytes) {
    const std::string starts[] = {"\x1b",   "\x1b[",   "\x1bO",   "\x1b[1", "\x1b[1;",  "\x1b[1;5",
                                  "\x1b[3", "\x1b[3;", "\x1b[15", "\x1b[[", "\x1b[200", "\x1bO5"};
    for (const std::string& bytes : starts) {
        SCOPED_TRACE(printable(bytes));
        const KeyDecoding waiting = decodeKeyBytes(bytes, false);
        EXPECT_FALSE(waiting.complete);
        EXPECT_EQ(waiting.codeCount, 0);
    }
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedWhenInputPauses) {
    const std::string starts[] = {"\x1b[",  "\x1bO",   "\x1b[1",  "\x1b[1;", "\x1b[1;5",
                                  "\x1b[3", "\x1b[3;", "\x1b[15", "\x1b[["};
    for (const std::string& bytes : starts) {
        expectDecodes({bytes, true, bytes.size(), {}});
    }
}

TEST(KeyDecoder, UnknownSequenceIsSwallowedWhole) {
    const DecodeCase cases[] = {
        {"\x1b[Z", false, 3, {}},  // Shift+Tab
        {"\x1b[99~", false, 5, {}},
        {"\x1b[24~", false, 5, {}},  // F12
        {"\x1b[23;5~", false, 7, {}},
        {"\x1b[200~", false, 6, {}},       // start of a bracketed
                                           // paste
        {"\x1b[<0;12;5M", false, 10, {}},  // a mouse report
        {"\x1b[Zab", false, 3, {}},        // the bytes after it stay for the next keys
        {"\x1b[99~1", false, 5, {}},
        {"\x1bOx", false, 3, {}},
        {"\x1b[[Z", false, 4, {}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

// Decodes a byte stream with the key reader's step: bytes arrive `chunk` at a time; an
// unfinished key waits for the next chunk; after the last one, input has paused.
std::vector<int> decodeStream(std::string_view stream, std::size_t chunk) {
    std::vector<int> out;
    std::string pending;
    std::size_t fed = 0;
    bool skipping = false;
    for (;;) {
        const bool paused = fed >= stream.size();
        while (!pending.empty()) {
            // What waits is what the last chunk brought and at most one unfinished key.
            if (pending.size() > chunk + MAX_SEQUENCE_BYTES) {
                ADD_FAILURE() << "the bytes waiting grew to " << pending.size();
                return out;
            }
            const bool wasSkipping = skipping;
            const KeyDecoding d = decodeNextKey(pending, paused, skipping);
            if (!d.complete) {
                break;
            }
            // Every step takes bytes, or ends the skipping of a sequence.
            if ((d.used == 0 && wasSkipping == skipping) || d.used > pending.size()) {
                ADD_FAILURE() << "used " << d.used << " of " << pending.size() << " bytes";
                return out;
            }
            out.insert(out.end(), d.codes, d.codes + d.codeCount);
            pending.erase(0, d.used);
        }
        if (paused) {
            if (!pending.empty()) {
                ADD_FAILURE() << "bytes left over after input paused: " << printable(pending);
            }
            return out;
        }
        const std::size_t take = std::min(chunk, stream.size() - fed);
        pending.append(stream.substr(fed, take));
        fed += take;
    }
}

struct StreamCase {
    std::string bytes;
    std::vector<int> codes;
};

TEST(KeyDecoder, StreamGivesEachKeyWhateverTheChunks) {
    const int X = EXTENDED_KEY_PREFIX;
    const int F = FUNCTION_KEY_PREFIX;
    const StreamCase cases[] = {
        {"\x1b[1;5A", {X, KEY_UP}},
        {"\x1b[1;5Ax", {X, KEY_UP, 'x'}},
        {"\x1b[1;2B\x1b[3;5~", {X, KEY_DOWN, X, KEY_DEL}},
        {"a\x1b[Zb", {'a', 'b'}},
        {"\x1b[24~9", {'9'}},
        {"\x1b[15;2~\x1bOP", {F, 63, F, 59}},
        {"ab\x7f", {'a', 'b', KEY_BACKSPACE}},
        {"\x1b", {KEY_ESC}},
        {"x\x1b", {'x', KEY_ESC}},
        {"\x1b\x1b[C", {KEY_ESC, X, KEY_RIGHT}},
        {"\x1b[1;5", {}},  // cut off by the pause: dropped, no digits
        {"\x1b[200~jo\x1b[201~", {'j', 'o'}},
        // A sequence cut short by a key of its own loses that key.
        {"\x1b[\r", {KEY_ENTER}},
        {"\x1b[\x1b", {KEY_ESC}},
        {"\x1b[\x7f", {KEY_BACKSPACE}},
        {"\x1bO\r", {KEY_ENTER}},
        {"\x1b[1;\ra", {KEY_ENTER, 'a'}},
    };
    for (const StreamCase& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{64}}) {
            SCOPED_TRACE(printable(c.bytes) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(decodeStream(c.bytes, chunk), c.codes);
        }
    }
}

TEST(KeyDecoder, ModifierDigitsNeverComeOutAsKeys) {
    const std::string sequences[] = {"\x1b[1;5A",  "\x1b[1;2B", "\x1b[1;3C",     "\x1b[1;5D",
                                     "\x1b[3;5~",  "\x1b[5;5~", "\x1b[15;5~",    "\x1b[1;5P",
                                     "\x1b[24;5~", "\x1b[1;5Z", "\x1b[123;45;6~"};
    for (const std::string& sequence : sequences) {
        SCOPED_TRACE(printable(sequence));
        for (int code : decodeStream(sequence, 1)) {
            EXPECT_FALSE(code >= '0' && code <= '9') << "code " << code;
        }
    }
}

// A terminal's answer to a query (here a device attributes report) is a sequence like any
// other, however many parameters it carries.
TEST(KeyDecoder, LongSequenceIsSwallowedWhole) {
    const std::string report = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    for (std::size_t chunk : {std::size_t{1}, report.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        EXPECT_EQ(decodeStream(report + "a", chunk), std::vector<int>{'a'});
    }
}

// A sequence too long to be a key is dropped whole, however long it runs, and the keys
// after it come through; decoding takes time in proportion to the bytes.
TEST(KeyDecoder, OverlongSequenceIsDroppedWholeAndTheNextKeyKept) {
    const std::string digits(200'000, '1');
    const StreamCase cases[] = {
        {"\x1b[" + digits + "Ax", {'x'}},
        {"\x1b[" + digits + "~\x1b[B", {EXTENDED_KEY_PREFIX, KEY_DOWN}},
        {"\x1bO" + digits + "Pq", {'q'}},
        {"\x1b[" + std::string(40, ';') + "\ry", {KEY_ENTER, 'y'}},  // cut short by Enter
        {"\x1b[" + std::string(29, '1') + "~z", {'z'}},              // 32 bytes: still a sequence
    };
    for (const StreamCase& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes in chunks of " +
                         std::to_string(chunk));
            EXPECT_EQ(decodeStream(c.bytes, chunk), c.codes);
        }
    }
}

}  // namespace
