// The writer that gathers the bytes of a save or an export into pieces: every byte arrives
// once and in order, whichever way it came in (written into the room, copied in, a long run
// sent as it stands where its copy is fast); no piece handed on makes the kernel's slow
// copy; the gathered pieces stay within a piece's size; and once the sink refuses, it is
// asked nothing more.
#include "system/piece_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t PAGE = PieceWriter::PAGE;
constexpr std::size_t PIECE = PieceWriter::PIECE_SIZE;
constexpr std::size_t LONG_RUN = PieceWriter::SENT_AS_IT_STANDS;

// What the sink was handed: each piece's address, its place in the output and its size, and
// all the bytes.
struct Received {
    struct Piece {
        const char* address;
        std::uint64_t offset;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    std::string bytes;

    ByteSink sink() {
        return [this](std::string_view piece) {
            pieces.push_back({piece.data(), bytes.size(), piece.size()});
            bytes.append(piece);
            return true;
        };
    }
};

// `count` bytes that tell their places apart: a byte out of place shows.
std::string patterned(std::size_t count, char seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    }
    return bytes;
}

void writeIntoRoom(PieceWriter& out, std::string_view bytes) {
    char* const at = out.room(bytes.size());
    std::copy(bytes.begin(), bytes.end(), at);
    out.wrote(at + bytes.size());
}

// A long run from a buffer of its own, starting `shift` bytes past a page boundary.
struct RunAt {
    std::vector<char> buffer;
    std::string_view run;
    RunAt(std::size_t size, std::size_t shift, char seed) : buffer(size + 2 * PAGE) {
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        char* const start = buffer.data() + (PAGE - address % PAGE) % PAGE + shift;
        const std::string bytes = patterned(size, seed);
        std::copy(bytes.begin(), bytes.end(), start);
        run = {start, size};
    }
};

TEST(CopiedSlowly, OnlyASourceAFewBytesBehindItsPlaceInThePage) {
    alignas(4096) static char page[2 * PAGE];
    struct Case {
        std::uint64_t offset;
        std::size_t at;  // the source's place in `page`
        bool slow;
    };
    for (const Case c : {Case{0, 0, false}, Case{4096 * 3 + 17, 17, false}, Case{1, 0, true},
                         Case{63, 0, true}, Case{64, 0, false}, Case{100, 40, true},
                         Case{100, 36, false}, Case{0, 1, false}, Case{4095, 0, false}}) {
        EXPECT_EQ(copiedSlowly(c.offset, page + c.at), c.slow) << c.offset << " from " << c.at;
    }
}

// Bytes by every road, in one output: lines into the room, a line longer than a piece,
// short copies, and long runs from places that give a slow copy and places that do not.
TEST(PieceWriter, EveryByteArrivesOnceInOrderAndNoPieceIsASlowCopy) {
    Received received;
    const ByteSink sink = received.sink();
    PieceWriter out(sink);
    std::string expected;

    for (int line = 0; line < 20000; ++line) {  // about six pieces of short lines
        const std::string bytes = patterned(static_cast<std::size_t>(40 + line % 97), 'a');
        writeIntoRoom(out, bytes);
        expected += bytes;
    }
    const std::string longLine = patterned(3 * PIECE + 12345, 'L');
    writeIntoRoom(out, longLine);
    expected += longLine;
    // Each run lies `behind` bytes behind its place in the output, within a page.
    struct Run {
        std::size_t size;
        std::size_t behind;
        bool asItStands;
    };
    const Run runs[] = {{LONG_RUN, 0, true},   {2 * PIECE + 1, 0, true}, {LONG_RUN + 7, 5, false},
                        {LONG_RUN, 63, false}, {LONG_RUN, 64, true},     {LONG_RUN - 1, 0, false}};
    std::vector<std::unique_ptr<RunAt>> kept;
    for (const Run& run : runs) {
        const std::size_t shift = (expected.size() + PAGE - run.behind) % PAGE;
        const char seed = static_cast<char>('r' + kept.size());
        kept.push_back(std::make_unique<RunAt>(run.size, shift, seed));
        ASSERT_TRUE(out.append(kept.back()->run));
        expected += kept.back()->run;
        const std::string few = patterned(1 + expected.size() % 50, 'f');
        ASSERT_TRUE(out.append(few));
        expected += few;
    }
    ASSERT_TRUE(out.finish());

    ASSERT_EQ(received.bytes.size(), expected.size());
    EXPECT_TRUE(received.bytes == expected);
    std::vector<bool> sentAsItStands(kept.size(), false);
    for (const Received::Piece& piece : received.pieces) {
        EXPECT_FALSE(copiedSlowly(piece.offset, piece.address)) << "piece at " << piece.offset;
        bool fromARun = false;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::string_view run = kept[k]->run;
            if (piece.address >= run.data() && piece.address < run.data() + run.size()) {
                EXPECT_EQ(piece.address, run.data());
                EXPECT_EQ(piece.size, run.size());
                sentAsItStands[k] = true;
                fromARun = true;
            }
        }
        if (fromARun) {
            continue;
        }
        // Gathered: at the very place of its first byte within a page, and never more than
        // a piece, a line longer than one included.
        EXPECT_EQ((reinterpret_cast<std::uintptr_t>(piece.address) - piece.offset) % PAGE, 0u)
            << "piece at " << piece.offset;
        EXPECT_LE(piece.size, PIECE) << "piece at " << piece.offset;
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(sentAsItStands[k], runs[k].asItStands)
            << "run of " << runs[k].size << " bytes, " << runs[k].behind << " behind";
    }
}

TEST(PieceWriter, ARefusedPieceIsTheSinksLastCall) {
    struct Case {
        const char* name;
        void (*feed)(PieceWriter&);
    };
    const Case cases[] = {
        {"into the room",
         [](PieceWriter& out) {
             for (int i = 0; i < 40000; ++i) {
                 writeIntoRoom(out, patterned(50, 'x'));
             }
         }},
        {"copied in",
         [](PieceWriter& out) {
             for (int i = 0; i < 40000; ++i) {
                 out.append(patterned(50, 'y'));
             }
         }},
        {"long runs",
         [](PieceWriter& out) {
             const RunAt run(LONG_RUN, 0, 'z');
             for (int i = 0; i < 40; ++i) {
                 out.append(run.run);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const ByteSink sink = [&calls](std::string_view) { return ++calls < 2; };
        PieceWriter out(sink);
        c.feed(out);
        EXPECT_TRUE(out.refused());
        EXPECT_FALSE(out.append("more"));
        EXPECT_FALSE(out.finish());
        EXPECT_EQ(calls, 2);
    }
}

TEST(PieceWriter, NothingWrittenSendsNothing) {
    int calls = 0;
    const ByteSink sink = [&calls](std::string_view) { return ++calls > 0; };
    PieceWriter out(sink);
    EXPECT_TRUE(out.finish());
    EXPECT_EQ(calls, 0);
}

}  // namespace
