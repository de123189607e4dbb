// The files of a folder that another program keeps in step: the listing over folders laid
// out by hand (cards, writes under way, the collection's own small files, subfolders), a
// folder that is gone or is no folder, and the writes such a program needs: a replacement
// that is a new file under the old name, a new file that never replaces one (alone, or many
// written together), a removal.
// Each test works in a fresh folder of its own. Portable: it runs under wine too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "system/durable_file.h"
#include "system/file_messages.h"
#include "system/folder_files.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesOf(const std::vector<FolderFile>& files) {
    std::vector<std::string> names;
    for (const FolderFile& file : files) {
        names.push_back(file.name);
    }
    return names;
}

class FolderFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() /
                  ("folder_files_" + std::to_string(random()) + "_" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string folder() const { return folder_.string(); }
    fs::path at(const std::string& name) const { return folder_ / name; }

  private:
    fs::path folder_;
};

// ---- Listing

struct ListingCase {
    const char* name;
    std::vector<std::string> files;    // made with their own names as their bytes
    std::vector<std::string> folders;  // made empty
};

class FolderListingTest : public FolderFilesTest,
                          public ::testing::WithParamInterface<ListingCase> {};

TEST_P(FolderListingTest, GivesEveryFileAndFolderByNameWithItsIdentity) {
    const ListingCase& c = GetParam();
    for (const std::string& name : c.files) {
        putBytes(at(name), name + "\r\n");
    }
    for (const std::string& name : c.folders) {
        fs::create_directory(at(name));
    }
    const FolderListing listing = listFolder(folder());
    ASSERT_EQ(listing.state, FolderState::Listed) << listing.reason;
    std::vector<std::string> files = c.files;
    std::vector<std::string> folders = c.folders;
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(namesOf(listing.files), files);
    EXPECT_EQ(listing.folders, folders);
    for (const FolderFile& file : listing.files) {
        const FileIdentity expected = identityOf(at(file.name).string());
        EXPECT_TRUE(file.readable) << file.name;
        EXPECT_EQ(file.identity, expected) << file.name;
        EXPECT_EQ(file.identity.size, file.name.size() + 2) << file.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderListingTest,
    ::testing::Values(ListingCase{"Empty", {}, {}},
                      ListingCase{"Cards", {"b.vcf", "a.vcf", "c3f0.vcf"}, {}},
                      ListingCase{"CardsBesideWritesUnderWayAndTheCollectionsFiles",
                                  {"a.vcf", ".a.vcf.77.tmp", "x.vcf.tmp", "displayname", "color"},
                                  {}},
                      ListingCase{"CollectionsInsteadOfCards", {}, {"contacts", "work"}},
                      ListingCase{"CardsAndAFolder", {"a.vcf"}, {"old"}}),
    [](const ::testing::TestParamInfo<ListingCase>& named) {
        return std::string(named.param.name);
    });

TEST_F(FolderFilesTest, AFolderThatIsGoneOrIsNoFolderIsSaidToBeSo) {
    const FolderListing gone = listFolder(at("missing").string());
    EXPECT_EQ(gone.state, FolderState::Gone);
    EXPECT_FALSE(gone.reason.empty());

    putBytes(at("plain"), "not a folder");
    const FolderListing file = listFolder(at("plain").string());
    EXPECT_EQ(file.state, FolderState::Unreadable);
    EXPECT_FALSE(file.reason.empty());
}

// ---- Writing

TEST_F(FolderFilesTest, AReplacementIsANewFileUnderTheOldNameAndLeavesNoTemporary) {
    putBytes(at("a.vcf"), "old\r\n");
    const FileIdentity before = identityOf(at("a.vcf").string());
    const FolderWrite write = replaceFolderFile(folder(), "a.vcf", "new bytes\r\n");
    ASSERT_EQ(write.outcome, FolderWrite::Written);
    EXPECT_EQ(bytesOf(at("a.vcf")), "new bytes\r\n");
    EXPECT_EQ(namesIn(at("")), (std::vector<std::string>{"a.vcf"}));
    const FileIdentity after = identityOf(at("a.vcf").string());
    EXPECT_NE(after.inode, before.inode);  // renamed over, never rewritten where it stood
    EXPECT_EQ(write.written, after);
}

TEST_F(FolderFilesTest, AReplacementMakesAFileThatIsNotThereYet) {
    const FolderWrite write = replaceFolderFile(folder(), "n.vcf", "card\r\n");
    ASSERT_EQ(write.outcome, FolderWrite::Written);
    EXPECT_EQ(bytesOf(at("n.vcf")), "card\r\n");
    EXPECT_EQ(write.written, identityOf(at("n.vcf").string()));
}

TEST_F(FolderFilesTest, ANewFileNeverReplacesOneOfItsName) {
    putBytes(at("a.vcf"), "theirs\r\n");
    const FolderWrite taken = addFolderFile(folder(), "a.vcf", "ours\r\n");
    EXPECT_EQ(taken.outcome, FolderWrite::AlreadyThere);
    EXPECT_EQ(bytesOf(at("a.vcf")), "theirs\r\n");
    EXPECT_EQ(namesIn(at("")), (std::vector<std::string>{"a.vcf"}));

    const FolderWrite made = addFolderFile(folder(), "b.vcf", "ours\r\n");
    ASSERT_EQ(made.outcome, FolderWrite::Written);
    EXPECT_EQ(bytesOf(at("b.vcf")), "ours\r\n");
    EXPECT_EQ(namesIn(at("")), (std::vector<std::string>{"a.vcf", "b.vcf"}));
    EXPECT_EQ(made.written.inode, identityOf(at("b.vcf").string()).inode);
    EXPECT_EQ(made.written.size, 6u);
}

// ---- Writing many new files together

// More files than are under way at once, so that their writes come in several groups.
constexpr std::size_t MANY_FILES = 600;

std::vector<NewFolderFile> numberedFiles(std::size_t count) {
    std::vector<NewFolderFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back({"card-" + std::to_string(i) + ".vcf",
                         "card " + std::string(i % 7 + 1, 'x') + std::to_string(i) + "\r\n"});
    }
    return files;
}

TEST_F(FolderFilesTest, ManyNewFilesAreEachWrittenWithTheirIdentityAndNoTemporaryStays) {
    const std::vector<NewFolderFile> files = numberedFiles(MANY_FILES);
    const std::vector<FolderWrite> writes = addFolderFiles(folder(), files);
    ASSERT_EQ(writes.size(), files.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(writes[i].outcome, FolderWrite::Written) << files[i].name;
        EXPECT_EQ(bytesOf(at(files[i].name)), files[i].bytes);
        EXPECT_EQ(writes[i].written.inode, identityOf(at(files[i].name).string()).inode);
        EXPECT_EQ(writes[i].written.size, files[i].bytes.size());
        names.push_back(files[i].name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesIn(at("")), names);
}

TEST_F(FolderFilesTest, AmongManyNewFilesOneWhoseNameIsTakenLeavesTheOtherFileAlone) {
    std::vector<NewFolderFile> files = numberedFiles(MANY_FILES);
    const std::string taken = files[300].name;
    putBytes(at(taken), "theirs\r\n");
    const std::vector<FolderWrite> writes = addFolderFiles(folder(), files);
    ASSERT_EQ(writes.size(), files.size());
    EXPECT_EQ(writes[300].outcome, FolderWrite::AlreadyThere);
    EXPECT_EQ(bytesOf(at(taken)), "theirs\r\n");
    EXPECT_EQ(writes[299].outcome, FolderWrite::Written);
    EXPECT_EQ(writes[301].outcome, FolderWrite::Written);
    EXPECT_EQ(bytesOf(at(files[301].name)), files[301].bytes);
    EXPECT_EQ(namesIn(at("")).size(), files.size());  // no temporary left beside them
}

TEST_F(FolderFilesTest, NewFilesIntoAFolderThatIsGoneEachFailWithTheReason) {
    const std::vector<FolderWrite> writes = addFolderFiles(at("gone").string(), numberedFiles(3));
    ASSERT_EQ(writes.size(), 3u);
    for (const FolderWrite& write : writes) {
        EXPECT_EQ(write.outcome, FolderWrite::Failed);
        EXPECT_FALSE(write.reason.empty());
    }
    EXPECT_NE(lastFileError().path.find("gone"), std::string::npos);
    EXPECT_TRUE(addFolderFiles(folder(), {}).empty());
}

TEST_F(FolderFilesTest, AWriteIntoAFolderThatIsGoneFailsAndSaysWhere) {
    const std::string gone = at("gone").string();
    EXPECT_EQ(replaceFolderFile(gone, "a.vcf", "x").outcome, FolderWrite::Failed);
    EXPECT_NE(lastFileError().path.find("gone"), std::string::npos);
    EXPECT_EQ(addFolderFile(gone, "a.vcf", "x").outcome, FolderWrite::Failed);
}

TEST_F(FolderFilesTest, ARemovalTakesTheFileAwayAndAMissingOneIsGoneAlready) {
    putBytes(at("a.vcf"), "card\r\n");
    putBytes(at("b.vcf"), "card\r\n");
    EXPECT_TRUE(removeFolderFile(folder(), "a.vcf"));
    EXPECT_EQ(namesIn(at("")), (std::vector<std::string>{"b.vcf"}));
    EXPECT_TRUE(removeFolderFile(folder(), "a.vcf"));
}

TEST_F(FolderFilesTest, TheTemporaryIsHiddenAndEndsAsWritesUnderWayEnd) {
    const std::string name = folderTemporaryName("a.vcf");
    EXPECT_EQ(name.substr(0, 7), ".a.vcf.");
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_TRUE(isFolderTemporaryName(name, ".vcf"));
}

// Only the pattern of our own temporaries: what vdirsyncer and other programs leave, and
// the cards themselves, are someone else's.
TEST(FolderTemporaryNames, OnlyOurOwnPatternIsOurs) {
    struct Case {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {".a.vcf.1234.tmp", true},   {".0c9e-11.vcf.7.tmp", true},
        {".a.b.vcf.99.tmp", true},   {"a.vcf", false},
        {"a.vcf.1234.tmp", false},                              // not hidden
        {".a.vcf.tmp", false},                                  // no process number
        {".a.vcf..tmp", false},                                 // an empty one
        {".a.vcf.12x.tmp", false},                              // not a number
        {".a.txt.1234.tmp", false},                             // not a card's
        {"..vcf.1234.tmp", false},                              // a card without a name
        {".vcf.1234.tmp", false},    {"tmpk2j3_x.tmp", false},  // a temporary of Python's tempfile
        {".a.vcf.1234.tmp~", false}, {".a.vcf.1234.TMP", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFolderTemporaryName(c.name, ".vcf"), c.ours) << c.name;
    }
}

// A replacement over the file as the caller last saw it: written when the file is still that
// one, refused when another program rewrote it (a new file renamed over the name) or took it
// away, the other program's file then kept and no temporary left.
TEST_F(FolderFilesTest, AReplacementOverTheFileSeenIsRefusedWhenTheFileChanged) {
    putBytes(at("a.vcf"), "seen\r\n");
    const FileIdentity seen = identityOf(at("a.vcf").string());
    putBytes(at("other.tmp"), "theirs\r\n");
    fs::rename(at("other.tmp"), at("a.vcf"));
    const FolderWrite refused = replaceFolderFileIfStill(folder(), "a.vcf", "mine\r\n", seen);
    EXPECT_EQ(refused.outcome, FolderWrite::ChangedMeanwhile);
    EXPECT_EQ(bytesOf(at("a.vcf")), "theirs\r\n");
    EXPECT_EQ(namesIn(at("")), (std::vector<std::string>{"a.vcf"}));

    const FileIdentity now = identityOf(at("a.vcf").string());
    const FolderWrite written = replaceFolderFileIfStill(folder(), "a.vcf", "mine\r\n", now);
    ASSERT_EQ(written.outcome, FolderWrite::Written) << lastFileError().reason;
    EXPECT_EQ(bytesOf(at("a.vcf")), "mine\r\n");
    EXPECT_EQ(written.written, identityOf(at("a.vcf").string()));

    const FileIdentity last = identityOf(at("a.vcf").string());
    fs::remove(at("a.vcf"));
    EXPECT_EQ(replaceFolderFileIfStill(folder(), "a.vcf", "mine\r\n", last).outcome,
              FolderWrite::ChangedMeanwhile);
    EXPECT_TRUE(namesIn(at("")).empty());
}

}  // namespace
