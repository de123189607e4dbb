// A replacement gives back what it took on every path, however it ends: the file replaced by
// a rename or written in place, content that fails halfway or throws, a file refused. No
// descriptor stays open, no temporary stays beside the file, and a failure leaves the old
// bytes. Each test runs in a fresh directory of its own, its working directory meanwhile.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/durable_file.h"

namespace {

namespace fs = std::filesystem;

const std::string FILE_NAME = "Contacts.txt";
const std::string OLD_BYTES = "7|Ann|Lee|555\r\n";
const std::string NEW_BYTES = "1|Bob|Day|123\r\n2|Cid|Fox|456\r\n";

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> directoryNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The lowest descriptor free: a descriptor left open takes it, so it moves on.
int lowestFreeDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

class HeldOnEveryPath : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "durable_file_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        fs::current_path(directory_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

  private:
    fs::path previous_;
    fs::path directory_;
};

bool writeNewBytes(const ByteSink& write) {
    return write(NEW_BYTES);
}

// Writes a piece, then fails as a full disk would.
bool failAfterAPiece(const ByteSink& write) {
    return write(NEW_BYTES.substr(0, 7)) && false;
}

// Writes a piece, then runs out of memory.
bool throwAfterAPiece(const ByteSink& write) {
    write(NEW_BYTES.substr(0, 7));
    throw std::runtime_error("out of memory");
}

void oldFile() {
    putBytes(FILE_NAME, OLD_BYTES);
}
void oldFileOfTwoNames() {
    putBytes(FILE_NAME, OLD_BYTES);
    fs::create_hard_link(FILE_NAME, "Other name.txt");
}
void directoryInItsPlace() {
    fs::create_directory(FILE_NAME);
}

struct PathCase {
    const char* name;
    void (*before)();
    bool (*content)(const ByteSink&);
    Replacing where;
    bool replaced;
    bool throws;
    std::string bytesAfter;  // of the file, and of its other name where it has one
    std::vector<std::string> namesAfter;
};

TEST_F(HeldOnEveryPath, NoDescriptorNorTemporaryOutlivesAReplacement) {
    const std::vector<std::string> one = {FILE_NAME};
    const std::vector<std::string> two = {FILE_NAME, "Other name.txt"};
    const PathCase cases[] = {
        {"replaced by a rename", oldFile, writeNewBytes, Replacing::InPlaceWhereNeeded, true, false,
         NEW_BYTES, one},
        {"a new file", [] {}, writeNewBytes, Replacing::InPlaceWhereNeeded, true, false, NEW_BYTES,
         one},
        {"written in place", oldFileOfTwoNames, writeNewBytes, Replacing::InPlaceWhereNeeded, true,
         false, NEW_BYTES, two},
        {"content that fails", oldFile, failAfterAPiece, Replacing::InPlaceWhereNeeded, false,
         false, OLD_BYTES, one},
        {"content that fails, by a rename all the same", oldFileOfTwoNames, failAfterAPiece,
         Replacing::AlwaysByRename, false, false, OLD_BYTES, two},
        {"content that throws", oldFile, throwAfterAPiece, Replacing::InPlaceWhereNeeded, false,
         true, OLD_BYTES, one},
        {"a directory refused", directoryInItsPlace, writeNewBytes, Replacing::InPlaceWhereNeeded,
         false, false, "", one},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : directoryNames()) {
            fs::remove_all(name);
        }
        c.before();
        const int freeBefore = lowestFreeDescriptor();
        bool thrown = false;
        Replacement done;
        try {
            done = replaceFileDurably(FILE_NAME, c.content, c.where);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.throws);
        EXPECT_EQ(static_cast<bool>(done), c.replaced);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
        EXPECT_EQ(directoryNames(), c.namesAfter);
        if (!fs::is_directory(FILE_NAME)) {
            EXPECT_EQ(bytesOf(FILE_NAME), c.bytesAfter);
        }
        if (c.namesAfter.size() > 1) {
            EXPECT_EQ(bytesOf(c.namesAfter[1]),
                      c.where == Replacing::AlwaysByRename ? OLD_BYTES : c.bytesAfter);
        }
    }
}

// The reads too, a directory among them, which is opened before it is refused.
TEST_F(HeldOnEveryPath, NoDescriptorOutlivesARead) {
    putBytes(FILE_NAME, OLD_BYTES);
    fs::create_directory("a directory");
    for (const std::string& path : {FILE_NAME, std::string("a directory")}) {
        SCOPED_TRACE(path);
        const bool isFile = path == FILE_NAME;
        const int freeBefore = lowestFreeDescriptor();
        LargeBytes bytes;
        EXPECT_EQ(readWholeFile(path, bytes), isFile);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
        std::uint64_t seen = 0;
        EXPECT_EQ(readFileInPieces(path, [&seen](const PieceReader&, const RangeReader&,
                                                 std::uint64_t size) { seen = size; }),
                  isFile);
        EXPECT_EQ(seen, isFile ? OLD_BYTES.size() : 0u);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
        EXPECT_EQ(fileHolds(path, writeNewBytes), false);
        EXPECT_EQ(fileHolds(path, [](const ByteSink& write) { return write(OLD_BYTES); }), isFile);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
    }
}

}  // namespace
