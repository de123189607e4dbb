// The folder listing and writes through what only POSIX systems have: nanosecond times, a
// card its mode keeps from being read (as another user, since root reads every file), a
// symbolic link that leads nowhere, and a replaced card's mode.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "other_user.h"
#include "system/folder_files.h"

namespace {

namespace fs = std::filesystem;

// Each test lays out a real folder under the system's temporary directory, shapes it with direct
// POSIX calls (modes, links, times), then compares what the folder functions report with those
// settings or with a fresh stat. The two permission tests do their listing in a child process and
// pass the verdict back as an exit code, because the child may change its user for good.
void putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class FolderFilesPosixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "folder_files_XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the string must be writable and holds the
        // real path only after this call. The folder starts with mode 0700, closed to other users.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Another user must be able to enter it.
        ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    }
    void TearDown() override {
        // With an error code remove_all reports a failed cleanup here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& folder() const { return folder_; }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};

// The result points into the listing, so the listing must be a named object that outlives it. A
// name that is absent gives nullptr.
const FolderFile* fileNamed(const FolderListing& listing, const std::string& name) {
    for (const FolderFile& file : listing.files) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

TEST_F(FolderFilesPosixTest, ListingTellsEachFilesTimeToTheNanosecond) {
    putBytes(at("a.vcf"), "BEGIN:VCARD\r\n");
    // The first entry is the access time, the second the modification time. They differ only in
    // nanoseconds, 5 against 123456789, so mixing them up shows.
    const timespec times[2] = {{1700000000, 5}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("a.vcf").c_str(), times, 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(at("a.vcf").c_str(), &info), 0);
    const FolderListing listing = listFolder(folder());
    const FolderFile* file = fileNamed(listing, "a.vcf");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->identity.modifiedSeconds, 1700000000);
    EXPECT_EQ(file->identity.modifiedNanoseconds, 123456789);
    EXPECT_EQ(file->identity.inode, info.st_ino);
    EXPECT_EQ(file->identity.device, info.st_dev);
}

TEST_F(FolderFilesPosixTest, ACardItsModeKeepsFromBeingReadIsNamedUnreadable) {
    // These are 13 bytes, 11 characters and CR LF. The child expects that size even for the closed
    // card, since stat needs search permission on the folder, not read permission on the file.
    putBytes(at("closed.vcf"), "BEGIN:VCARD\r\n");
    putBytes(at("open.vcf"), "BEGIN:VCARD\r\n");
    ASSERT_EQ(::chmod(at("closed.vcf").c_str(), 0000), 0);
    // Root reads every file: the listing is made by another user then, in a child whose
    // status tells what it saw (0: the closed card unreadable, the open one readable).
    const std::string where = folder();
    // The exit codes 2 to 5 tell which check failed. The null checks come first because the later
    // ones dereference both pointers.
    EXPECT_EXIT(
        {
            if (other_user::possible()) {
                other_user::becomeOrExit();
            }
            const FolderListing listing = listFolder(where);
            const FolderFile* closed = fileNamed(listing, "closed.vcf");
            const FolderFile* open = fileNamed(listing, "open.vcf");
            std::exit(closed == nullptr || open == nullptr ? 2
                      : closed->readable                   ? 3
                      : !open->readable                    ? 4
                      : closed->identity.size != 13        ? 5
                                                           : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FolderFilesPosixTest, ALinkThatLeadsNowhereIsAnUnreadableFile) {
    ASSERT_EQ(::symlink("nowhere.vcf", at("dangling.vcf").c_str()), 0);
    // This link leads back to the folder itself, so it counts as a folder only if the listing
    // follows links.
    ASSERT_EQ(::symlink(folder().c_str(), at("loop").c_str()), 0);
    const FolderListing listing = listFolder(folder());
    const FolderFile* dangling = fileNamed(listing, "dangling.vcf");
    ASSERT_NE(dangling, nullptr);
    EXPECT_FALSE(dangling->readable);
    EXPECT_FALSE(dangling->identity.exists);
    EXPECT_EQ(listing.folders, std::vector<std::string>{"loop"});  // after the link
}

TEST_F(FolderFilesPosixTest, AFolderThatMayNotBeReadIsUnreadable) {
    const std::string closed = at("closed");
    // A umask can only clear bits, so mode 0000 needs no chmod afterwards.
    ASSERT_EQ(::mkdir(closed.c_str(), 0000), 0);
    EXPECT_EXIT(
        {
            if (other_user::possible()) {
                other_user::becomeOrExit();
            }
            const FolderListing listing = listFolder(closed);
            std::exit(listing.state == FolderState::Unreadable && !listing.reason.empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FolderFilesPosixTest, AReplacedCardKeepsItsModeAndANewOneTakesTheUmasks) {
    struct stat info {};
    // 0604 has a read bit for others but none for the group, which a common umask such as 022
    // would not produce from 0666. With 0000 the old mode must be carried over though nobody is
    // granted access.
    for (const mode_t mode : {0604u, 0000u}) {
        putBytes(at("a.vcf"), "old\r\n");
        ASSERT_EQ(::chmod(at("a.vcf").c_str(), mode), 0);
        ASSERT_EQ(replaceFolderFile(folder(), "a.vcf", "new\r\n").outcome, FolderWrite::Written);
        ASSERT_EQ(::stat(at("a.vcf").c_str(), &info), 0);
        // The mask drops the file type bits from st_mode and keeps the permission and special
        // bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        ASSERT_EQ(::chmod(at("a.vcf").c_str(), 0600), 0);
    }

    // The umask belongs to the whole process, so it is put back before any assertion can leave the
    // test. A file asked for with 0666 gets 0666 & ~027 = 0640.
    const mode_t previous = ::umask(027);
    const FolderWrite made = addFolderFile(folder(), "b.vcf", "new\r\n");
    ::umask(previous);
    ASSERT_EQ(made.outcome, FolderWrite::Written);
    ASSERT_EQ(::stat(at("b.vcf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_nlink, 1u);  // the temporary's name is gone
}

}  // namespace
