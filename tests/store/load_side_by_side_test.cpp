// A large contacts file is read by several threads, a stretch of whole lines each, and what
// they read is taken into the table in the file's order. Whatever the number of threads and
// the size of the stretches, the table must come out as one thread reading in order makes
// it: the same contacts, the same lines without an id, the same order noted, and the same
// lines marked as written (which a save sends on as they stand). The files mix the common
// line with every kind the quick path declines, so that such lines fall at the start, in
// the middle and at the end of stretches, and a stretch may be a single line.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/contact_table.h"
#include "store/contacts_format.h"
#include "store/contacts_format_internal.h"
#include "system/large_memory.h"

namespace {

struct Read {
    ContactTable table;
    std::vector<std::size_t> withoutId;
};

Read readWith(const std::string& bytes, std::size_t threads, std::size_t stretchBytes) {
    Read read;
    appendContactsFromFileWith(LargeBytes::copyOf(bytes), read.table, read.withoutId, threads,
                               stretchBytes);
    return read;
}

Read readAsLoadingDoes(const std::string& bytes) {
    Read read;
    appendContactsFromFile(LargeBytes::copyOf(bytes), read.table, read.withoutId);
    return read;
}

void expectSameRead(const Read& got, const Read& inOrder) {
    ASSERT_EQ(got.table.size(), inOrder.table.size());
    EXPECT_TRUE(got.table == inOrder.table);
    EXPECT_EQ(got.withoutId, inOrder.withoutId);
    EXPECT_EQ(got.table.knownSorted(), inOrder.table.knownSorted());
    for (std::size_t i = 0; i < got.table.size(); ++i) {
        const LinesAsRead marked = linesAsRead(got.table, i, i + 1);
        const LinesAsRead expected = linesAsRead(inOrder.table, i, i + 1);
        ASSERT_EQ(marked.bytes, expected.bytes) << "contact " << i;
        ASSERT_EQ(marked.count, expected.count) << "contact " << i;
    }
}

// Lines the quick path declines, each read the general way.
const std::vector<std::string>& declinedLines() {
    static const std::vector<std::string> lines = {
        "x|NoId|B|1\r\n",
        "007|LeadingZero|B|1\r\n",
        "-5|Negative|B|1\r\n",
        "2147483648|IdTooLarge|B|1\r\n",
        "5|Empty||Piece|1\r\n",
        "5|Four|Texts|1|D\r\n",
        "5|TwoTexts\r\n",
        "no separator\r\n",
        "\r\n",
        "\n",
        "|\n",
        "5|" + std::string(300, 'L') + "|Long|1\r\n",
        "5|A|" + std::string(70, 'x') + "|1\r\n",
    };
    return lines;
}

std::string commonLine(std::mt19937& random, std::string& name) {
    // Mostly rising first names, now and then one that sorts before the last.
    if (random() % 50 == 0) {
        name = "A" + name;
    } else {
        name += static_cast<char>('a' + random() % 26);
        if (name.size() > 12) {
            name = name.substr(0, 3);
            name[0] = static_cast<char>(name[0] + 1);
        }
    }
    const std::string id = std::to_string(1 + random() % 900000000);
    return id + "|" + name + "|Lee|" + std::to_string(random() % 100000) +
           (random() % 10 == 0 ? "\n" : "\r\n");
}

// `lines` lines, one in `declinedEvery` (on average) declined by the quick path.
std::string mixedFile(unsigned seed, std::size_t lines, unsigned declinedEvery) {
    std::mt19937 random(seed);
    std::string name = "Bob";
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (declinedEvery > 0 && random() % declinedEvery == 0) {
            text += declinedLines()[random() % declinedLines().size()];
        } else {
            text += commonLine(random, name);
        }
    }
    return text;
}

TEST(LoadSideBySide, ReadsWhatOneThreadReads) {
    struct FileCase {
        const char* name;
        std::string bytes;
    };
    std::vector<FileCase> files = {
        {"empty", ""},
        {"one common line", "7|Ann|Lee|555\r\n"},
        {"no line end at the end", mixedFile(1, 40, 0) + "9|Zed|Z|9"},
        {"declined line at the end without a line end", mixedFile(2, 40, 0) + "x|Zed|Z|9"},
        {"only declined lines", mixedFile(3, 60, 1)},
        {"common lines only", mixedFile(4, 300, 0)},
        {"one line in eight declined", mixedFile(5, 300, 8)},
        {"one line in two declined", mixedFile(6, 300, 2)},
        {"a line longer than a stretch",
         mixedFile(7, 20, 0) + "5|" + std::string(5000, 'W') + "|Wide|1\r\n" + mixedFile(8, 20, 0)},
        {"falling names across lines", "3|Cc|x|1\r\n2|Bb|x|1\r\n1|Aa|x|1\r\n"},
    };
    for (const FileCase& file : files) {
        SCOPED_TRACE(file.name);
        const Read inOrder = readWith(file.bytes, 1, 1);
        for (const std::size_t threads : {2u, 3u, 8u}) {
            for (const std::size_t stretchBytes : {1u, 17u, 64u, 700u, 1u << 20}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, stretches of " +
                             std::to_string(stretchBytes) + " bytes");
                expectSameRead(readWith(file.bytes, threads, stretchBytes), inOrder);
            }
        }
    }
}

// Whether the file is in order is noted as one reading notes it, also where the reading
// threads compare two names of one stretch: names that differ past their eighth byte, in a
// byte above 127 or a zero byte, or are prefixes of each other.
TEST(LoadSideBySide, NotesTheOrderAsOneThreadDoes) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Ann", "Ann"},
        {"Ann", "Bob"},
        {"Bob", "Ann"},
        {"A", "Ab"},
        {"Ab", "A"},
        {"Abcdefgh", "Abcdefgg"},
        {"Abcdefghi", "Abcdefgha"},
        {"Abcdefgh", "Abcdefghz"},
        {"Abcdefghijklmnoq", "Abcdefghijklmnop"},
        {"A\xe9", "Az"},
        {"Az", "A\xe9"},
        {std::string("A\0", 2), "A"},
        {"A", std::string("A\0", 2)},
    };
    for (const auto& [first, second] : names) {
        SCOPED_TRACE(first + " then " + second);
        const std::string bytes = "1|" + first + "|x|1\r\n2|" + second + "|y|2\r\n";
        const Read inOrder = readWith(bytes, 1, 1);
        expectSameRead(readWith(bytes, 2, 1 << 20), inOrder);
        // Each line a stretch of its own: the two are compared as the table takes them.
        expectSameRead(readWith(bytes, 2, 1), inOrder);
    }
}

// A file as large as the reader reads side by side of its own accord.
TEST(LoadSideBySide, ALargeFileLoadsAsInOrder) {
    const std::string bytes = mixedFile(9, 200000, 5000);
    ASSERT_GT(bytes.size(), std::size_t{4} << 20);
    expectSameRead(readAsLoadingDoes(bytes), readWith(bytes, 1, 1));
}

}  // namespace
